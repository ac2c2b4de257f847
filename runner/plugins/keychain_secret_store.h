#pragma once

#include "host_api/secret_store.h"

// The secure store over QtKeychain and the Secret Service, service name "tavolune".
// Never uses QtKeychain's plain-text fallback. Main thread only.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("tavolune"));

    QCoro::Task<SecretResult> write(QString key, QString secret) override;
    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> remove(QString key) override;

private:
    QString m_service;
};
