/*
 * Checks how favorites travel between FavoriteProvider, which holds the list a page shows, and
 * FavoriteDb, which keeps them as JSON text in a key-value box shared with other data. Every test
 * starts from a fresh box and runs the coroutines to their end with QCoro::waitFor. Some tests put
 * raw values into the box to control what a load finds; others add through the provider and read
 * the box or the list. The later ones check that removing and clearing touch nothing but
 * favorites, and what stays when the store fails or is not bound.
 */
#include "core/clock.h"
#include "db/favorite_db.h"
#include "providers/favorite_provider.h"
#include "support/fresh_box.h"
#include "support/manual_clock.h"
#include "support/message_capture.h"
#include "support/test_registry.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// The odd 123 milliseconds show whether the stored time keeps its full precision.
const QDateTime kMarch1 = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123));

// A stored favorite's JSON text with the given id and time, changed by `edit`.
QString storedFavorite(const QString &id, const QString &createdAt,
                       const std::function<void(Json &)> &edit = {})
{
    // Holds the eight required keys. Learning mode, context summary, word details and phonetics
    // are left out, so an unedited entry also covers their absence.
    Json json{{"id", id.toStdString()},   {"originalText", "hello"},
              {"translatedText", "你好"}, {"sourceLanguage", "英语"},
              {"targetLanguage", "中文"}, {"engineId", "deepseek"},
              {"engineName", "DeepSeek"}, {"createdAt", createdAt.toStdString()}};
    // An empty std::function throws when called, so the default has to be checked first. The edit
    // comes last and can thus remove or spoil any of the keys.
    if (edit)
        edit(json);
    // Returns text, not an object, because the box keeps a favorite as a JSON string that itself
    // contains JSON.
    return json::dump(json);
}

QStringList idsOf(const QList<FavoriteTranslation> &favorites)
{
    QStringList ids;
    for (const FavoriteTranslation &favorite : favorites)
        ids.append(favorite.id);
    return ids;
}

// Writes straight to the box, past the provider, and waits, so the value is there before the next
// line and no list has been refreshed by it.
void store(const QString &key, const Json &value)
{
    QVERIFY(QCoro::waitFor(FavoriteDb::instance().put(key, value)));
}

} // namespace

// The tests share the single FavoriteDb instance, so they depend on init to swap the box and must
// leave no write pending when they end.
class TestFavorites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test and every data row, so entries of one row are not seen
    // by the next.
    void init() { QVERIFY(openFreshBox()); }
    // Runs even when a check fails and returns early, so the shortened time limits of the failure
    // test cannot reach the tests after it.
    void cleanup() { intervals::setScale(1.0); }

    // One damaged entry costs only itself; the others still load, newest first.
    void readsAllDecodableFavorites_data()
    {
        QTest::addColumn<Json>("stored");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("printed"); // the error line's end; empty: nothing printed

        // Returns an edit that removes one key. The inner lambda keeps a copy of the pointer,
        // which stays valid because string literals live as long as the program.
        const auto without = [](const char *key) {
            return [key](Json &json) {
                json.erase(key);
            };
        };
        QTest::newRow("no engineName") << json::str(
                storedFavorite(u"x"_s, u"2025-01-01T00:00:00.000"_s, without("engineName")))
                                       << false << u"\"engineName\" is missing"_s;
        // A required key of the wrong type is refused and not converted: 7 does not become a text.
        QTest::newRow("engineId not a text") << json::str(storedFavorite(
                u"x"_s, u"2025-01-01T00:00:00.000"_s, [](Json &json) { json["engineId"] = 7; }))
                                             << false << u"\"engineId\" is not a text"_s;
        QTest::newRow("bad createdAt") << json::str(storedFavorite(u"x"_s, u"yesterday"_s)) << false
                                       << u"invalid date format \"yesterday\" in createdAt"_s;
        QTest::newRow("not JSON") << json::str(u"{not json"_s) << false
                                  << u"the stored text is not JSON"_s;
        QTest::newRow("a JSON list")
                << json::str(u"[1,2]"_s) << false << u"the stored JSON is not an object"_s;
        // Stored as a bare number and not as text. It ends in the same message as the list above,
        // since both are JSON but no object.
        QTest::newRow("a number, not a text")
                << Json(5) << false << u"the stored JSON is not an object"_s;
        // The one value that is skipped without a line. It is not counted as unreadable either.
        QTest::newRow("empty text") << json::str(QString()) << false << QString();
        // An optional field of the wrong type costs the field and not the entry: this row and the
        // two after it load, with the field at its default.
        QTest::newRow("wordDetails a text")
                << json::str(storedFavorite(u"x"_s, u"2025-01-01T00:00:00.000"_s,
                                            [](Json &json) { json["wordDetails"] = "word"; }))
                << true << QString();
        QTest::newRow("wordDetails a list") << json::str(
                storedFavorite(u"x"_s, u"2025-01-01T00:00:00.000"_s, [](Json &json) {
                    json["wordDetails"] = Json::array();
                })) << true << QString();
        // Null reads as false, and a time with six fraction digits is accepted although the
        // provider writes three.
        QTest::newRow("isLearningMode null, microseconds")
                << json::str(storedFavorite(u"x"_s, u"2025-01-01T00:00:00.123456"_s,
                                            [](Json &json) { json["isLearningMode"] = nullptr; }))
                << true << QString();
    }
    void readsAllDecodableFavorites()
    {
        QFETCH(Json, stored);
        QFETCH(bool, loads);
        QFETCH(QString, printed);
        // The two sound entries lie on either side of the 2025-01-01 that x carries, and the newer
        // one is written second. The expected order new, x, old can therefore come only from the
        // times, not from the order of writing.
        store(u"favorite_translations_old"_s,
              json::str(storedFavorite(u"old"_s, u"2024-12-01T08:00:00.000"_s)));
        store(u"favorite_translations_new"_s,
              json::str(storedFavorite(u"new"_s, u"2025-02-01T08:00:00.000"_s)));
        store(u"favorite_translations_x"_s, stored);
        // Another store's key with a favorite's shape is not a favorite.
        store(u"user-info"_s, json::str(storedFavorite(u"user"_s, u"2025-03-01T08:00:00.000"_s)));

        // Must exist before the load, whose lines it collects.
        MessageCapture capture;
        // The load as a whole succeeds even with a damaged entry in the box; damage shows in the
        // printed line alone.
        const Result<QList<FavoriteTranslation>> all =
                QCoro::waitFor(FavoriteDb::instance().getAllFavorites());
        QVERIFY(all);
        const QStringList expected =
                loads ? QStringList{u"new"_s, u"x"_s, u"old"_s} : QStringList{u"new"_s, u"old"_s};
        QCOMPARE(idsOf(*all), expected);
        // Taken before the provider loads the same box again below, so the lines of that second
        // load are not counted.
        const QStringList lines = capture.startingWith(u"Error parsing favorite translation: "_s);
        if (printed.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().endsWith(printed), qPrintable(lines.first()));
        }
        // The holder counts what it skipped, so that a page can tell damage from nothing.
        FavoriteProvider favorites(FavoriteDb::instance(), Clock::system());
        QCoro::waitFor(favorites.loadFavorites());
        // A value that printed a line counts as one unreadable entry. Empty text printed nothing
        // and counts as 0.
        QCOMPARE(favorites.unreadableCount(), printed.isEmpty() ? 0 : 1);
        // Skipped entries are no load error, which is kept for a load that fails as a whole.
        QVERIFY(favorites.loadError().isEmpty());
        if (loads) {
            // The dates put x in the middle, so index 1 is the entry under test.
            const FavoriteTranslation &x = all->at(1);
            QVERIFY(!x.isLearningMode);
            QVERIFY(!x.wordDetails);
            QVERIFY(!x.contextSummary);
            QCOMPARE(x.phoneticUs, QString());
            QCOMPARE(x.phoneticUk, QString());
            QCOMPARE(x.phonetic, QString());
        }
    }

    // The stored form of an ordinary favorite, key by key.
    void ordinaryFavoriteIsStoredAsJsonText()
    {
        // The clock supplies createdAt, which makes the stored text below predictable to the
        // millisecond.
        ManualClock clock(kMarch1);
        FavoriteProvider favorites(FavoriteDb::instance(), clock);
        TranslationResult result;
        result.id = u"r1"_s;
        QCoro::waitFor(favorites.addFavorite({.engineId = u"deepseek"_s,
                                              .engineName = u"DeepSeek"_s,
                                              .originalText = u"hello"_s,
                                              .result = result,
                                              .sourceLanguage = u"英语"_s,
                                              .targetLanguage = u"中文"_s,
                                              .translatedText = u"你好"_s}));
        // Reads the raw value under the prefix plus the id of the result, past the parsing that a
        // load would do.
        const Result<std::optional<Json>> stored =
                FavoriteDb::instance().get(u"favorite_translations_r1"_s);
        // Two questions in one: whether the read succeeded, and whether the key was there.
        QVERIFY(stored && *stored);
        QVERIFY((*stored)->is_string());
        // Comparing the text and not the parsed object also fixes the order of the keys, the null
        // for a missing summary, and that an ordinary favorite has no keys for word details or
        // phonetics.
        QCOMPARE(json::toQString(**stored),
                 uR"({"id":"r1","originalText":"hello","translatedText":"你好",)"
                 uR"("sourceLanguage":"英语","targetLanguage":"中文","engineId":"deepseek",)"
                 uR"("engineName":"DeepSeek","createdAt":"2025-03-01T14:05:09.123",)"
                 uR"("isLearningMode":false,"contextSummary":null})"_s);
        // Nothing was loaded by hand: adding has already refreshed the list.
        QCOMPARE(idsOf(favorites.favorites()), QStringList{u"r1"_s});
        QVERIFY(favorites.isFavorited(u"r1"_s));
    }

    // A word study keeps its details and phonetics; an empty context summary is stored as null.
    void learningFavoriteRoundTrips_data()
    {
        QTest::addColumn<QString>("contextSummary");
        QTest::newRow("with summary") << u"used when greeting"_s;
        QTest::newRow("empty summary") << QString();
    }
    void learningFavoriteRoundTrips()
    {
        QFETCH(QString, contextSummary);
        ManualClock clock(kMarch1);
        FavoriteProvider favorites(FavoriteDb::instance(), clock);
        // The id is left as the result was created with; the test asks only that the favorite
        // carries the same one.
        LearningTranslationResult result;
        result.basicTranslation = u"你好"_s;
        result.phoneticUs = u"həˈloʊ"_s;
        result.phoneticUk = u"həˈləʊ"_s;
        result.contextSummary = contextSummary;
        // One meaning with one definition and the other lists empty, so the comparison below
        // covers nested and empty parts.
        result.wordDetails = WordDetail{u"hello"_s, {WordMeaning{u"int."_s, {u"喂"_s}, {}}}, {}};
        QCoro::waitFor(favorites.addLearningFavorite({.engineId = u"deepseek"_s,
                                                      .engineName = u"DeepSeek (学习)"_s,
                                                      .originalText = u"hello"_s,
                                                      .result = result,
                                                      .sourceLanguage = u"英语"_s,
                                                      .targetLanguage = u"中文"_s}));
        QCOMPARE(favorites.favorites().size(), 1);
        const FavoriteTranslation &read = favorites.favorites().first();
        QCOMPARE(read.id, result.id);
        QVERIFY(read.isLearningMode);
        // No translated text is passed in for a learning favorite; it is taken from the basic
        // translation of the result.
        QCOMPARE(read.translatedText, u"你好"_s);
        QCOMPARE(read.wordDetails, result.wordDetails);
        // The empty summary comes back as an empty optional and not as an empty string, because it
        // was stored as null.
        QCOMPARE(read.contextSummary,
                 contextSummary.isEmpty() ? std::optional<QString>()
                                          : std::optional<QString>(contextSummary));
        QCOMPARE(read.phoneticUs, result.phoneticUs);
        QCOMPARE(read.phoneticUk, result.phoneticUk);
        // The general phonetic stays empty and is not filled from the US or UK one.
        QCOMPARE(read.phonetic, QString());
        QCOMPARE(read.createdAt, kMarch1);
    }

    // Starring the same result twice keeps one entry, with the later time.
    void sameIdTwiceKeepsOne()
    {
        ManualClock clock(kMarch1);
        FavoriteProvider favorites(FavoriteDb::instance(), clock);
        TranslationResult result;
        // Both calls share one result and so one id. The key is made from the id, which is why the
        // second write replaces the first.
        const OrdinaryFavorite args{.engineId = u"deepseek"_s, .result = result};
        QCoro::waitFor(favorites.addFavorite(args));
        // One minute in milliseconds, so the entry has to read 14:06:09.123 afterwards.
        clock.advance(60'000);
        QCoro::waitFor(favorites.addFavorite(args));

        QCOMPARE(idsOf(favorites.favorites()), QStringList{result.id});
        QCOMPARE(favorites.favorites().first().createdAt, kMarch1.addMSecs(60'000));
        // Looks at the keys of the box as well, so that a duplicate could not hide behind a list
        // that merely shows one.
        const Result<QStringList> keys = FavoriteDb::instance().keys();
        QVERIFY(keys);
        QCOMPARE(keys->count(u"favorite_translations_"_s + result.id), 1);
    }

    // Nothing is loaded at creation: stored favorites are unknown until a load.
    void nothingIsKnownBeforeALoad()
    {
        store(u"favorite_translations_a"_s,
              json::str(storedFavorite(u"a"_s, u"2025-01-01T00:00:00.000"_s)));
        ManualClock clock;
        FavoriteProvider favorites(FavoriteDb::instance(), clock);
        QVERIFY(!favorites.isFavorited(u"a"_s));
        QVERIFY(favorites.favorites().isEmpty());

        // A load notifies twice, loading only in between.
        QList<bool> loadingAtChange;
        // Connected before the load so that the first notice is caught. It records the loading
        // state at the moment of the signal, not after the load.
        connect(&favorites, &FavoriteProvider::changed, &favorites,
                [&] { loadingAtChange.append(favorites.isLoading()); });
        QCoro::waitFor(favorites.loadFavorites());
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(loadingAtChange, (QList<bool>{true, false}));
        QVERIFY(favorites.isFavorited(u"a"_s));
    }

    void removeDeletesAndReloads()
    {
        store(u"favorite_translations_a"_s,
              json::str(storedFavorite(u"a"_s, u"2025-01-01T00:00:00.000"_s)));
        store(u"favorite_translations_b"_s,
              json::str(storedFavorite(u"b"_s, u"2025-01-02T00:00:00.000"_s)));
        ManualClock clock;
        FavoriteProvider favorites(FavoriteDb::instance(), clock);
        QCoro::waitFor(favorites.loadFavorites());
        QVERIFY(QCoro::waitFor(favorites.removeFavoriteById(u"a"_s)));
        // The provider has read the box again after the delete, so the list is right without
        // another load.
        QCOMPARE(idsOf(favorites.favorites()), QStringList{u"b"_s});
        // A missing entry is no failure.
        QVERIFY(QCoro::waitFor(favorites.removeFavoriteById(u"gone"_s)));
    }

    // Clearing deletes only the favorites; settings, notices and QR history stay as they were.
    void clearAllKeepsEveryOtherKey()
    {
        // Values under keys that are not favorites, a bare true among them. The last key lacks the
        // underscore of the prefix, so matching on the shorter name would delete it.
        const QList<std::pair<QString, Json>> others{
                {u"user-info"_s, json::str(u"{\"id\":1}"_s)},
                {u"read-notice-ids"_s, json::str(u"[\"n1\"]"_s)},
                {u"qr-code-history"_s, json::str(u"[]"_s)},
                {u"auto-launch-enabled"_s, Json(true)},
                {u"favorite_translations"_s, json::str(u"no underscore, not a favorite"_s)}};
        for (const auto &[key, value] : others)
            store(key, value);
        for (const QString &id : {u"a"_s, u"b"_s, u"c"_s})
            store(FavoriteDb::keyOf(id),
                  json::str(storedFavorite(id, u"2025-01-01T00:00:00.000"_s)));
        // Has the prefix but cannot be read. It is missing from the three loaded entries, yet must
        // be cleared too: clearing goes by key and not by what the list holds.
        store(u"favorite_translations_broken"_s, json::str(u"{"_s));

        ManualClock clock;
        FavoriteProvider favorites(FavoriteDb::instance(), clock);
        QCoro::waitFor(favorites.loadFavorites());
        QCOMPARE(favorites.favorites().size(), 3);
        // Created after the load, so the two notices of that load are not in the count. Clearing
        // itself notifies once.
        QSignalSpy changes(&favorites, &FavoriteProvider::changed);
        QVERIFY(QCoro::waitFor(favorites.clearAllFavorites()));
        QCOMPARE(changes.size(), 1);
        QVERIFY(favorites.favorites().isEmpty());

        const Result<QStringList> keys = FavoriteDb::instance().keys();
        QVERIFY(keys);
        QStringList expected;
        for (const auto &[key, value] : others) {
            expected.append(key);
            const Result<std::optional<Json>> stored = FavoriteDb::instance().get(key);
            QVERIFY(stored && *stored);
            // The dumped texts are compared, so a value must be the same to the letter and not
            // merely present.
            QCOMPARE(json::dump(**stored), json::dump(value));
        }
        QStringList remaining = *keys;
        // Both lists are sorted because the test relies on which keys remain, not on the order in
        // which the box names them.
        remaining.sort();
        expected.sort();
        QCOMPARE(remaining, expected);
    }

    // A store failure ends in the printed line and a false result; the list stays as it was.
    void storeFailureIsReported_data()
    {
        // Chooses between clearing and removing one entry, since both have to fail in the same way
        // and differ only in the printed line.
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("printed");
        QTest::newRow("remove") << false << u"删除收藏失败: "_s;
        QTest::newRow("clear") << true << u"清空收藏失败: "_s;
    }
    void storeFailureIsReported()
    {
        QFETCH(bool, clear);
        QFETCH(QString, printed);
        store(u"favorite_translations_a"_s,
              json::str(storedFavorite(u"a"_s, u"2025-01-01T00:00:00.000"_s)));
        ManualClock clock;
        FavoriteProvider favorites(FavoriteDb::instance(), clock);
        QCoro::waitFor(favorites.loadFavorites());

        // Set after the load, which thus still had its full time.
        intervals::setScale(0.01); // the 3-second limit becomes 30 ms
        // Holds the box's writer, so the delete behind it runs out of time. The writer may start
        // it only after the test has moved on: it owns its share of the semaphore.
        const auto release = std::make_shared<QSemaphore>();
        // Blocks the writer inside its change until the semaphore is released. The 1 it then
        // stores is what the end of the test waits for.
        KeyValueBox::Change blocking = [release](std::optional<Json>) {
            release->acquire();
            return Result<std::optional<Json>>(std::optional<Json>(Json(1)));
        };
        // Releases the semaphore if a check below fails and returns early. Without it the writer
        // would wait for good.
        QSemaphoreReleaser unblock(*release);
        // Started but not waited for: waiting here would never end, as the release comes only
        // further down.
        QCoro::Task<Result<void>> held = FavoriteDb::instance().update(u"held"_s, blocking);

        // Watches from after the load, so a single notice would mean that the failed call had
        // touched the list.
        QSignalSpy changes(&favorites, &FavoriteProvider::changed);
        MessageCapture capture;
        const bool done = clear ? QCoro::waitFor(favorites.clearAllFavorites())
                                : QCoro::waitFor(favorites.removeFavoriteById(u"a"_s));
        QVERIFY(!done);
        const QStringList lines = capture.startingWith(printed);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(u"Timeout"_s), qPrintable(lines.first()));
        QCOMPARE(changes.size(), 0);
        QCOMPARE(idsOf(favorites.favorites()), QStringList{u"a"_s});
        // Cancelled before the release by hand, so the semaphore is released once and not a second
        // time at the end of the scope.
        unblock.cancel();
        // Has to come before the wait for the held write, which cannot finish while the writer is
        // blocked.
        release->release();
        (void)QCoro::waitFor(std::move(held));
        // The held write and the late delete land before the next test closes the box.
        const auto landed = [] {
            const Result<std::optional<Json>> value = FavoriteDb::instance().get(u"held"_s);
            return value && value->has_value();
        };
        // Polls while events keep running, because the write may land a little after its task has
        // ended.
        QTRY_VERIFY(landed());
    }

    // Before the box is bound, writes do nothing and reads give an empty list.
    void unboundStoreDoesNothing()
    {
        // Made directly and never given a box, unlike the shared instance that init has bound.
        FavoriteDb unbound;
        FavoriteTranslation favorite;
        favorite.id = u"a"_s;
        favorite.createdAt = kMarch1;
        // A write without a box reports success, so callers need not treat that state as a
        // failure.
        QVERIFY(QCoro::waitFor(unbound.saveFavorite(favorite)));
        QVERIFY(QCoro::waitFor(unbound.deleteFavorite(u"a"_s)));
        QVERIFY(QCoro::waitFor(unbound.clearAllFavorites()));
        const Result<QList<FavoriteTranslation>> all = QCoro::waitFor(unbound.getAllFavorites());
        QVERIFY(all && all->isEmpty());
        // The shared instance has a box and must not hold the entry: the unbound one did not pass
        // its write on.
        QVERIFY(!FavoriteDb::instance().get(u"favorite_translations_a"_s).value());
    }
};

TAVOLUNE_TEST(TestFavorites)

#include "tst_history_favorites.moc"
