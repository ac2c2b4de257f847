#pragma once

#include "host_api/secret_store.h"

#include <QHash>

#include <chrono>

// An in-memory secure store that can be told to fail or to hang (never answer).
class FakeSecretStore final : public SecretStore
{
public:
    enum class Mode {
        Normal,
        Fail,
        Hang
    };

    void setMode(Mode mode) { m_mode = mode; }
    // Every call answers on a later turn of the event loop, as the desktop's keyring does.
    void setAnswersLater(bool later) { m_later = later; }
    // Every call answers `delay` later, as a keyring that rewrites its file for each item.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // The next `calls` calls answer normally, the one after them fails (a store failing midway).
    void failOnceAfter(int calls) { m_failingCall = m_calls + calls + 1; }
    const QHash<QString, QString> &items() const { return m_items; }
    int calls() const { return m_calls; }

    QCoro::Task<SecretResult> write(QString key, QString secret) override;
    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> remove(QString key) override;
    // All of them in one call, as the real store reads many items.
    QCoro::Task<QHash<QString, SecretResult>> readMany(QStringList keys) override;

private:
    QCoro::Task<bool> gate(); // false when the call must fail
    Mode m_mode = Mode::Normal;
    bool m_later = false;
    std::chrono::milliseconds m_delay{0};
    QHash<QString, QString> m_items;
    int m_calls = 0;
    int m_failingCall = 0;
};
