#pragma once

#include "host_api/host_api_export.h"

#include <QString>
#include <QVariant>

// The answer to one channel call: a value, an error {code, message, details} or "not implemented".
// Values are QVariants of standard types (null, bool, integers, double, QString, QByteArray,
// lists, maps) and are copied across the boundary.
class HOST_API_EXPORT MethodResult
{
public:
    enum class Kind {
        Value,
        Error,
        NotImplemented
    };

    static MethodResult success(QVariant value = {});
    static MethodResult error(QString code, QString message = {}, QVariant details = {});
    static MethodResult notImplemented();

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::Value; }
    bool isError() const { return m_kind == Kind::Error; }
    bool isNotImplemented() const { return m_kind == Kind::NotImplemented; }

    const QVariant &value() const { return m_value; }
    const QString &errorCode() const { return m_code; }
    const QString &errorMessage() const { return m_message; }
    const QVariant &errorDetails() const { return m_details; }

private:
    Kind m_kind = Kind::NotImplemented;
    QVariant m_value;
    QString m_code;
    QString m_message;
    QVariant m_details;
};
