#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// The wait before another verification code may be requested: counts whole seconds down to 0,
// one tick per (scaled) second, and says so after each step. Lives inside the form that shows it,
// so the count stops when the form goes away. UI thread only.
class CodeCountdown final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSeconds = 60;
    static constexpr std::chrono::milliseconds kTick{1000};

    explicit CodeCountdown(QObject *parent = nullptr);

    int remaining() const { return m_remaining; }
    bool isRunning() const { return m_remaining > 0; }
    // Starts again at 60 seconds.
    void start();
    // The send-code button's text: the remaining seconds followed by "s", or `idleText` at 0.
    QString label(const QString &idleText) const;

Q_SIGNALS:
    void changed();

private:
    void tick();

    QTimer m_timer;
    int m_remaining = 0;
};
