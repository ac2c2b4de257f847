#pragma once

#include <QVariantAnimation>

#include <chrono>

// The 0..1 value of a fold: it runs forward to 1 (open) or back to 0 (closed) over 200 ms on an
// ease-in-out curve. Turning round while it runs goes back from where it is along the same curve,
// so nothing it drives jumps. Owned by the widget it folds; UI thread only.
class FoldAnimation final : public QVariantAnimation
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDuration{200};

    explicit FoldAnimation(bool open, QObject *parent = nullptr);

    // The state it shows or runs to.
    bool isOpen() const { return m_open; }
    bool isRunning() const { return state() != QAbstractAnimation::Stopped; }
    // The eased value now: 0 closed, 1 open.
    double progress() const { return currentValue().toDouble(); }

    // Runs to open or closed; without `animate` it is there at once.
    void setOpen(bool open, bool animate);

private:
    bool m_open;
};
