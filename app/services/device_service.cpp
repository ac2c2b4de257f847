#include "services/device_service.h"

#include "db/preference_store.h"

#include <QDebug>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

constexpr QLatin1StringView kDefaultMachineIdPath("/etc/machine-id");

// Public and fixed: it only separates this application's id from other applications' ids.
constexpr unsigned char kApplicationId[16] = {0xa8, 0x23, 0x12, 0x6e, 0x17, 0x4f, 0x79, 0x0f,
                                              0xee, 0xc1, 0x01, 0x20, 0x28, 0x18, 0xb2, 0x98};

std::optional<QString> s_deviceId;
QString s_machineIdPath = kDefaultMachineIdPath;

QString randomUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QString DeviceService::getDeviceId()
{
    if (s_deviceId)
        return *s_deviceId;
    const QString stored = PreferenceStore().string(PreferenceStore::kDeviceId).value_or(QString());
    if (!stored.isEmpty()) {
        s_deviceId = stored;
        return stored;
    }
    QString id = getSystemDeviceId().value_or(QString());
    if (id.isEmpty())
        id = randomUuid();
    cacheDeviceId(id);
    s_deviceId = id;
    return id;
}

void DeviceService::cacheDeviceId(const QString &id)
{
    PreferenceStore preferences;
    preferences.setString(PreferenceStore::kDeviceId, id);
    if (!preferences.sync())
        qDebug().noquote() << u"缓存设备ID失败: 偏好设置无法写入"_s;
}

std::optional<QString> DeviceService::getSystemDeviceId()
{
    QFile file(s_machineIdPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << u"获取系统设备ID失败: "_s + file.errorString();
        return std::nullopt;
    }
    std::optional<QString> id = appSpecificId(file.read(64).trimmed());
    if (!id)
        qDebug().noquote() << u"获取系统设备ID失败: 机器标识格式无效"_s;
    return id;
}

std::optional<QString> DeviceService::appSpecificId(QByteArrayView machineIdHex)
{
    if (machineIdHex.size() != 32)
        return std::nullopt;
    for (const char c : machineIdHex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    }
    const QByteArray machineId = QByteArray::fromHex(machineIdHex.toByteArray());

    // Qt's own HMAC: the id is made at every start, before anything else needs OpenSSL.
    const QByteArray applicationId(reinterpret_cast<const char *>(kApplicationId),
                                   sizeof kApplicationId);
    QByteArray bytes =
            QMessageAuthenticationCode::hash(applicationId, machineId, QCryptographicHash::Sha256)
                    .left(16);
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

void DeviceService::resetForTesting(QString machineIdPath)
{
    s_deviceId.reset();
    s_machineIdPath = machineIdPath.isEmpty() ? QString(kDefaultMachineIdPath) : machineIdPath;
}
