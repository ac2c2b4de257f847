/*
 * Checks the encryption service against fixed AES-256-CBC results and the device service against
 * fixed identifiers, using Qt Test. Encrypted text has the form IV, colon, ciphertext, both in
 * hex, and the key reaches the service through an environment variable set before each test. The
 * device tests steer the service through two inputs: a machine id file in a temporary directory
 * and the `device_id` entry in the preferences. Both services keep state outside the test objects,
 * so the `init` slots put it back to a known start before each test function and data row.
 */
#include "db/preference_store.h"
#include "services/device_service.h"
#include "services/encryption_service.h"
#include "support/checked_result.h"
#include "support/json_test.h"
#include "support/test_registry.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Vectors made once with `openssl enc -aes-256-cbc -K <key> -iv <iv>` (add -nopad for the
// broken paddings) and `xxd -p`.
constexpr const char *kKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// 32 hex digits make 16 bytes, the one block that CBC needs as its IV. Holding it constant makes
// the ciphertext repeatable, so it can be compared with stored vectors.
constexpr const char *kIv = "f0e0d0c0b0a090807060504030201000";

QString vector(const char *cipherHex)
{
    return QString::fromLatin1(kIv) + u':' + QString::fromLatin1(cipherHex);
}

} // namespace

class TestEncryption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function, which also undoes the short key left behind by
    // wrongKeyLengthFails().
    void init() { qputenv("TAVOLUNE_PAYLOAD_KEY", kKey); }
    void cleanupTestCase() { qunsetenv("TAVOLUNE_PAYLOAD_KEY"); }

    void knownAnswers_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QString>("cipher");
        QTest::newRow("device login payload")
                << QByteArray(R"({"deviceId":"1234-ab"})")
                << vector("fd4695f673c9d8e1c9bb8ddd40770e6a1493c5eb5b9f88a618e0ad510f04be90");
        QTest::newRow("non-ASCII text")
                << QByteArray(R"({"o":"ba-4321","名":"值"})")
                << vector("d84dfe31b8a5bd6f22df0d599af749731d79d408ca349da97ae0b8e2e445cd75");
        // The 30 characters and their two JSON quotes make 32 bytes, an exact multiple of 16, so
        // the padding has to add a full block.
        QTest::newRow("a whole block gets a whole block of padding")
                << QByteArray(R"("0123456789abcdef0123456789abcd")")
                << QString(); // only checked for the length below
        QTest::newRow("a credential as a JSON string")
                << QByteArray(R"("secret-key")") << vector("4930c43a88d8a9e789e3491bbf687ee0");
    }
    void knownAnswers()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QString, cipher);
        // Each row must be valid JSON, since the result is dereferenced directly, and spelled as
        // the service serialises it: one extra space would change the ciphertext.
        const Json value = *json::parse(plain);
        const Result<QString> encrypted =
                EncryptionService::encryptWithIv(value, QByteArray::fromHex(kIv));
        QVERIFY(encrypted);
        if (cipher.isEmpty()) {
            QCOMPARE(encrypted->size(), 32 + 1 + 2 * 48); // 32 bytes of text + 16 of padding
            return;
        }
        QCOMPARE(*encrypted, cipher);
        // The upper-case copy shows that hex digits are accepted in either case, in the IV as well
        // as in the ciphertext.
        const Result<Json> decrypted = EncryptionService::decryptUserInfo(cipher.toUpper());
        QVERIFY(decrypted);
        QCOMPARE(*decrypted, value);
    }

    void freshIvEveryTime()
    {
        const Json value{{"deviceId", "1234-ab"}};
        const Result<QString> first = EncryptionService::encryptUserInfo(value);
        const Result<QString> second = EncryptionService::encryptUserInfo(value);
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        // The first 32 characters are the IV in hex, so this pins the difference on the IV itself
        // and not only on the text as a whole.
        QVERIFY(first->left(32) != second->left(32));
        QCOMPARE(*EncryptionService::decryptUserInfo(*first), value);
        QCOMPARE(*EncryptionService::decryptUserInfo(*second), value);
    }

    void emptyObjectIsSixtyFiveCharacters()
    {
        const Result<QString> text = EncryptionService::encryptUserInfo(Json::object());
        QVERIFY(text);
        // `{}` is 2 bytes, padded with 14 to one block: 32 digits of IV, 1 colon and 32 digits of
        // ciphertext give 65.
        QCOMPARE(text->size(), 65);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{32}:[0-9a-f]{32}$"_s).match(*text).hasMatch());
        QCOMPARE(testsupport::valueOf(EncryptionService::encryptWithIv(Json::object(),
                                                                       QByteArray::fromHex(kIv))),
                 std::optional(vector("7cad7dceb9a4a761dd98e683bc3ca0f8")));
    }

    void decryptionFailsAfterFourAttempts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cause");
        QTest::newRow("no colon") << u"00ff"_s << u"Invalid encrypted data format"_s;
        // Both leading parts are valid here, so only the extra part can cause the failure.
        QTest::newRow("two colons") << vector("7cad7dceb9a4a761dd98e683bc3ca0f8") + u":00"_s
                                    << u"Invalid encrypted data format"_s;
        // Padding lengths run from 1 to 16, so 0 and 17 are the values just outside the range.
        QTest::newRow("last byte 0")
                << vector("dad0d0b36dc0bde1fca035af223820cf") << u"Invalid padding"_s;
        QTest::newRow("last byte 17")
                << vector("89dbec87ae6496c081b23540d8eff097") << u"Invalid padding"_s;
        QTest::newRow("padding bytes differ")
                << vector("ac9412bdedc886a2183fae780597f94a") << u"Invalid padding"_s;
        // 31 digits cannot form whole bytes.
        QTest::newRow("odd hex") << vector("7cad7dceb9a4a761dd98e683bc3ca0f") << u"hex"_s;
        QTest::newRow("not hex") << vector("zcad7dceb9a4a761dd98e683bc3ca0f8") << u"hex"_s;
        QTest::newRow("not UTF-8") << vector("0c04eb2e47eed4b8b82af016389b2756") << u"UTF-8"_s;
    }
    void decryptionFailsAfterFourAttempts()
    {
        QFETCH(QString, text);
        QFETCH(QString, cause);
        const Result<Json> value = EncryptionService::decryptUserInfo(text);
        QVERIFY(!value);
        // The prefix says that decryption failed after 3 retries; with the first try that makes
        // the four attempts of the test's name. The cause follows it, so it is matched separately.
        QVERIFY2(value.error().message.startsWith(u"解密失败（已重试 3 次）: "_s),
                 qPrintable(value.error().message));
        QVERIFY2(value.error().message.contains(cause), qPrintable(value.error().message));
    }

    void wrongKeyLengthFails()
    {
        // 10 hex digits decode to the 5 bytes named in the expected message.
        qputenv("TAVOLUNE_PAYLOAD_KEY", "0001020304");
        const Result<QString> text = EncryptionService::encryptUserInfo(Json::object());
        QVERIFY(!text);
        QCOMPARE(text.error().message, u"加密失败: 密钥长度错误: 5 (应为 32 字节)"_s);
        const Result<QString> badIv =
                EncryptionService::encryptWithIv(Json::object(), QByteArray(8, '\0'));
        QVERIFY(!badIv);
    }
};
TAVOLUNE_TEST(TestEncryption)

class TestDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without the reset and the removal, an id held in memory or stored by an earlier test would
    // decide the result of the next one.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_machineId = m_dir.filePath(u"machine-id"_s);
        QFile file(m_machineId);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file ends in a newline, yet the tests expect the same id as for the bare 32 digits,
        // so the line break must not enter the hash.
        file.write("0123456789abcdef0123456789abcdef\n");
        file.close();
        DeviceService::resetForTesting(m_machineId);
        preferences().remove(u"device_id"_s);
    }
    void cleanupTestCase() { DeviceService::resetForTesting(); }

    void appSpecificIdKnownAnswer()
    {
        // printf <application id bytes> | openssl dgst -sha256 -mac HMAC -macopt hexkey:<machine id>,
        // first 16 bytes with the version and variant bits set.
        QCOMPARE(DeviceService::appSpecificId("0123456789abcdef0123456789abcdef"),
                 std::optional<QString>(u"168d8341-192f-4eeb-908a-e9f823647e0d"_s));
        // Upper-case digits stand for the same bytes and must give the same id. The next two
        // inputs are refused: one has only 16 digits, the other ends in `g`.
        QCOMPARE(DeviceService::appSpecificId("0123456789ABCDEF0123456789ABCDEF"),
                 std::optional<QString>(u"168d8341-192f-4eeb-908a-e9f823647e0d"_s));
        QVERIFY(!DeviceService::appSpecificId("0123456789abcdef"));
        QVERIFY(!DeviceService::appSpecificId("0123456789abcdef0123456789abcdeg"));
    }

    void storedIdentityWins()
    {
        preferences().setValue(u"device_id"_s, u"stored-id"_s);
        QCOMPARE(DeviceService::getDeviceId(), u"stored-id"_s);
    }

    void emptyStoredIdentityIsReplacedBySystemId()
    {
        preferences().setValue(u"device_id"_s, QString());
        QCOMPARE(DeviceService::getDeviceId(), u"168d8341-192f-4eeb-908a-e9f823647e0d"_s);
        QCOMPARE(preferences().value(u"device_id"_s).toString(),
                 u"168d8341-192f-4eeb-908a-e9f823647e0d"_s);
        // Held in memory from now on.
        preferences().setValue(u"device_id"_s, u"changed-behind-its-back"_s);
        QCOMPARE(DeviceService::getDeviceId(), u"168d8341-192f-4eeb-908a-e9f823647e0d"_s);
    }

    void withoutMachineIdARandomUuidIsStored()
    {
        // No file of this name is created in the directory, so the service has no machine id to
        // derive from.
        DeviceService::resetForTesting(m_dir.filePath(u"missing"_s));
        const QString id = DeviceService::getDeviceId();
        QCOMPARE(QUuid::fromString(id).version(), QUuid::Random);
        QCOMPARE(preferences().value(u"device_id"_s).toString(), id);
        // The second reset makes the service look the identity up again, so the equal id shows
        // that the random one persists.
        DeviceService::resetForTesting(m_dir.filePath(u"missing"_s));
        QCOMPARE(DeviceService::getDeviceId(), id);
    }

private:
    static QSettings preferences()
    {
        // Each call opens the settings anew, and the temporary writes its changes out when
        // destroyed at the end of the statement.
        return QSettings(PreferenceStore::filePath(), QSettings::IniFormat);
    }

    QTemporaryDir m_dir;
    QString m_machineId;
};
TAVOLUNE_TEST(TestDevice)

#include "tst_service_cipher.moc"
