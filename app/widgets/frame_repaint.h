#pragma once

#include <QObject>
#include <QTimer>

// One repaint a frame for a card that streamed chunks reach many times a frame: the first
// notice of a frame starts the wait, the others join it, and the card repaints once at its end.
// The timer is the card's child so that its work counts as the card's (the member is destroyed
// before the card could reach it).
class FrameRepaint
{
public:
    static constexpr int kFrameMs = 16;

    template <typename Card>
    FrameRepaint(Card *card, void (Card::*repaint)())
    {
        m_timer.setParent(card);
        m_timer.setSingleShot(true);
        m_timer.setInterval(kFrameMs);
        QObject::connect(&m_timer, &QTimer::timeout, card, repaint);
    }
    FrameRepaint(const FrameRepaint &) = delete;
    FrameRepaint &operator=(const FrameRepaint &) = delete;

    void schedule()
    {
        if (!m_timer.isActive())
            m_timer.start();
    }
    // A repaint shows the values now: the one waiting for the frame is no longer needed.
    void cancel() { m_timer.stop(); }

private:
    QTimer m_timer;
};
