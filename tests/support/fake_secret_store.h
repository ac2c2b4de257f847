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
    // Whether many items are read in one call, as the Secret Service reads them (the default),
    // or only one at a time, as a store that reads item by item (KWallet, a locked collection).
    void setReadsAtOnce(bool atOnce) { m_atOnce = atOnce; }
    QCoro::Task<std::optional<QHash<QString, SecretResult>>> readAtOnce(QStringList keys) override;

private:
    QCoro::Task<bool> gate(); // false when the call must fail
    Mode m_mode = Mode::Normal;
    bool m_later = false;
    bool m_atOnce = true;
    std::chrono::milliseconds m_delay{0};
    QHash<QString, QString> m_items;
    int m_calls = 0;
    int m_failingCall = 0;
};
