#include "services/encryption_service.h"

#include "services/service_settings.h"

#include <QStringDecoder>

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kKeyBytes = 32;
constexpr int kBlockBytes = 16;

// Two digits per byte, either case; nullopt for an odd length or a non-hex digit.
std::optional<QByteArray> strictHex(QByteArrayView text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toByteArray());
}

Result<QByteArray> payloadKey()
{
    // A malformed key counts as having no bytes at all.
    const QByteArray key = strictHex(service_settings::payloadKeyHex()).value_or(QByteArray());
    if (key.size() != kKeyBytes)
        return fail(ErrorKind::Failed,
                    u"密钥长度错误: "_s + QString::number(key.size()) + u" (应为 32 字节)"_s);
    return key;
}

Result<void> checkIv(const QByteArray &iv)
{
    if (iv.size() != kBlockBytes)
        return fail(ErrorKind::Failed,
                    u"IV 长度错误: "_s + QString::number(iv.size()) + u" (应为 16 字节)"_s);
    return {};
}

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};

// AES-256-CBC over whole blocks; padding is done by the caller so that its faults can be named.
Result<QByteArray> runCipher(bool encrypt, const QByteArray &key, const QByteArray &iv,
                             const QByteArray &input)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyBytes, ivBytes,
                             encrypt ? 1 : 0)
                != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return fail(ErrorKind::Failed, u"AES 初始化失败"_s);

    QByteArray output(input.size() + kBlockBytes, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    if (EVP_CipherUpdate(context.get(), out, &written,
                         reinterpret_cast<const unsigned char *>(input.constData()),
                         static_cast<int>(input.size()))
                != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return fail(ErrorKind::Failed, u"AES 运算失败"_s);
    output.truncate(written + finalWritten);
    return output;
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
    QByteArray plain = json::dumpUtf8(value);
    const int padding = kBlockBytes - static_cast<int>(plain.size() % kBlockBytes);
    plain.append(padding, static_cast<char>(padding));

    const Result<QByteArray> key = payloadKey();
    Result<void> ivOk = checkIv(iv);
    Result<QByteArray> cipher = !key ? Result<QByteArray>(key.error())
            : !ivOk                  ? Result<QByteArray>(ivOk.error())
                                     : runCipher(true, *key, iv, plain);
    if (!cipher)
        return fail(ErrorKind::Failed, u"加密失败: "_s + cipher.error().message);
    return QString(bytesToHex(iv) + u':' + bytesToHex(*cipher));
}

Result<Json> EncryptionService::performDecryption(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return fail(ErrorKind::Parse, u"Invalid encrypted data format"_s);
    const std::optional<QByteArray> iv = strictHex(parts[0].toLatin1());
    const std::optional<QByteArray> cipher = strictHex(parts[1].toLatin1());
    if (!iv || !cipher)
        return fail(ErrorKind::Parse, u"Invalid hex string"_s);

    const Result<QByteArray> key = payloadKey();
    if (!key)
        return key.error();
    if (Result<void> ivOk = checkIv(*iv); !ivOk)
        return ivOk.error();
    if (cipher->size() % kBlockBytes != 0)
        return fail(ErrorKind::Parse, u"Invalid ciphertext length"_s);

    Result<QByteArray> plain = runCipher(false, *key, *iv, *cipher);
    if (!plain)
        return plain.error();
    QByteArray &bytes = *plain;
    if (bytes.isEmpty())
        return fail(ErrorKind::Parse, u"Empty data"_s);
    const int padding = static_cast<unsigned char>(bytes.back());
    if (padding < 1 || padding > kBlockBytes || padding > bytes.size())
        return fail(ErrorKind::Parse, u"Invalid padding"_s);
    for (qsizetype i = bytes.size() - padding; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) != padding)
            return fail(ErrorKind::Parse, u"Invalid padding"_s);
    }
    bytes.chop(padding);

    QStringDecoder strictUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = strictUtf8.decode(bytes);
    if (strictUtf8.hasError())
        return fail(ErrorKind::Parse, u"Invalid UTF-8 data"_s);
    std::optional<Json> value = json::parse(decoded);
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
    QByteArray iv(kBlockBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), kBlockBytes) != 1)
        return {};
    return iv;
}

QString EncryptionService::bytesToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}
