#pragma once

#include "widgets/speech.h"

#include <QLocale>

#include <memory>

class SpeechEngine;

// Speech over the speech module (Qt TextToSpeech). The module and its engine (and with it
// speech-dispatcher or flite) are loaded on the first speak, never before, so that start-up and
// idle memory do not pay for them; the language, rate and volume set until then are applied at
// that moment. UI thread only.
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

    std::unique_ptr<SpeechEngine> m_engine;
    QString m_language = QStringLiteral("en-US");
    double m_rate = 0.0;
    double m_volume = 1.0;
};
