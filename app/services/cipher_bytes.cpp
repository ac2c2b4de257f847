#include "services/cipher_bytes.h"

#include "utils/hex_digit.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <memory>
#include <openssl/evp.h>

using namespace Qt::StringLiterals;

namespace services {

namespace {
struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
} // namespace

Result<QByteArray> hexToBytes(QStringView text)
{
    if (text.size() % 2 != 0)
        return fail(ErrorKind::Parse, u"Invalid hex string"_s);
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = utils::hexDigitValue(text[2 * i]);
        const int low = utils::hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return fail(ErrorKind::Parse, u"Invalid hex string"_s);
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return bytes;
}

QString bytesToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray addPkcs7Padding(QByteArray data)
{
    const int padding = kCipherBlockBytes - static_cast<int>(data.size() % kCipherBlockBytes);
    data.append(padding, static_cast<char>(padding));
    return data;
}

Result<QByteArray> removePkcs7Padding(QByteArray data)
{
    if (data.isEmpty())
        return fail(ErrorKind::Parse, u"Empty data"_s);
    const int padding = static_cast<unsigned char>(data.back());
    if (padding < 1 || padding > kCipherBlockBytes || padding > data.size())
        return fail(ErrorKind::Parse, u"Invalid padding"_s);
    for (qsizetype i = data.size() - padding; i < data.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) != padding)
            return fail(ErrorKind::Parse, u"Invalid padding"_s);
    }
    data.chop(padding);
    return data;
}

Result<QByteArray> processBlocks(bool encrypt, const QByteArray &key, const QByteArray &iv,
                                 const QByteArray &data)
{
    if (key.size() != kCipherKeyBytes || iv.size() != kCipherBlockBytes)
        return fail(ErrorKind::Failed, u"Invalid key or IV length"_s);
    if (data.size() % kCipherBlockBytes != 0)
        return fail(ErrorKind::Parse, u"Input data length must be a multiple of 16"_s);

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyBytes, ivBytes,
                             encrypt ? 1 : 0)
                != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return fail(ErrorKind::Failed, u"AES initialisation failed"_s);

    QByteArray output(data.size() + kCipherBlockBytes, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), out, &written,
                         reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<int>(data.size()))
                != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return fail(ErrorKind::Failed, u"AES operation failed"_s);
    output.truncate(written + finalWritten);
    return output;
}

QByteArray randomBytes(int count)
{
    // The system's generator (getrandom): OpenSSL's would set up its own generators on the
    // first call, at every start.
    QList<quint32> words((std::max(count, 0) + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), std::max(count, 0));
}

Result<QByteArray> encryptCbc(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    return processBlocks(true, key, iv, addPkcs7Padding(plain));
}

Result<QString> decryptCbcText(const QByteArray &key, const QByteArray &iv,
                               const QByteArray &cipher)
{
    const Result<QByteArray> padded = processBlocks(false, key, iv, cipher);
    if (!padded)
        return padded.error();
    const Result<QByteArray> bytes = removePkcs7Padding(*padded);
    if (!bytes)
        return bytes.error();
    QStringDecoder strictUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = strictUtf8.decode(*bytes);
    if (strictUtf8.hasError())
        return fail(ErrorKind::Parse, u"Invalid UTF-8 data"_s);
    return text;
}

} // namespace services
