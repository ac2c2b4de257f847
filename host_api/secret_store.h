#pragma once

#include "host_api/host_api_export.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcorotask.h>

// The answer of one secure-store operation. "Not found" is kept apart from real failures.
struct SecretResult
{
    enum class Status {
        Ok,
        NotFound,
        Failed
    };
    Status status = Status::Failed;
    QString value; // the secret, for a successful read
    QString error; // what went wrong, never the secret

    bool ok() const { return status == Status::Ok; }
};

// The system's secure credential store. Implementations must never fall back to plain text.
class HOST_API_EXPORT SecretStore
{
public:
    static constexpr const char *kPluginName = "secure_store";

    virtual ~SecretStore();
    virtual QCoro::Task<SecretResult> write(QString key, QString secret) = 0;
    virtual QCoro::Task<SecretResult> read(QString key) = 0;
    // Removing an absent item is a success.
    virtual QCoro::Task<SecretResult> remove(QString key) = 0;
    // Reads several items: one answer per key. A store that can read them in one go does so;
    // this one asks for them one at a time and stops at the first failure, which then stands for
    // every key not yet read.
    virtual QCoro::Task<QHash<QString, SecretResult>> readMany(QStringList keys);
};
