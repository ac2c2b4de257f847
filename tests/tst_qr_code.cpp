/*
 * Checks QrCodeProvider's history and recognition, then MyQrImage's decoding through the host. The
 * history tests write through one QrFixture, or straight into QrCodeDb, and read back through a
 * second fixture over the same store, which shows what survives a new run. Time comes from one
 * ManualClock that the tests move by hand, and images are answered by a scripted decoder. The
 * store is shared by all fixtures, so init() opens a fresh box and resets the clock before each
 * test and each data row. The last test replaces the decoder by a handler on a method channel and
 * must clear the global host context again.
 */
#include "core/host.h"
#include "db/qr_code_db.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "providers/qr_code_provider.h"
#include "recognition/my_qr_image.h"
#include "recognition/recognition_cache_manager.h"
#include "support/fresh_box.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// The odd 250 ms make a loss of milliseconds in storage or parsing visible: a time cut to whole
// seconds would no longer compare equal.
QDateTime noonWithMilliseconds()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0, 0, 250));
}

// The box value under the history key, read after every queued write has run.
std::optional<Json> storedHistory()
{
    const Result<std::optional<Json>> stored =
            QCoro::waitFor(QrCodeDb::instance().getInTask(QString(QrCodeDb::kKey)));
    // A failed read and an absent key both come out as nullopt; a caller that must tell them apart
    // cannot use this helper.
    return stored ? *stored : std::nullopt;
}

// Goes past the provider, so it has to run before the QrFixture that should see the value is
// built: that fixture reads the store while it is constructed.
void storeRaw(const Json &value)
{
    QVERIFY(QCoro::waitFor(QrCodeDb::instance().put(QString(QrCodeDb::kKey), value)));
}

// Builds one element as the store keeps it: the entry's object dumped to text and wrapped as a
// JSON string. A whole history is wrapped the same way once more, so a reader parses twice, first
// the array and then each element.
Json entryText(const QString &text, const QString &type, const QString &createdAt)
{
    Json object = Json::object();
    object["text"] = json::str(text);
    object["type"] = json::str(type);
    object["createdAt"] = json::str(createdAt);
    return json::str(json::dump(object));
}

// A holder over the shared store with a fake clock and a scripted decoder that counts its calls.
struct QrFixture
{
    // The decoder lambda captures this, so a fixture has to stay where it was built; a copied or
    // moved one would count its decodes in the old object.
    explicit QrFixture(ManualClock &clock)
        : qr(QrCodeDb::instance(), caches, clock,
             [this](QByteArray image) { return decode(std::move(image)); })
    {}

    QCoro::Task<std::optional<QString>> decode(QByteArray image)
    {
        ++decodes;
        lastImage = image;
        co_return std::optional<QString>(answer); // a copy: g++ 12 moves members named in co_return
    }

    RecognitionCacheManager caches;
    // What the scripted decoder finds: nullopt is an image without a code, an empty text is a code
    // whose payload is empty. The recognition rows depend on that difference.
    std::optional<QString> answer;
    int decodes = 0;
    QByteArray lastImage;
    // Declared last so that the cache, the answer and the counters it uses exist before it and are
    // destroyed after it.
    QrCodeProvider qr;
};

} // namespace

class TestQrCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(openFreshBox());
        m_clock.set(noonWithMilliseconds());
    }

    void historyIsStoredAsTextsOfEntriesNewestFirst()
    {
        QrFixture f(m_clock);
        QCoro::waitFor(f.qr.addGenerate(u"https://example.org"_s));
        // 60,000 ms later, so the scan is stamped 12:01:00.250 against the generated entry's
        // 12:00:00.250.
        m_clock.advance(60'000);
        QCoro::waitFor(f.qr.addScan(u"WIFI:S:home;P:secret;;"_s));

        const std::optional<Json> stored = storedHistory();
        // The box value is a string holding the array's text, not an array, hence the second parse
        // below.
        QVERIFY(stored && stored->is_string());
        const std::optional<Json> array = json::parse(json::toQString(*stored));
        QVERIFY(array && array->is_array() && array->size() == 2);
        QVERIFY((*array)[0].is_string());
        const std::optional<Json> newest = json::parse(json::toQString((*array)[0]));
        QVERIFY(newest);
        // Keys in this order, no identity, the local time with milliseconds and no zone.
        QCOMPARE(
                QString::fromStdString(newest->dump()),
                uR"({"text":"WIFI:S:home;P:secret;;","type":"scan","createdAt":"2026-03-10T12:01:00.250"})"_s);
        const std::optional<Json> older = json::parse(json::toQString((*array)[1]));
        QCOMPARE(json::string(*older, "type"), u"generate"_s);

        // A new run reads them back in order with new identities.
        const QString oldUdid = f.qr.history().at(0).udid;
        // The second provider sees the entries only through the store. Its history is asked for
        // right after construction, so loading has to be complete by then.
        QrFixture again(m_clock);
        QCOMPARE(again.qr.history().size(), 2);
        QCOMPARE(again.qr.history().at(0).text, u"WIFI:S:home;P:secret;;"_s);
        QCOMPARE(again.qr.history().at(0).createdAt, noonWithMilliseconds().addSecs(60));
        QVERIFY(!again.qr.history().at(0).udid.isEmpty());
        // Identities are not among the stored keys, so each load has to make new ones. One kept
        // from an earlier run finds no entry any more.
        QVERIFY(again.qr.history().at(0).udid != oldUdid);
    }

    void readingStoredEntries_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("loaded"); // -1: the whole read fails
        QTest::addColumn<QString>("type");
        QTest::addColumn<QDateTime>("createdAt");
        const QDateTime at(QDate(2026, 3, 1), QTime(8, 30, 0, 123));
        QTest::newRow("complete")
                << uR"({"text":"a","type":"scan","createdAt":"2026-03-01T08:30:00.123"})"_s << 1
                << u"scan"_s << at;
        // Digits past the milliseconds are cut off: .123456 is read as .123, the same moment as in
        // the first row.
        QTest::newRow("microseconds")
                << uR"({"text":"a","type":"scan","createdAt":"2026-03-01T08:30:00.123456"})"_s << 1
                << u"scan"_s << at;
        QTest::newRow("no type") << uR"({"text":"a","createdAt":"2026-03-01T08:30:00.123"})"_s << 1
                                 << u"unknown"_s << at;
        // An absent or unreadable time does not cost the entry: it takes the clock's present, here
        // noon and 250 ms. A mistyped text or type, in the rows further down, fails the whole read
        // instead.
        QTest::newRow("no time") << uR"({"text":"a","type":"generate"})"_s << 1 << u"generate"_s
                                 << noonWithMilliseconds();
        QTest::newRow("bad time") << uR"({"text":"a","type":"generate","createdAt":"soon"})"_s << 1
                                  << u"generate"_s << noonWithMilliseconds();
        QTest::newRow("number text")
                << uR"({"text":5,"type":"scan"})"_s << -1 << QString() << QDateTime();
        QTest::newRow("number type")
                << uR"({"text":"a","type":1})"_s << -1 << QString() << QDateTime();
        QTest::newRow("not an object") << uR"(["a"])"_s << -1 << QString() << QDateTime();
        QTest::newRow("not JSON") << u"{text"_s << -1 << QString() << QDateTime();
    }
    void readingStoredEntries()
    {
        QFETCH(QString, element);
        QFETCH(int, loaded);
        QFETCH(QString, type);
        QFETCH(QDateTime, createdAt);
        Json array = Json::array();
        array.push_back(json::str(element));
        storeRaw(json::str(json::dump(array)));

        // Announced before the fixture exists, because the load that prints the line runs in its
        // constructor. An announced message that never comes fails the test, so this checks the
        // failure line as well.
        if (loaded < 0)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^获取二维码历史记录失败: "_s));
        QrFixture f(m_clock);
        // For the failing rows -1 becomes 0: nothing is listed when the read fails.
        QCOMPARE(f.qr.history().size(), qMax(loaded, 0));
        if (loaded > 0) {
            QCOMPARE(f.qr.history().at(0).type, type);
            QCOMPARE(f.qr.history().at(0).createdAt, createdAt);
        }
    }

    void unreadableStoredValues_data()
    {
        QTest::addColumn<QString>("value"); // the JSON of the box value itself
        QTest::newRow("not a string") << u"[1,2]"_s;
        QTest::newRow("string, not JSON") << u"\"[oops\""_s;
        QTest::newRow("string, not an array") << u"\"{}\""_s;
        // Here the array is fine but its element is the object itself instead of the object's
        // text, one level of encoding short.
        QTest::newRow("element not a string") << u"\"[{\\\"text\\\":\\\"a\\\"}]\""_s;
    }
    void unreadableStoredValues()
    {
        QFETCH(QString, value);
        storeRaw(*json::parse(value));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^获取二维码历史记录失败: "_s));
        QrFixture f(m_clock);
        QVERIFY(f.qr.history().isEmpty());
        // The next write replaces the unreadable value.
        QCoro::waitFor(f.qr.addScan(u"x"_s));
        QVERIFY(storedHistory()); // after the write nobody waited for
        QrFixture again(m_clock);
        QCOMPARE(again.qr.history().size(), 1);
    }

    void expiredEntriesGoOnTheNextWriteOnly()
    {
        // Seen from 10 March, 12:00:00.250: "old" is 31 days and 250 ms back, while "edge" is 30
        // days back to the millisecond. "edge" is kept, so an entry expires only once it is older
        // than thirty days.
        Json array = Json::array();
        array.push_back(entryText(u"fresh"_s, u"scan"_s, u"2026-03-09T12:00:00.000"_s));
        array.push_back(
                entryText(u"old"_s, u"generate"_s, u"2026-02-07T12:00:00.000"_s)); // 31 days
        array.push_back(
                entryText(u"edge"_s, u"generate"_s, u"2026-02-08T12:00:00.250"_s)); // 30 days
        storeRaw(json::str(json::dump(array)));

        QrFixture f(m_clock);
        QCOMPARE(f.qr.history().size(), 3); // listed until the next write
        QCoro::waitFor(f.qr.addGenerate(u"new"_s));
        QStringList texts;
        for (const QrHistoryItem &item : f.qr.history())
            texts.append(item.text);
        QCOMPARE(texts, (QStringList{u"new"_s, u"fresh"_s, u"edge"_s}));
        QVERIFY(storedHistory()); // after the write nobody waited for
        QrFixture again(m_clock);
        QCOMPARE(again.qr.history().size(), 3);

        // Thirty days and a moment later, the next delete drops every expired entry.
        m_clock.advance(qint64(30) * 24 * 3600 * 1000 + 1);
        // The qint64 above is needed, since 30 days are 2,592,000,000 ms, more than an int holds.
        // With the extra millisecond even "new", written at noon, is past the limit.
        QCoro::waitFor(f.qr.removeAt(u"no such entry"_s)); // no write, nothing dropped
        QCOMPARE(f.qr.history().size(), 3);
        // Removes one entry by its identity; the other two go because this write drops what has
        // expired.
        QCoro::waitFor(f.qr.removeAt(f.qr.history().at(1).udid));
        QCOMPARE(f.qr.history().size(), 0);
    }

    void oneEntryPerTextAndType()
    {
        QrFixture f(m_clock);
        QSignalSpy changed(&f.qr, &QrCodeProvider::changed);
        // Empty texts are turned away before anything changes: no entry and no signal, for scans
        // and generated codes alike.
        QCoro::waitFor(f.qr.addScan(QString()));
        QCoro::waitFor(f.qr.addGenerate(QString()));
        QCOMPARE(changed.count(), 0);
        QVERIFY(f.qr.history().isEmpty());

        QCoro::waitFor(f.qr.addScan(u"same"_s));
        const QString firstUdid = f.qr.history().at(0).udid;
        QCoro::waitFor(f.qr.addScan(u"other"_s));
        m_clock.advance(5000);
        QCoro::waitFor(f.qr.addScan(u"same"_s));
        QCoro::waitFor(f.qr.addGenerate(u"same"_s));
        // Four additions leave three entries. The second scan of "same" replaces the first and
        // moves to the front with a new time and identity, while the generated "same" counts as a
        // separate entry because its type differs.
        QCOMPARE(f.qr.history().size(), 3);
        QCOMPARE(f.qr.history().at(0).type, u"generate"_s);
        QCOMPARE(f.qr.history().at(1).text, u"same"_s);
        QCOMPARE(f.qr.history().at(1).createdAt, noonWithMilliseconds().addSecs(5));
        QVERIFY(f.qr.history().at(1).udid != firstUdid);
        QCOMPARE(f.qr.history().at(2).text, u"other"_s);

        changed.clear();
        QCoro::waitFor(f.qr.removeAt(u"unknown"_s));
        QCOMPARE(changed.count(), 0);
        QCoro::waitFor(f.qr.clear());
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.qr.history().isEmpty());
        // Clearing writes an empty array and keeps the key.
        QCOMPARE(json::toQString(*storedHistory()), u"[]"_s);
    }

    void recognition_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<std::optional<bool>>("detected");
        QTest::addColumn<std::optional<QString>>("scanResult");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("scans");
        // The scripted "x" must not show up: without image bytes the decoder is not asked, and the
        // result is an empty text instead of the nullopt of an image without a code.
        QTest::newRow("no image") << QByteArray() << std::optional<QString>(u"x"_s)
                                  << std::optional<bool>(false) << std::optional<QString>(u""_s)
                                  << 0 << 0;
        QTest::newRow("no code") << QByteArray("png") << std::optional<QString>()
                                 << std::optional<bool>(false) << std::optional<QString>() << 0
                                 << 0;
        QTest::newRow("code") << QByteArray("png") << std::optional<QString>(u"payload"_s)
                              << std::optional<bool>(true) << std::optional<QString>(u"payload"_s)
                              << 1 << 1;
        // An empty payload counts as detected and switches the tab, but leaves no history entry,
        // as empty texts are not recorded.
        QTest::newRow("empty payload")
                << QByteArray("png") << std::optional<QString>(u""_s) << std::optional<bool>(true)
                << std::optional<QString>(u""_s) << 1 << 0;
    }
    void recognition()
    {
        QFETCH(QByteArray, image);
        QFETCH(std::optional<QString>, answer);
        QFETCH(std::optional<bool>, detected);
        QFETCH(std::optional<QString>, scanResult);
        QFETCH(int, tab);
        QFETCH(int, scans);
        QrFixture f(m_clock);
        f.answer = answer;
        QCoro::waitFor(f.qr.recognizeQrCode(image));
        QCOMPARE(f.qr.qrDetected(), detected);
        QCOMPARE(f.qr.scanResult(), scanResult);
        QCOMPARE(f.qr.currentTab(), tab);
        QCOMPARE(f.qr.historyOfType(u"scan"_s).size(), scans);
        QCOMPARE(f.decodes, image.isEmpty() ? 0 : 1);
    }

    void cachedRecognitionOfTheOneKeyAction()
    {
        QrFixture f(m_clock);
        f.answer = u"decoded"_s;

        // The one-key action decodes its capture (as its probe) and caches the outcome.
        f.qr.resetQrDetected();
        // Tests that the optional holds no value at all; a stored false would pass this line too,
        // as would not a stored true.
        QVERIFY(!f.qr.qrDetected());
        QCoro::waitFor(f.qr.recognizeQrCode("capture"));
        // Comparing the optional with true turns "not known" into false, since the cache call
        // takes a plain bool.
        f.caches.updateQrCode(7, f.qr.scanResult(), f.qr.qrDetected() == true);
        QCOMPARE(f.decodes, 1);

        // The QR route of the same run hands the cached payload on without decoding again.
        f.qr.setScanResult(std::nullopt);
        f.qr.setCurrentTab(0);
        QCoro::waitFor(f.qr.recognizeQrCodeCached("capture", 7));
        QCOMPARE(f.decodes, 1);
        QCOMPARE(f.qr.scanResult(), std::optional<QString>(u"decoded"_s));
        QCOMPARE(f.qr.qrDetected(), std::optional<bool>(true));
        QCOMPARE(f.qr.currentTab(), 1);
        QCOMPARE(f.qr.historyOfType(u"scan"_s).size(), 1);

        // A cached negative outcome is used as well.
        f.caches.updateQrCode(8, std::nullopt, false);
        QCoro::waitFor(f.qr.recognizeQrCodeCached("capture", 8));
        QCOMPARE(f.decodes, 1);
        QCOMPARE(f.qr.qrDetected(), std::optional<bool>(false));
        QCOMPARE(f.qr.scanResult(), std::optional<QString>());

        // Without a cached QR outcome the image is decoded once and the outcome cached.
        f.caches.updateImageOcr(9, u"text"_s, true);
        f.answer = u"fresh"_s;
        QCoro::waitFor(f.qr.recognizeQrCodeCached("other", 9));
        QCOMPARE(f.decodes, 2);
        QCOMPARE(f.lastImage, QByteArray("other"));
        const std::optional<RecognitionCache> cached = f.caches.getCache(9);
        QVERIFY(cached);
        QCOMPARE(cached->qrCode, std::optional<QString>(u"fresh"_s));
        QCOMPARE(cached->qrCodeSuccess, std::optional<bool>(true));
        // Storing the QR outcome adds to the entry and leaves the recognised text in place.
        QCOMPARE(cached->imageOcr, std::optional<QString>(u"text"_s));
    }

    void decodingThroughTheHost()
    {
        BinaryMessenger messenger;
        HostContext context{nullptr, &messenger, nullptr};
        // The context is process-wide and points at locals of this test, so it is cleared before
        // they go out of scope.
        host::setContext(&context);
        QVariant answer;
        bool fails = false;
        QByteArray sent;
        // The handler captures the script variables by reference, so changing answer or fails
        // between calls changes the next reply.
        MethodChannel(messenger, u"native_ocr"_s)
                .setMethodCallHandler([&](const MethodCall &call, MethodReply reply) {
                    QCOMPARE(call.method, u"decodeQRCode"_s);
                    sent = call.arguments.toMap().value(u"imageBytes"_s).toByteArray();
                    if (fails)
                        reply.error(u"NO_QR_CODE"_s, u"No QR code found"_s);
                    else
                        reply.success(answer);
                });

        // Only the payload's length reaches the console.
        answer = u"otpauth://totp/x?secret=ABC"_s;
        QTest::ignoreMessage(QtDebugMsg, "✅ 原生方法成功识别二维码: 27 字符");
        QCOMPARE(QCoro::waitFor(MyQrImage::decodeQrFromBytes("img")),
                 std::optional<QString>(u"otpauth://totp/x?secret=ABC"_s));
        QCOMPARE(sent, QByteArray("img"));

        // A reply that is no text gives no payload, just as the error reply below does; the caller
        // cannot tell the two apart.
        answer = 42;
        QCOMPARE(QCoro::waitFor(MyQrImage::decodeQrFromBytes("img")), std::optional<QString>());

        fails = true;
        QTest::ignoreMessage(QtDebugMsg, "⚠️ 原生方法识别失败: No QR code found");
        QCOMPARE(QCoro::waitFor(MyQrImage::decodeQrFromBytes("img")), std::optional<QString>());
        host::setContext(nullptr);
    }

private:
    // Shared with the fixtures: advancing it also moves the time of providers that already exist.
    ManualClock m_clock;
};

TAVOLUNE_TEST(TestQrCode)
#include "tst_qr_code.moc"
