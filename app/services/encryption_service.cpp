#include "services/encryption_service.h"

#include "services/cipher_bytes.h"
#include "services/service_settings.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using services::kCipherBlockBytes;
using services::kCipherKeyBytes;

Result<QByteArray> payloadKey()
{
    // A malformed key counts as having no bytes at all.
    const QByteArray key =
            services::hexToBytes(QString::fromLatin1(service_settings::payloadKeyHex()))
                    .value_or(QByteArray());
    if (key.size() != kCipherKeyBytes)
        return fail(ErrorKind::Failed,
                    u"密钥长度错误: "_s + QString::number(key.size()) + u" (应为 32 字节)"_s);
    return key;
}

Result<void> checkIv(const QByteArray &iv)
{
    if (iv.size() != kCipherBlockBytes)
        return fail(ErrorKind::Failed,
                    u"IV 长度错误: "_s + QString::number(iv.size()) + u" (应为 16 字节)"_s);
    return {};
}

} // namespace

Result<QString> EncryptionService::encryptUserInfo(const Json &value)
{
    const QByteArray iv = generateRandomIV();
    if (iv.isEmpty())
        return fail(ErrorKind::Failed, u"加密失败: 随机数生成失败"_s);
    return encryptWithIv(value, iv);
}

Result<QString> EncryptionService::encryptWithIv(const Json &value, const QByteArray &iv)
{
    const Result<QByteArray> key = payloadKey();
    Result<void> ivOk = checkIv(iv);
    Result<QByteArray> cipher = !key ? Result<QByteArray>(key.error())
            : !ivOk                  ? Result<QByteArray>(ivOk.error())
                                     : services::encryptCbc(*key, iv, json::dumpUtf8(value));
    if (!cipher)
        return fail(ErrorKind::Failed, u"加密失败: "_s + cipher.error().message);
    return QString(bytesToHex(iv) + u':' + bytesToHex(*cipher));
}

Result<Json> EncryptionService::performDecryption(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return fail(ErrorKind::Parse, u"Invalid encrypted data format"_s);
    const Result<QByteArray> iv = services::hexToBytes(parts[0]);
    const Result<QByteArray> cipher = services::hexToBytes(parts[1]);
    if (!iv || !cipher)
        return fail(ErrorKind::Parse, u"Invalid hex string"_s);

    const Result<QByteArray> key = payloadKey();
    if (!key)
        return key.error();
    if (Result<void> ivOk = checkIv(*iv); !ivOk)
        return ivOk.error();
    if (cipher->size() % kCipherBlockBytes != 0)
        return fail(ErrorKind::Parse, u"Invalid ciphertext length"_s);

    const Result<QString> decoded = services::decryptCbcText(*key, *iv, *cipher);
    if (!decoded)
        return decoded.error();
    std::optional<Json> value = json::parse(*decoded);
    if (!value)
        return fail(ErrorKind::Parse, u"Invalid JSON data"_s);
    return std::move(*value);
}

Result<Json> EncryptionService::decryptUserInfo(const QString &text)
{
    QString lastFailure;
    for (int attempt = 0; attempt < kDecryptAttempts; ++attempt) {
        Result<Json> value = performDecryption(text);
        if (value)
            return value;
        lastFailure = u"解密失败: "_s + value.error().message;
    }
    if (lastFailure.isEmpty())
        lastFailure = u"未知错误"_s;
    return fail(ErrorKind::Parse, u"解密失败（已重试 3 次）: "_s + lastFailure);
}

QByteArray EncryptionService::generateRandomIV()
{
    return services::randomBytes(kCipherBlockBytes);
}

QString EncryptionService::bytesToHex(const QByteArray &bytes)
{
    return services::bytesToHex(bytes);
}
