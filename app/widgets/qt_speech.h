#pragma once

#include "widgets/speech.h"

#include <QLocale>

#include <memory>

class QTextToSpeech;

// Speech over Qt TextToSpeech. The engine (and with it speech-dispatcher or flite) is created on
// the first speak, never before, so that start-up and idle memory do not pay for it; the language,
// rate and volume set until then are applied at that moment. UI thread only.
class QtSpeech final : public Speech
{
public:
    QtSpeech();
    ~QtSpeech() override;

    void setLanguage(const QString &language) override;
    void setRate(double rate) override;
    void setVolume(double volume) override;
    void speak(const QString &text) override;
    void stop() override;

    bool isEngineCreated() const { return m_engine != nullptr; }

private:
    bool ensureEngine();
    void applyLanguage();

    std::unique_ptr<QTextToSpeech> m_engine;
    QString m_language = QStringLiteral("en-US");
    double m_rate = 0.0;
    double m_volume = 1.0;
};
