#pragma once

#include "host_api/host_api_export.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcorotask.h>

#include <optional>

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
    // Several items in one call of the store: one answer per key. None when the store cannot
    // read them so (this default, or a store that finds it cannot this time): the caller then
    // reads them one at a time, and bounds each read on its own.
    virtual QCoro::Task<std::optional<QHash<QString, SecretResult>>> readAtOnce(QStringList keys);
};
