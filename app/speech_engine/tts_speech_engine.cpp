/*
 * Forwards the speech interface to one QTextToSpeech object; the plugin class at the end hands
 * each caller a new engine of its own.
 */
#include "speech_engine/tts_speech_engine.h"

#include <QTextToSpeech>

TtsSpeechEngine::TtsSpeechEngine()
    : m_engine(std::make_unique<QTextToSpeech>())
{}

TtsSpeechEngine::~TtsSpeechEngine()
{
    // Runs before the member is destroyed, so speech still in progress is ended first.
    m_engine->stop();
}

bool TtsSpeechEngine::hasError() const
{
    return m_engine->state() == QTextToSpeech::Error;
}

QString TtsSpeechEngine::errorString() const
{
    return m_engine->errorString();
}

QList<QLocale> TtsSpeechEngine::availableLocales() const
{
    return m_engine->availableLocales();
}

void TtsSpeechEngine::setLocale(const QLocale &locale)
{
    m_engine->setLocale(locale);
}

// Passed on unscaled: Qt's rate runs from -1.0 to 1.0, with 0.0 as normal speed.
void TtsSpeechEngine::setRate(double rate)
{
    m_engine->setRate(rate);
}

void TtsSpeechEngine::setVolume(double volume)
{
    m_engine->setVolume(volume);
}

// Returns before the text has been spoken, so a failure while speaking shows only later, through
// hasError().
void TtsSpeechEngine::say(const QString &text)
{
    m_engine->say(text);
}

void TtsSpeechEngine::stop()
{
    m_engine->stop();
}

std::unique_ptr<SpeechEngine> TtsSpeechPlugin::createEngine()
{
    return std::make_unique<TtsSpeechEngine>();
}
