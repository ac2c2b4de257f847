#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QByteArray>
#include <QString>

// The payload cipher shared with the service: a JSON value travels as the lower-case hex of a
// random 16-byte IV, ":" and the lower-case hex of AES-256-CBC over its UTF-8 JSON text with
// PKCS7 padding, under the 32-byte payload key of the service settings (read at every call).
// Static operations; no state. Decrypted values are never printed.
class EncryptionService
{
public:
    static constexpr int kDecryptAttempts = 4;

    static Result<QString> encryptUserInfo(const Json &value);
    static Result<Json> decryptUserInfo(const QString &text);

    // One encryption under a given IV; encryptUserInfo draws a fresh one for every call.
    static Result<QString> encryptWithIv(const Json &value, const QByteArray &iv);
    // One decryption attempt.
    static Result<Json> performDecryption(const QString &text);
    // 16 bytes from the system's secure random source; empty if it fails.
    static QByteArray generateRandomIV();
    static QString bytesToHex(const QByteArray &bytes);
};
