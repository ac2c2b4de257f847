#pragma once

#include "host_api/secret_store.h"

#include <functional>
#include <optional>

// The secure store over QtKeychain and the Secret Service, service name "tavolune".
// Never uses QtKeychain's plain-text fallback. Reading many items at once asks the Secret
// Service for every item of the service in three round trips (QtKeychain's libsecret backend
// keeps them there with the attributes "server" and "user"), where QtKeychain takes several per
// item. Which store QtKeychain uses is its own choice (KWallet on KDE, or where the Secret Service
// is missing): the answer of the service is taken only once QtKeychain has read one of its items
// alike; until then, after a disagreement, and where the service cannot be asked (none, a locked
// item), the items are read one at a time through QtKeychain. Writes go one at a time through
// QtKeychain: their time is the daemon's, which rewrites its whole keyring file for every item
// (gnome-keyring: tens of ms each, more the more items it holds); a bare CreateItem over one
// session of our own costs the same (bench_engine_list's keyringWriteCost), and sent together
// they took longer. Main thread only.
class KeychainSecretStore final : public SecretStore
{
public:
    // Every item the Secret Service keeps for a service, by key; none when it cannot be asked.
    using ServiceReader =
            std::function<QCoro::Task<std::optional<QHash<QString, QString>>>(QString service)>;

    // `readService`: tests stand in for the Secret Service's answer; empty asks the service.
    explicit KeychainSecretStore(QString service = QStringLiteral("tavolune"),
                                 ServiceReader readService = {});

    QCoro::Task<SecretResult> write(QString key, QString secret) override;
    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> remove(QString key) override;
    QCoro::Task<std::optional<QHash<QString, SecretResult>>> readAtOnce(QStringList keys) override;
    // Every item of the service, by key, as the Secret Service answers in one go; none when it
    // cannot be asked so (no service, a locked item). What readAtOnce asks first.
    QCoro::Task<std::optional<QHash<QString, QString>>> readEveryItem();

private:
    enum class AtOnce {
        Unknown,
        Confirmed, // QtKeychain read an item of the service's answer alike
        Refused // it did not: its items are elsewhere
    };
    QString m_service;
    ServiceReader m_readService;
    AtOnce m_atOnce = AtOnce::Unknown;
};
