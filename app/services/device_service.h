#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The one lasting identity of this installation: held in memory once settled and kept in the
// preferences store under "device_id". The machine id itself never leaves the machine: the
// system identifier is an app-specific id derived from it. Static; UI thread only.
class DeviceService
{
public:
    // Never fails: every failure falls back to the stored value or to a fresh UUID.
    static QString getDeviceId();

    // The system identifier: HMAC-SHA-256 keyed by /etc/machine-id over this application's
    // public constant, shaped as a version-4 UUID (systemd's rule for app-specific ids).
    static std::optional<QString> getSystemDeviceId();
    // The same derivation from the 32 hex digits of a machine id; nullopt if they are malformed.
    static std::optional<QString> appSpecificId(QByteArrayView machineIdHex);

    // Tests only: forget the identity held in memory and read the machine id from elsewhere.
    static void resetForTesting(QString machineIdPath = QString());

private:
    static void cacheDeviceId(const QString &id);
};
