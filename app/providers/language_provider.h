#pragma once

#include <QObject>

// The language state holder registered at the root. It holds no state and never notifies.
// One instance, made by the root and alive until exit.
class LanguageProvider final : public QObject
{
    Q_OBJECT

public:
    explicit LanguageProvider(QObject *parent = nullptr);
    ~LanguageProvider() override;

    static LanguageProvider &instance(); // glue code only

Q_SIGNALS:
    void changed();

private:
    static inline LanguageProvider *s_instance = nullptr;
};
