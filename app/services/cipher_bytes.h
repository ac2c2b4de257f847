#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

// The byte operations of the two AES-256-CBC ciphers (the payload cipher and the password cipher
// of engine export files): hex, PKCS7 over 16-byte blocks, the block run and random bytes.
namespace services {

inline constexpr int kCipherBlockBytes = 16;
inline constexpr int kCipherKeyBytes = 32;

// Two hex digits per byte, either case; fails on an odd length or a character that is not hex.
Result<QByteArray> hexToBytes(QStringView text);
// Lower-case hex, two digits per byte, no separators.
QString bytesToHex(const QByteArray &bytes);

// n bytes of value n, n = 16 - length % 16: a full block when the length is already a multiple.
QByteArray addPkcs7Padding(QByteArray data);
// Fails with "Empty data" or "Invalid padding".
Result<QByteArray> removePkcs7Padding(QByteArray data);

// AES-256-CBC block by block without padding; fails on a key or IV of the wrong size and on data
// whose length is not a multiple of 16.
Result<QByteArray> processBlocks(bool encrypt, const QByteArray &key, const QByteArray &iv,
                                 const QByteArray &data);

// PKCS7 padding, then the blocks.
Result<QByteArray> encryptCbc(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
// The blocks, the padding removed, then strict UTF-8; the failure names the step that failed
// (the block run, "Empty data", "Invalid padding" or "Invalid UTF-8 data").
Result<QString> decryptCbcText(const QByteArray &key, const QByteArray &iv,
                               const QByteArray &cipher);

// Bytes from the system's cryptographically secure source.
QByteArray randomBytes(int count);

} // namespace services
