/*
 * Forwards speech to a shared engine and records the last speaker in a SpeechTurn, looked up by
 * the engine's address unless one is passed in. stop() checks that record before it touches the
 * engine.
 */
#include "widgets/speaker_voice.h"

#include <QHash>

#include <iterator>

std::shared_ptr<SpeechTurn> SpeechTurn::of(const Speech &engine)
{
    // Weak references, so the map itself keeps no turn alive.
    static QHash<const Speech *, std::weak_ptr<SpeechTurn>> turns;
    // Turns nobody holds any more go, whose engine may be gone too.
    for (auto it = turns.begin(); it != turns.end();)
        it = it->expired() ? turns.erase(it) : std::next(it);
    std::weak_ptr<SpeechTurn> &kept = turns[&engine];
    std::shared_ptr<SpeechTurn> turn = kept.lock();
    if (!turn) {
        turn = std::make_shared<SpeechTurn>();
        kept = turn;
    }
    return turn;
}

SpeakerVoice::SpeakerVoice(Speech &engine, std::shared_ptr<SpeechTurn> turn)
    : m_engine(engine)
    , m_turn(turn ? std::move(turn) : SpeechTurn::of(engine))
{}

// Clears the mark so that it cannot dangle, but does not silence the engine; that takes a stop()
// beforehand.
SpeakerVoice::~SpeakerVoice()
{
    if (m_turn->speaker == this)
        m_turn->speaker = nullptr;
}

void SpeakerVoice::speak(const QString &text)
{
    m_turn->speaker = this;
    m_engine.speak(text);
}

void SpeakerVoice::stop()
{
    if (m_turn->speaker != this)
        return;
    m_turn->speaker = nullptr;
    m_engine.stop();
}
