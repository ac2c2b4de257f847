#pragma once

#include "widgets/speech.h"

#include <memory>

// Who spoke last on one speech engine. Every page and card speaking through the engine shares
// it, so that one of them going away stops the engine only while the words are its own.
struct SpeechTurn
{
    const void *speaker = nullptr;

    // The turn of `engine`, shared by everything that speaks through it while any holds it.
    static std::shared_ptr<SpeechTurn> of(const Speech &engine);
};

// One speaker's voice on a shared speech engine (a page, a card): speaking marks it as the
// speaker, and stopping silences the engine only while it is the speaker. Must not outlive the
// engine; UI thread only.
class SpeakerVoice final : public Speech
{
public:
    explicit SpeakerVoice(Speech &engine, std::shared_ptr<SpeechTurn> turn = nullptr);
    ~SpeakerVoice() override;

    void setLanguage(const QString &language) override { m_engine.setLanguage(language); }
    void setRate(double rate) override { m_engine.setRate(rate); }
    void setVolume(double volume) override { m_engine.setVolume(volume); }
    void speak(const QString &text) override;
    void stop() override;

private:
    Speech &m_engine;
    std::shared_ptr<SpeechTurn> m_turn;
};
