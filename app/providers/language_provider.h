#pragma once

#include <QObject>

// The language state holder registered at the root. It holds no state and never notifies.
// One instance, created on first use and alive until exit.
class LanguageProvider final : public QObject
{
    Q_OBJECT

public:
    static LanguageProvider &instance();

Q_SIGNALS:
    void changed();

private:
    LanguageProvider() = default;
};
