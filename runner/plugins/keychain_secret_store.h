#pragma once

#include "host_api/secret_store.h"

#include <optional>

// The secure store over QtKeychain and the Secret Service, service name "tavolune".
// Never uses QtKeychain's plain-text fallback. Reading many items at once asks the Secret
// Service directly for every item of the service in three round trips (QtKeychain keeps them
// there with the attributes "user" and "server"), where QtKeychain takes several per item. Where
// QtKeychain keeps them elsewhere (KWallet on KDE), or the service does not answer so (a locked
// item), it reads item by item through QtKeychain. Writes go one at a time through QtKeychain:
// their time is the daemon's, which rewrites its whole keyring file for every item (gnome-keyring:
// tens of ms each, more the more items it holds); a bare CreateItem over one session of our own
// costs the same (bench_engine_list's keyringWriteCost), and sent together they took longer.
// Main thread only.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("tavolune"));

    QCoro::Task<SecretResult> write(QString key, QString secret) override;
    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> remove(QString key) override;
    QCoro::Task<QHash<QString, SecretResult>> readMany(QStringList keys) override;
    // Every item of the service, by key, asked of the Secret Service in one go; none when it
    // cannot be asked so (no service, a locked item). What readMany uses first.
    QCoro::Task<std::optional<QHash<QString, QString>>> readEveryItem();

private:
    QString m_service;
};
