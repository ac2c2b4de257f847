#include "support/fake_secret_store.h"

#include <QTimer>
#include <qcorosignal.h>
#include <qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;

QCoro::Task<bool> FakeSecretStore::gate()
{
    ++m_calls;
    if (m_later || m_delay > 0ms) {
        auto turn = QCoro::sleepFor(m_delay);
        co_await std::move(turn);
    }
    if (m_calls == m_failingCall)
        co_return false;
    if (m_mode == Mode::Hang) {
        // Longer than any test waits; the caller's own time limit must end the wait.
        QTimer never;
        never.start(std::chrono::hours(1));
        co_await never;
    }
    co_return m_mode == Mode::Normal;
}

QCoro::Task<SecretResult> FakeSecretStore::write(QString key, QString secret)
{
    // Not inside the condition: g++ 12 never frees a task awaited in an if condition.
    const bool pass = co_await gate();
    if (!pass)
        co_return SecretResult{SecretResult::Status::Failed, {}, QStringLiteral("store failed")};
    m_items.insert(key, secret);
    co_return SecretResult{SecretResult::Status::Ok, {}, {}};
}

QCoro::Task<SecretResult> FakeSecretStore::read(QString key)
{
    // Not inside the condition: g++ 12 never frees a task awaited in an if condition.
    const bool pass = co_await gate();
    if (!pass)
        co_return SecretResult{SecretResult::Status::Failed, {}, QStringLiteral("store failed")};
    if (!m_items.contains(key))
        co_return SecretResult{SecretResult::Status::NotFound, {}, {}};
    co_return SecretResult{SecretResult::Status::Ok, m_items.value(key), {}};
}

QCoro::Task<SecretResult> FakeSecretStore::remove(QString key)
{
    // Not inside the condition: g++ 12 never frees a task awaited in an if condition.
    const bool pass = co_await gate();
    if (!pass)
        co_return SecretResult{SecretResult::Status::Failed, {}, QStringLiteral("store failed")};
    m_items.remove(key);
    co_return SecretResult{SecretResult::Status::Ok, {}, {}};
}

QCoro::Task<std::optional<QHash<QString, SecretResult>>>
FakeSecretStore::readAtOnce(QStringList keys)
{
    if (!m_atOnce)
        co_return std::nullopt;
    // Not inside the condition: g++ 12 never frees a task awaited in an if condition.
    const bool pass = co_await gate();
    QHash<QString, SecretResult> results;
    for (const QString &key : std::as_const(keys)) {
        if (!pass)
            results.insert(key, {SecretResult::Status::Failed, {}, QStringLiteral("store failed")});
        else if (!m_items.contains(key))
            results.insert(key, {SecretResult::Status::NotFound, {}, {}});
        else
            results.insert(key, {SecretResult::Status::Ok, m_items.value(key), {}});
    }
    co_return results;
}
