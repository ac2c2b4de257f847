/*
 * Keeps the language, rate and volume in members and drives a speech engine that the first speak()
 * creates. Each setter stores its value and passes it on only if the engine exists; ensureEngine()
 * applies the stored values once a new engine has come up without error.
 */
#include "widgets/qt_speech.h"

#include "widgets/speech_engine.h"
#include "widgets/speech_module.h"

#include <QDebug>

using namespace Qt::StringLiterals;

QtSpeech::QtSpeech() = default;

QtSpeech::~QtSpeech()
{
    if (m_engine)
        m_engine->stop();
}

bool QtSpeech::ensureEngine()
{
    // An engine that failed stays in m_engine, so later calls only ask it again and build no
    // other. A failed module load leaves m_engine null, so the next speak() tries the load again.
    if (m_engine)
        return !m_engine->hasError();
    QString error;
    SpeechEngineFactory *factory = loadSpeechModule(error);
    if (!factory) {
        qDebug().noquote() << u"Error while speaking: "_s + error;
        return false;
    }
    m_engine = factory->createEngine();
    if (m_engine->hasError()) {
        qDebug().noquote() << u"Error while speaking: "_s + m_engine->errorString();
        return false;
    }
    m_engine->setRate(m_rate);
    m_engine->setVolume(m_volume);
    applyLanguage();
    return true;
}

// When no available voice matches, the engine keeps the locale it had and speak() still goes
// ahead.
void QtSpeech::applyLanguage()
{
    const QLocale locale(m_language);
    if (m_engine->availableLocales().contains(locale))
        m_engine->setLocale(locale);
    else
        qDebug().noquote() << u"Error while speaking: no voice for "_s + m_language;
}

void QtSpeech::setLanguage(const QString &language)
{
    m_language = language;
    if (m_engine)
        applyLanguage();
}

void QtSpeech::setRate(double rate)
{
    m_rate = rate;
    if (m_engine)
        m_engine->setRate(rate);
}

void QtSpeech::setVolume(double volume)
{
    m_volume = volume;
    if (m_engine)
        m_engine->setVolume(volume);
}

void QtSpeech::speak(const QString &text)
{
    if (!ensureEngine())
        return;
    m_engine->say(text);
}

void QtSpeech::stop()
{
    if (m_engine) // stopping never creates the engine
        m_engine->stop();
}
