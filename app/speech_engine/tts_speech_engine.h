#pragma once

#include "widgets/speech_engine.h"

#include <QObject>

class QTextToSpeech;

// One QTextToSpeech: the engine (speech-dispatcher or flite) starts as it is made.
class TtsSpeechEngine final : public SpeechEngine
{
public:
    TtsSpeechEngine();
    ~TtsSpeechEngine() override;

    bool hasError() const override;
    QString errorString() const override;
    QList<QLocale> availableLocales() const override;
    void setLocale(const QLocale &locale) override;
    void setRate(double rate) override;
    void setVolume(double volume) override;
    void say(const QString &text) override;
    void stop() override;

private:
    std::unique_ptr<QTextToSpeech> m_engine;
};

// The module's entry: makes the engines.
class TtsSpeechPlugin final : public QObject, public SpeechEngineFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TAVOLUNE_SPEECH_ENGINE_IID)
    Q_INTERFACES(SpeechEngineFactory)

public:
    std::unique_ptr<SpeechEngine> createEngine() override;
};
