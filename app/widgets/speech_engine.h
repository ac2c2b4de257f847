#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QtPlugin>

#include <memory>

// A text-to-speech engine as QtSpeech drives it. Implemented by the speech module, which App opens
// on the first speak, so that start-up loads neither Qt TextToSpeech nor its voice back-ends.
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;
    // Whether the engine failed to come up or broke since; `errorString` then says why.
    virtual bool hasError() const = 0;
    virtual QString errorString() const = 0;
    virtual QList<QLocale> availableLocales() const = 0;
    virtual void setLocale(const QLocale &locale) = 0;
    virtual void setRate(double rate) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void say(const QString &text) = 0;
    virtual void stop() = 0;
};

class SpeechEngineFactory
{
public:
    virtual ~SpeechEngineFactory() = default;
    virtual std::unique_ptr<SpeechEngine> createEngine() = 0;
};

#define TAVOLUNE_SPEECH_ENGINE_IID "org.tavolune.SpeechEngineFactory/1.0"
Q_DECLARE_INTERFACE(SpeechEngineFactory, TAVOLUNE_SPEECH_ENGINE_IID)
