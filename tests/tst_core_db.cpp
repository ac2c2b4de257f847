/*
 * Runs the settings database, the SQLite file wrapper and the preference store against real files,
 * and compares what they keep with exact JSON text, printed messages and file modes. Helpers above
 * the test class write values in their stored form, hold the box's writer busy, and turn getter
 * results into text so that table rows can name a getter and its expected answer. Each test starts
 * on a box opened by init(), while cleanup() puts back the time scale and the secret store, which
 * outlive a single test. Savers and getters report trouble by printing a line, so a message
 * capture opened before the call is how a test tells success from failure.
 */
#include "core/app_paths.h"
#include "core/clock.h"
#include "db/db.h"
#include "db/preference_store.h"
#include "db/setting_db.h"
#include "db/setting_db_records.h"
#include "db/sqlite_file.h"
#include "support/fake_secret_store.h"
#include "support/fresh_box.h"
#include "support/message_capture.h"
#include "support/test_registry.h"

#include <QFile>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

#include <functional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

template <typename T>
QString render(const std::optional<T> &value);

// The overload is picked by the type the getter returns. Booleans print as words and integers as
// digits, so a stored 1 cannot pass for true in an expected text.
QString renderValue(bool value)
{
    return value ? u"true"_s : u"false"_s;
}
QString renderValue(int value)
{
    return QString::number(value);
}
QString renderValue(const Json &value)
{
    return json::dump(value);
}
// The records go into one JSON array in list order, so a comparison also catches records that come
// back reordered.
QString renderValue(const QList<Json> &records)
{
    Json list = Json::array();
    for (const Json &record : records)
        list.push_back(record);
    return json::dump(list);
}
// The id, marked when credentials came back.
QString renderValue(const Engine &engine)
{
    return engine.apiKey ? engine.id + u" with a key"_s : engine.id;
}
QString renderValue(const QList<HotkeySetting> &settings)
{
    Json list = Json::array();
    for (const HotkeySetting &setting : settings)
        list.push_back(setting.toJson());
    return json::dump(list);
}
// QMap iterates by ascending key, so the text does not depend on insertion order: entries b then a
// still print as {"a":...,"b":...}. Expected texts must therefore list their ids sorted.
template <typename T>
QString renderValue(const QMap<QString, T> &map)
{
    Json object = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The branch is chosen at compile time, so each map type needs only its own conversion:
        // placements through toJson(), strings through json::str(), and other types by direct
        // assignment.
        if constexpr (std::is_same_v<T, WindowManagerPostion>)
            object[it.key().toStdString()] = it.value().toJson();
        else if constexpr (std::is_same_v<T, QString>)
            object[it.key().toStdString()] = json::str(it.value());
        else
            object[it.key().toStdString()] = it.value();
    }
    return json::dump(object);
}
// An absent result gets its own word, so it cannot be confused with false, 0 or an empty map.
template <typename T>
QString render(const std::optional<T> &value)
{
    return value ? renderValue(*value) : u"none"_s;
}

// Each getter's result as text ("none" for an absent result).
QString readBack(SettingDb &db, const QString &getter)
{
    // Building the table runs no getter; only the chosen entry is called, and waitFor() blocks
    // until its task is done. A name that is not in the table yields an empty std::function, and
    // calling that throws, so a new row in a test needs an entry here first.
    const QHash<QString, std::function<QString()>> getters{
            {u"engineStates"_s,
             [&] {
                 return render(QCoro::waitFor(db.getEngineStates()));
             }},
            {u"engineCollapsed"_s,
             [&] {
                 return render(QCoro::waitFor(db.getEngineCollapsedStates()));
             }},
            {u"polishStates"_s,
             [&] {
                 return render(QCoro::waitFor(db.getPolishEngineStates()));
             }},
            {u"polishCollapsed"_s,
             [&] {
                 return render(QCoro::waitFor(db.getPolishEngineCollapsedStates()));
             }},
            {u"polishMode"_s,
             [&] {
                 return render(QCoro::waitFor(db.getLastPolishMode()));
             }},
            {u"learning"_s,
             [&] {
                 return render(QCoro::waitFor(db.getLearningModeSettings()));
             }},
            {u"welcome"_s,
             [&] {
                 return render(QCoro::waitFor(db.getWelcomePageSettings()));
             }},
            {u"autoLaunch"_s,
             [&] {
                 return render(QCoro::waitFor(db.getAutoLaunchEnabled()));
             }},
            {u"features"_s,
             [&] {
                 return render(QCoro::waitFor(db.getFeatureRecords()));
             }},
            {u"accessibility"_s,
             [&] {
                 // This getter gives a plain bool, with no absent state, so a missing mark and a
                 // failed read both come out as "false".
                 return renderValue(
                         QCoro::waitFor(db.getPermissionFirstPrompt(u"accessibility"_s)));
             }},
            {u"screenRecording"_s,
             [&] {
                 return renderValue(
                         QCoro::waitFor(db.getPermissionFirstPrompt(u"screenRecording"_s)));
             }},
            {u"placements"_s,
             [&] {
                 return render(QCoro::waitFor(db.getPageWindowOptions()));
             }},
            {u"imageEngine"_s,
             [&] {
                 return render(QCoro::waitFor(db.getSelectedImageRecognitionEngine()));
             }},
            {u"hotkeys"_s,
             [&] {
                 return render(QCoro::waitFor(db::getHotKeySetting(db)));
             }},
            {u"quickSearch"_s,
             [&] {
                 // Here too a value always comes back, so only its name is compared; the name
                 // tells a saved engine from the preset used when the read fails.
                 return QCoro::waitFor(db::getQuickSearchEngine(db)).name;
             }},
    };
    return getters.value(getter)();
}

// The JSON text of a value, stored as a text: how maps and lists are kept in the box.
QByteArray asText(const char *jsonText)
{
    // Wrapping the text in a JSON string before dumping adds the outer layer: {"a":true} becomes
    // "{\"a\":true}". The inner text is not parsed here, so broken JSON can be stored on purpose.
    return json::dumpUtf8(Json(std::string(jsonText)));
}

// A list of records as the box keeps it: the JSON text of a list of JSON texts.
QByteArray recordsText(std::initializer_list<const char *> records)
{
    // Records are encoded twice: {"key":0} first becomes a string element of the list, then the
    // whole list becomes a string itself. A reader has to undo the layers in the opposite order.
    Json list = Json::array();
    for (const char *record : records)
        list.push_back(std::string(record));
    return asText(json::dumpUtf8(list).constData());
}

// How a stored JSON text looks in the box.
QString storedForm(const char *jsonText)
{
    return QString::fromUtf8(asText(jsonText));
}

// Writes below the typed savers, so a test can plant values that no saver would produce. The
// argument must be valid JSON at the outer level. A failed check returns from this helper only,
// and the calling test carries on with the failure recorded.
void putRaw(SettingDb &db, const QString &key, const QByteArray &storedJson)
{
    const std::optional<Json> value = json::parse(storedJson);
    QVERIFY2(value, storedJson.constData());
    QVERIFY(QCoro::waitFor(db.put(key, *value)));
}

// Reads below the typed getters, so it shows the stored layers as they are. A missing key and a
// failed read both give an empty string, which differs from any stored JSON text. It calls get()
// directly instead of waiting on a task.
QString storedText(SettingDb &db, const QString &key)
{
    const Result<std::optional<Json>> stored = db.get(key);
    return stored && *stored ? json::dump(**stored) : QString();
}
template <typename T, typename Codec>
QString storedText(SettingDb &db, SettingKey<T, Codec> key)
{
    return storedText(db, key.name.toString());
}

// The JSON of window options with nothing set: unset fields are written as null, in this order.
// Comparisons are on text, so the order matters as much as the names.
const QString kNullOptions =
        uR"({"size":null,"minimumSize":null,"maximumSize":null,"center":null,"title":null,)"
        uR"("titleBarStyle":null,"windowButtonVisibility":null,"skipTaskbar":null,)"
        uR"("alwaysOnTop":null,"backgroundColor":null})"_s;

// Holds the box's writer (writing "held" = 1) until the test lets it go, or the test ends; what
// is written or read behind it waits.
struct HeldWriter
{
    // The update starts while the object is being built and its callback waits on the gate, so the
    // writer is taken from here on. The callback has to run off the test's thread, since that
    // thread is the one that later opens the gate.
    explicit HeldWriter(SettingDb &db)
        : held(db.update(u"held"_s, [this](std::optional<Json>) {
            gate.acquire();
            // The previous value is ignored, so the key ends as 1 whatever it held before.
            return Result<std::optional<Json>>(std::optional<Json>(Json(1)));
        }))
    {}
    ~HeldWriter()
    {
        if (!released)
            gate.release(); // a failed check returns early: the writer must not hang
    }
    // The flag keeps the destructor from releasing the gate a second time.
    void release()
    {
        released = true;
        gate.release();
    }

    // Starts with no permits, so the first acquire() blocks. Members are initialised in
    // declaration order, and the callback of held uses the gate: moving held above this line would
    // let the update start before the gate exists.
    QSemaphore gate;
    bool released = false;
    // Tests move this task out to see how the blocked write itself ended; moving it does not open
    // the gate.
    QCoro::Task<Result<void>> held;
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each row of its table; a slot
// ending in _data fills the table of the slot it is named after. As the class uses Q_OBJECT inside
// a .cpp file, the generated moc file has to be included at the end.
class TestDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(openFreshBox()); }
    void cleanup()
    {
        // cleanup() also runs after a failed test. Without this reset, a scale of 0.01 set by one
        // test would leave the next ones with limits of 30 ms instead of 3 seconds.
        intervals::setScale(1.0);
        SettingDb::instance().setSecretStore(nullptr);
    }

    // An empty box is a normal state: the getters answer "none", or false for the permission
    // marks, and must not print a failure line.
    void freshBoxGivesAbsentResults()
    {
        MessageCapture capture;
        SettingDb &db = settingDb();
        for (const QString &getter :
             {u"engineStates"_s, u"engineCollapsed"_s, u"polishStates"_s, u"polishCollapsed"_s,
              u"polishMode"_s, u"learning"_s, u"welcome"_s, u"autoLaunch"_s, u"features"_s,
              u"placements"_s})
            QCOMPARE(readBack(db, getter), u"none"_s);
        QCOMPARE(readBack(db, u"accessibility"_s), u"false"_s);
        QCOMPARE(readBack(db, u"screenRecording"_s), u"false"_s);
        QVERIFY(capture.lines().isEmpty());
    }

    // The rows separate two kinds of bad value. A plain boolean or integer of the wrong type reads
    // as absent without a message, while a text-encoded map or list that cannot be decoded reads
    // as absent and prints one line.
    void storedValuesReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored"); // the box value, as JSON
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("failure"); // the printed line's start, empty for none

        // Booleans and integers are stored bare, without the extra text layer, so these rows do
        // not use asText().
        QTest::newRow("auto-launch boolean") << u"auto-launch-enabled"_s << QByteArray("false")
                                             << u"autoLaunch"_s << u"false"_s << QString();
        QTest::newRow("auto-launch stored as text")
                << u"auto-launch-enabled"_s << QByteArray("\"true\"") << u"autoLaunch"_s
                << u"none"_s << QString();
        QTest::newRow("polish mode") << u"last-polish-mode"_s << QByteArray("2") << u"polishMode"_s
                                     << u"2"_s << QString();
        // A fraction is refused as a whole; 2.5 must not be cut down to 2.
        QTest::newRow("polish mode not an integer") << u"last-polish-mode"_s << QByteArray("2.5")
                                                    << u"polishMode"_s << u"none"_s << QString();
        // Stored with b first and read back with a first, because the result is a sorted map.
        QTest::newRow("engine states")
                << u"kEngineStatesKey"_s << asText(R"({"b":false,"a":true})") << u"engineStates"_s
                << uR"({"a":true,"b":false})"_s << QString();
        // One bad entry fails the whole map; the valid "a" is not returned alone.
        QTest::newRow("engine states with a non-boolean")
                << u"kEngineStatesKey"_s << asText(R"({"a":true,"b":"yes"})") << u"engineStates"_s
                << u"none"_s << u"获取引擎状态失败: "_s;
        // The object itself is well formed, but it is stored directly where a text holding JSON is
        // required.
        QTest::newRow("engine states not a text")
                << u"kEngineStatesKey"_s << QByteArray(R"({"a":true})") << u"engineStates"_s
                << u"none"_s << u"获取引擎状态失败: "_s;
        // Modes are strings even when they look like numbers: "2" is accepted here, and the next
        // row shows the number 2 being refused.
        QTest::newRow("display modes") << u"kEngineCollapsedKey"_s << asText(R"({"e1":"2"})")
                                       << u"engineCollapsed"_s << uR"({"e1":"2"})"_s << QString();
        QTest::newRow("display mode as a number")
                << u"kEngineCollapsedKey"_s << asText(R"({"e1":2})") << u"engineCollapsed"_s
                << u"none"_s << u"获取默认折叠引擎状态失败: "_s;
        QTest::newRow("polish states with a non-boolean")
                << u"kPolishEngineStatesKey"_s << asText(R"({"e1":1})") << u"polishStates"_s
                << u"none"_s << u"获取润色引擎状态失败: "_s;
        QTest::newRow("polish display modes not an object")
                << u"kPolishEngineCollapsedKey"_s << asText(R"(["1"])") << u"polishCollapsed"_s
                << u"none"_s << u"获取润色默认折叠引擎状态失败: "_s;
        QTest::newRow("learning mode")
                << u"learning-mode-settings"_s
                << asText(R"({"enabled":true,"switchEnabled":false})") << u"learning"_s
                << uR"({"enabled":true,"switchEnabled":false})"_s << QString();
        // The outer layer is a valid JSON string, so putRaw() accepts it; the error appears only
        // when the getter parses the text inside.
        QTest::newRow("learning mode cut off")
                << u"learning-mode-settings"_s << asText("{\"enab") << u"learning"_s << u"none"_s
                << u"获取学习模式设置失败: "_s;
        QTest::newRow("welcome page")
                << u"welcome-page-settings"_s << asText(R"({"dontShowWelcomePage":true})")
                << u"welcome"_s << uR"({"dontShowWelcomePage":true})"_s << QString();
        // Key 3 stays ahead of key 0, so the list is not sorted, and further fields such as "name"
        // are carried through.
        QTest::newRow("feature records keep their order")
                << u"feature-list"_s << recordsText({R"({"key":3,"name":"b"})", R"({"key":0})"})
                << u"features"_s << uR"([{"key":3,"name":"b"},{"key":0}])"_s << QString();
        // Key 15 is refused and takes the valid record with key 0 down with it. The round-trip
        // test stores 14, so the two together pin the upper edge.
        QTest::newRow("feature key 15")
                << u"feature-list"_s << recordsText({R"({"key":0})", R"({"key":15})"})
                << u"features"_s << u"none"_s << u"获取功能列表失败: "_s;
        // The list has its text layer, but the record inside is an object instead of a text of its
        // own.
        QTest::newRow("feature record not a text")
                << u"feature-list"_s << asText(R"([{"key":0}])") << u"features"_s << u"none"_s
                << u"获取功能列表失败: "_s;
        // The map exists but has no entry for the permission asked about, which counts as not yet
        // marked and is no failure.
        QTest::newRow("one permission marked")
                << u"permission-first-prompt"_s << asText(R"({"screenRecording":true})")
                << u"accessibility"_s << u"false"_s << QString();
        QTest::newRow("permission marks not JSON")
                << u"permission-first-prompt"_s << asText("x") << u"screenRecording"_s << u"false"_s
                << u"获取权限首次弹窗标记失败: "_s;
        // A missing position becomes 0,0 and missing options become null. The integers 800 and 600
        // come back as 800.0 and 600.0 because sizes are kept as floating point. The replacement
        // works on a copy of kNullOptions, and its pattern starts with the quote, so it matches
        // "size" but neither "minimumSize" nor "maximumSize".
        QTest::newRow("placement without position")
                << u"page-window-options"_s
                << asText(R"({"translate":{"windowOptions":{"size":{"width":800,"height":600}}}})")
                << u"placements"_s
                << uR"({"translate":{"windowOptions":)"_s
                        + QString(kNullOptions)
                                  .replace(uR"("size":null)"_s,
                                           uR"("size":{"width":800.0,"height":600.0})"_s)
                        + uR"(,"position":{"dx":0.0,"dy":0.0}}})"_s
                << QString();
        // Coordinates are filled in one by one: dx keeps its 5.5 while the missing dy becomes 0.0.
        QTest::newRow("placement without window options")
                << u"page-window-options"_s << asText(R"({"home":{"position":{"dx":5.5}}})")
                << u"placements"_s
                << uR"({"home":{"windowOptions":)"_s + kNullOptions
                        + uR"(,"position":{"dx":5.5,"dy":0.0}}})"_s
                << QString();
        // Page "a" is valid, yet the wrong type in "b" makes the whole result absent, so callers
        // do not get a partial set of placements.
        QTest::newRow("placement with a wrong type")
                << u"page-window-options"_s
                << asText(R"({"a":{"position":{"dx":1.0,"dy":1.0}},"b":{"windowOptions":{"center":"yes"}}})")
                << u"placements"_s << u"none"_s << u"获取页面窗口配置失败: "_s;
    }
    void storedValuesReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QString, getter);
        QFETCH(QString, expected);
        QFETCH(QString, failure);
        SettingDb &db = settingDb();
        putRaw(db, key, stored);
        // Taken before the getter runs, to show below that reading does not repair, rewrite or
        // delete a value it cannot decode.
        const QString before = storedText(db, key);

        MessageCapture capture;
        QCOMPARE(readBack(db, getter), expected);
        // A good read has to be silent. A bad one prints exactly one line with the expected start,
        // so a failure reported twice is caught as well.
        if (failure.isEmpty())
            QVERIFY2(capture.lines().isEmpty(), qPrintable(capture.lines().join(u'\n')));
        else
            QCOMPARE(capture.startingWith(failure).size(), 1);
        // A read, failed or not, leaves the stored value alone.
        QCOMPARE(storedText(db, key), before);
    }

    void saversRoundTrip()
    {
        SettingDb &db = settingDb();
        // The savers' results are not looked at, so the empty capture after the last call is what
        // shows that these writes went through.
        MessageCapture capture;
        // The ids are given as e2, e1 on purpose; the stored text checked below lists e1 first.
        QCoro::waitFor(db.saveEngineStates({{u"e2"_s, false}, {u"e1"_s, true}}));
        QCoro::waitFor(db.saveEngineCollapsedStates({{u"e1"_s, u"3"_s}}));
        QCoro::waitFor(db.savePolishEngineStates({{u"p"_s, true}}));
        QCoro::waitFor(db.savePolishEngineCollapsedStates({{u"p"_s, u"1"_s}}));
        QCoro::waitFor(db.saveLastPolishMode(3));
        QCoro::waitFor(db.saveAutoLaunchEnabled(false));
        QCoro::waitFor(
                db.saveLearningModeSettings(Json{{"enabled", false}, {"switchEnabled", true}}));
        QCoro::waitFor(db.saveWelcomePageSettings(Json{{"dontShowWelcomePage", true}}));
        QCoro::waitFor(db.saveFeatureRecords({Json{{"key", 14}}, Json{{"key", 2}}}));
        QVERIFY(capture.lines().isEmpty());

        // Checks the stored form itself. Reading back through the getters alone would still pass
        // if a saver and its getter changed format together, and values already on disk would then
        // become unreadable.
        QCOMPARE(storedText(db, setting_keys::kEngineStates),
                 storedForm(R"({"e1":true,"e2":false})"));
        QCOMPARE(storedText(db, setting_keys::kLastPolishMode), u"3"_s);
        QCOMPARE(storedText(db, setting_keys::kAutoLaunchEnabled), u"false"_s);
        QCOMPARE(storedText(db, setting_keys::kFeatureList),
                 QString::fromUtf8(recordsText({R"({"key":14})", R"({"key":2})"})));

        QCOMPARE(readBack(db, u"engineStates"_s), uR"({"e1":true,"e2":false})"_s);
        QCOMPARE(readBack(db, u"engineCollapsed"_s), uR"({"e1":"3"})"_s);
        QCOMPARE(readBack(db, u"polishStates"_s), uR"({"p":true})"_s);
        QCOMPARE(readBack(db, u"polishCollapsed"_s), uR"({"p":"1"})"_s);
        QCOMPARE(readBack(db, u"polishMode"_s), u"3"_s);
        QCOMPARE(readBack(db, u"autoLaunch"_s), u"false"_s);
        QCOMPARE(readBack(db, u"learning"_s), uR"({"enabled":false,"switchEnabled":true})"_s);
        QCOMPARE(readBack(db, u"welcome"_s), uR"({"dontShowWelcomePage":true})"_s);
        QCOMPARE(readBack(db, u"features"_s), uR"([{"key":14},{"key":2}])"_s);

        // The box is on disk: closing and opening it again keeps every value.
        BaseDb::closeBoxForTesting();
        QCOMPARE(readBack(db, u"polishMode"_s), u"none"_s); // unbound reads nothing
        QCoro::waitFor(db.saveLastPolishMode(1)); // and writes nothing
        // Opens the same box again, and the db reference from before the close works with it
        // without being fetched anew.
        QVERIFY(QCoro::waitFor(Db::instance().init()));
        // Still 3 and not 1: the save made while the box was closed was dropped, not kept for
        // later.
        QCOMPARE(readBack(db, u"polishMode"_s), u"3"_s);
        QCOMPARE(readBack(db, u"engineStates"_s), uR"({"e1":true,"e2":false})"_s);
    }

    // Saves two placements with different fields set, checks the exact stored text, then checks
    // that reading gives equal objects.
    void placementStoredForm()
    {
        SettingDb &db = settingDb();
        WindowManagerPostion translate;
        translate.windowOptions.size = QSizeF(800, 600);
        translate.windowOptions.minimumSize = QSizeF(400, 300);
        translate.windowOptions.maximumSize = QSizeF(2000, 2000);
        translate.position = QPointF(10, -20.5);
        WindowManagerPostion coloured;
        // A third has no exact decimal form, so it shows whether the number is written with enough
        // digits to read back as the same double. An alpha of 0.0 shows that a zero is written and
        // not treated as unset.
        coloured.windowOptions.backgroundColor = WindowOptions::Color{0.1, 0.25, 1.0 / 3.0, 0.0};
        coloured.windowOptions.titleBarStyle = WindowOptions::TitleBarStyle::hidden;
        coloured.windowOptions.title = u"标题"_s;
        QCoro::waitFor(
                db.savePageWindowOptions({{u"translate"_s, translate}, {u"qr"_s, coloured}}));

        // There are two layers to undo: the first parse gives a JSON string, and the second, on
        // that string's content, gives the map of pages.
        const std::optional<Json> stored =
                json::parse(storedText(db, setting_keys::kPageWindowOptions));
        QVERIFY(stored && stored->is_string());
        const Json text = *json::parse(json::toQString(*stored));
        // The whole text is compared, which pins the field order, the ".0" on whole numbers and
        // the nulls for unset options.
        QCOMPARE(
                json::dump(text["translate"]),
                uR"({"windowOptions":{"size":{"width":800.0,"height":600.0},)"
                uR"("minimumSize":{"width":400.0,"height":300.0},)"
                uR"("maximumSize":{"width":2000.0,"height":2000.0},"center":null,"title":null,)"
                uR"("titleBarStyle":null,"windowButtonVisibility":null,"skipTaskbar":null,)"
                uR"("alwaysOnTop":null,"backgroundColor":null},"position":{"dx":10.0,"dy":-20.5}})"_s);
        QCOMPARE(json::dump(text["qr"]["windowOptions"]["backgroundColor"]),
                 uR"({"r":0.1,"g":0.25,"b":0.3333333333333333,"a":0.0})"_s);

        // Equality on the objects covers what the text checks above leave out, such as the title
        // and the title bar style of "qr".
        const auto back = QCoro::waitFor(db.getPageWindowOptions());
        QVERIFY(back);
        QCOMPARE(back->size(), 2);
        QVERIFY(back->value(u"translate"_s) == translate);
        QVERIFY(back->value(u"qr"_s) == coloured);
    }

    // Both marks live in one map under one key, so each save reads the map, adds its mark and
    // writes it back. If both read before either wrote, the later write would erase the earlier
    // mark; the reading and writing must therefore be one step per save.
    void overlappingPermissionMarksBothStay()
    {
        SettingDb &db = settingDb();
        MessageCapture capture;
        // Both start before either has finished.
        QCoro::Task<> first = db.savePermissionFirstPrompt(u"accessibility"_s);
        QCoro::Task<> second = db.savePermissionFirstPrompt(u"screenRecording"_s);
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QVERIFY(capture.lines().isEmpty());
        QCOMPARE(readBack(db, u"accessibility"_s), u"true"_s);
        QCOMPARE(readBack(db, u"screenRecording"_s), u"true"_s);
        QCOMPARE(storedText(db, setting_keys::kPermissionFirstPrompt),
                 storedForm(R"({"accessibility":true,"screenRecording":true})"));
    }

    // Splits the keys into those a reset removes and those it must keep. Two names in the second
    // list are near misses: "kEngineStatesKey2" shows that names are matched whole, and
    // "fab-positio" that the prefix must be complete. The bare "fab-position_" does go, so the
    // prefix needs nothing after it.
    void resetKeepsTheUsersData()
    {
        SettingDb &db = settingDb();
        const QStringList settings{
                u"hotkey-setting"_s,         u"menu-bar-items"_s,
                u"feature-list"_s,           u"page-window-options"_s,
                u"kEngineStatesKey"_s,       u"kPolishEngineStatesKey"_s,
                u"kEngineCollapsedKey"_s,    u"kPolishEngineCollapsedKey"_s,
                u"kPolishEnabledKey"_s,      u"learning-mode-settings"_s,
                u"auto-launch-enabled"_s,    u"kSelectedImageRecognitionEngineKey"_s,
                u"welcome-page-settings"_s,  u"last-polish-mode"_s,
                u"quick-search-engine"_s,    u"permission-first-prompt"_s,
                u"fab-position_translate"_s, u"fab-position_"_s};
        const QStringList data{
                u"user-info"_s,       u"favorite_translations_1"_s, u"favorite_translations_2"_s,
                u"read-notice-ids"_s, u"qr-code-history"_s,         u"qr-code-style"_s,
                u"fab-positio"_s,     u"kEngineStatesKey2"_s};
        // Only the keys matter to a reset, so the same small value serves for each of them.
        for (const QString &key : settings + data)
            putRaw(db, key, asText("{}"));

        MessageCapture capture;
        QVERIFY(QCoro::waitFor(db.resetAllSettingsPreservingData()));
        QVERIFY(capture.lines().isEmpty());
        const Result<QStringList> left = db.keys();
        QVERIFY(left);
        QStringList expected = data;
        // The lists are compared position by position and keys() answers in sorted order. These
        // keys are plain ASCII, so sorting them as strings gives the same order as sorting their
        // bytes.
        expected.sort();
        QCOMPARE(*left, expected);
    }

    void tokenGoesToTheSecureStore()
    {
        auto store = std::make_shared<FakeSecretStore>();
        // A separate object with its own fake store, so the shared instance's secret store is left
        // alone. The box is empty at this point, so any key found after saveToken() would have
        // come from the token.
        SettingDb db(store);
        QVERIFY(QCoro::waitFor(db.init()));
        MessageCapture capture;
        QCoro::waitFor(db.saveToken(u"tok-3f9a"_s));
        QCOMPARE(store->items().value(u"token"_s), u"tok-3f9a"_s);
        const Result<QStringList> keys = db.keys();
        QVERIFY(keys && keys->isEmpty()); // nothing of it in the box

        QCoro::waitFor(db.clearToken());
        QVERIFY(!store->items().contains(u"token"_s));
        QVERIFY(capture.lines().isEmpty());
    }

    // Crosses the two operations with the two ways a store can go wrong. A store that answers with
    // an error has its own text in the message, while one that hangs is reported as a timeout.
    void failingSecureStore_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("message");
        const int fail = int(FakeSecretStore::Mode::Fail);
        const int hang = int(FakeSecretStore::Mode::Hang);
        QTest::newRow("save fails") << fail << true << u"保存token失败: store failed"_s;
        QTest::newRow("clear fails") << fail << false << u"清除token失败: store failed"_s;
        QTest::newRow("save hangs") << hang << true << u"保存token失败: TimeoutException"_s;
        QTest::newRow("clear hangs") << hang << false << u"清除token失败: TimeoutException"_s;
    }
    void failingSecureStore()
    {
        QFETCH(int, mode);
        QFETCH(bool, save);
        QFETCH(QString, message);
        intervals::setScale(0.01); // the 3-second limit becomes 30 ms
        auto store = std::make_shared<FakeSecretStore>();
        store->setMode(FakeSecretStore::Mode(mode));
        SettingDb db(store);
        MessageCapture capture;
        // A hanging store never answers: returning at all means the limit ended the wait.
        QCoro::waitFor(save ? db.saveToken(u"tok-3f9a"_s) : db.clearToken());
        // One call only: neither an error nor a timeout leads to another attempt.
        QCOMPARE(store->calls(), 1);
        const QStringList lines = capture.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(message), qPrintable(lines.first()));
        // The printed line may name the error but must not contain the token itself.
        QVERIFY(!lines.first().contains(u"tok-3f9a"_s));
    }

    // The time limit ends the waiting, not the work: both callers are told of a timeout, yet both
    // values reach the box once the writer is free.
    void slowWriteHitsTheTimeLimit()
    {
        intervals::setScale(0.01); // the 3-second limit becomes 30 ms
        SettingDb &db = settingDb();
        // The saver queues behind the held writer.
        HeldWriter writer(db);
        MessageCapture capture;
        QCoro::waitFor(db.saveAutoLaunchEnabled(false));
        const QStringList failures = capture.startingWith(u"保存开机自启动设置失败: "_s);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(u"Timeout"_s), qPrintable(failures.first()));
        // The blocked write is under the same limit, so it ends with a timeout although its
        // callback is still waiting at the gate. The task is moved because a QCoro task cannot be
        // copied.
        const Result<void> heldResult = QCoro::waitFor(std::move(writer.held));
        QVERIFY(!heldResult);
        QCOMPARE(heldResult.error().kind, ErrorKind::Timeout);

        // Late writes still land afterwards, in call order.
        writer.release();
        // The saver's task finished long ago with a timeout, so nothing is left to await; the
        // macro keeps checking while events are processed until the value appears.
        QTRY_COMPARE(storedText(db, setting_keys::kAutoLaunchEnabled), u"false"_s);
        // Needs no retry: this write was queued first, so once the later one is visible this one
        // has landed.
        QCOMPARE(storedText(db, u"held"_s), u"1"_s);
    }

    // Some getters read as a task, behind the writes queued before them and up to the time
    // limit; the others read the box at once.
    void readsBehindAHeldWriter_data()
    {
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("failure"); // the printed line's start; empty: read at once

        QTest::newRow("auto-launch waits")
                << u"autoLaunch"_s << u"none"_s << u"获取开机自启动设置失败: "_s;
        QTest::newRow("polish mode waits")
                << u"polishMode"_s << u"none"_s << u"获取润色模式失败: "_s;
        QTest::newRow("hotkeys wait") << u"hotkeys"_s << u"none"_s << u"获取热键设置失败: "_s;
        // A quick search engine named "Mine" is stored, but a read that gives up answers with the
        // preset, and the failure line is what tells this from a user's choice.
        QTest::newRow("quick search waits, then the preset")
                << u"quickSearch"_s << u"百度"_s << u"获取快速搜索引擎配置失败: "_s;
        QTest::newRow("engine states at once")
                << u"engineStates"_s << uR"({"e1":true})"_s << QString();
        // The engine is saved with a key, and renderValue() would add " with a key" if it came
        // back, so the bare id shows that the key is left out.
        QTest::newRow("image engine at once, without credentials")
                << u"imageEngine"_s << u"ocr-1"_s << QString();
        QTest::newRow("feature records at once")
                << u"features"_s << uR"([{"key":1}])"_s << QString();
    }
    // The values are saved first, at the normal time scale and with the writer free. Done after
    // the hold, these saves would queue behind it and time out themselves.
    void readsBehindAHeldWriter()
    {
        QFETCH(QString, getter);
        QFETCH(QString, expected);
        QFETCH(QString, failure);
        SettingDb &db = settingDb();
        // Every key holds a value, so an absent result means the read gave up.
        QCoro::waitFor(db.saveAutoLaunchEnabled(false));
        QCoro::waitFor(db.saveLastPolishMode(2));
        QCoro::waitFor(db::saveHotKeySetting(db, {{FeatureKey::polish, u"Q"_s, {}}}));
        QCoro::waitFor(db::saveQuickSearchEngine(
                db, SearchEngineConfig{SearchEngineType::custom, u"Mine"_s, u"u@(q)"_s}));
        QCoro::waitFor(db.saveEngineStates({{u"e1"_s, true}}));
        Engine engine;
        engine.id = u"ocr-1"_s;
        engine.name = u"OCR"_s;
        engine.apiKey = u"secret"_s;
        QCoro::waitFor(db.saveSelectedImageRecognitionEngine(engine));
        QCoro::waitFor(db.saveFeatureRecords({Json{{"key", 1}}}));

        intervals::setScale(0.01); // the 3-second limit becomes 30 ms
        HeldWriter writer(db);
        MessageCapture capture;
        QCOMPARE(readBack(db, getter), expected);
        if (failure.isEmpty()) {
            QVERIFY2(capture.lines().isEmpty(), qPrintable(capture.lines().join(u'\n')));
        } else {
            // The cause has to follow the prefix directly, so a line about some other failure of
            // the same getter does not pass.
            QCOMPARE(capture.lines().size(), 1);
            QVERIFY2(capture.lines().first().startsWith(failure + u"Timeout"_s),
                     qPrintable(capture.lines().first()));
        }

        QVERIFY(!QCoro::waitFor(std::move(writer.held))); // the held write gave up too

        writer.release();
        // Waits until the released write has landed, so that none is still running when the next
        // test opens its box.
        QTRY_COMPARE(storedText(db, u"held"_s), u"1"_s);
    }

    void fullBoxFailsOnlyThatWrite()
    {
        // Replaces the box that init() opened with one limited to 256 KiB, or 262144 bytes.
        QVERIFY(openFreshBox(256 * 1024));
        SettingDb &db = settingDb();
        QCoro::waitFor(db.saveAutoLaunchEnabled(true));
        QCoro::waitFor(db.saveEngineStates({{u"e1"_s, true}}));

        // The map is saved as a single value. Its ids alone, 201 to 204 characters each, come to
        // 406890 bytes, so this one write cannot fit whatever else the box holds.
        QMap<QString, bool> huge;
        const QString padding(200, u'x'); // 2000 ids of ~200 bytes: well past the 256 KiB map
        for (int i = 0; i < 2000; ++i)
            huge.insert(padding + QString::number(i), i % 2 == 0);
        MessageCapture capture;
        QCoro::waitFor(db.saveEngineStates(huge));
        const QStringList failures = capture.startingWith(u"保存引擎状态失败: "_s);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(u"MDB_MAP_FULL"_s), qPrintable(failures.first()));

        // The failed write leaves nothing behind: the old value under the same key is intact, and
        // so is the other key.
        QCOMPARE(readBack(db, u"engineStates"_s), uR"({"e1":true})"_s);
        QCOMPARE(readBack(db, u"autoLaunch"_s), u"true"_s);
        QCoro::waitFor(db.saveLastPolishMode(2)); // the box still takes small writes
        QCOMPARE(readBack(db, u"polishMode"_s), u"2"_s);
    }

    // What the stores keep is the user's alone, like the box: a new file is made so, an older
    // file loses what others could read, and its contents stay as they are.
    void sqliteFilesAreTheUsersAlone()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // With this mask a file created in the usual way gets 0644, so a mode of 0600 can only
        // come from the code under test. The mask belongs to the whole process and has to be put
        // back.
        const mode_t previous = ::umask(022);
        // Gives the permission bits alone, without the file type. A failed stat gives -1, so a
        // missing file cannot match an expected mode.
        const auto modeOf = [](const QString &path) {
            struct stat info = {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0
                    ? int(info.st_mode & 0777)
                    : -1;
        };
        const QString fresh = dir.filePath(u"fresh.db"_s);
        {
            // The block ends the SqliteFile before the file's mode is read and before it is
            // copied.
            SqliteFile file(u"fresh"_s, fresh);
            const Result<void> opened =
                    file.open({u"CREATE TABLE t (x TEXT)"_s, u"PRAGMA user_version = 1"_s});
            QVERIFY(opened);
            QSqlQuery insert(file.database());
            QVERIFY(insert.exec(u"INSERT INTO t VALUES ('copied text')"_s));
        }
        QCOMPARE(modeOf(fresh), 0600);

        // A file of an older version, readable by everyone.
        const QString older = dir.filePath(u"older.db"_s);
        QVERIFY(QFile::copy(fresh, older));
        // QFile::copy() carries the permissions over, so the copy starts as 0600 and has to be
        // opened up by hand to stand for an older file.
        QVERIFY(::chmod(QFile::encodeName(older).constData(), 0644) == 0);
        QFile olderFile(older);
        QVERIFY(olderFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = olderFile.readAll();
        olderFile.close();
        {
            SqliteFile file(u"older"_s, older);
            // Opened with no statements to run, so a change in the bytes compared below would come
            // from the opening itself.
            QVERIFY(file.open({}));
        }
        ::umask(previous);
        QCOMPARE(modeOf(older), 0600);
        QVERIFY(olderFile.open(QIODevice::ReadOnly));
        QCOMPARE(olderFile.readAll(), bytes);
    }

    // The preferences and the box hold the user's too: a new preferences file is made readable by
    // the user alone, and files an older version left readable by everyone are made so on open.
    void preferencesAndBoxAreTheUsersAlone()
    {
        // As above, the mask makes 0644 the usual result. The modes are gathered into variables
        // and compared only after the mask is restored, since a failed comparison leaves the test
        // at once.
        const mode_t previous = ::umask(022);
        const auto modeOf = [](const QString &path) {
            struct stat info = {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0
                    ? int(info.st_mode & 0777)
                    : -1;
        };
        const auto openWide = [](const QString &path) {
            return ::chmod(QFile::encodeName(path).constData(), 0644) == 0;
        };
        const QString preferences = PreferenceStore::filePath();
        // Removes a file left from earlier use, so that the store has to create one and its first
        // mode can be seen.
        QFile::remove(preferences);
        {
            PreferenceStore prefs;
            prefs.setString(PreferenceStore::kDeviceId, u"device"_s);
            QVERIFY(prefs.sync());
        }
        const int freshMode = modeOf(preferences);

        QVERIFY(openWide(preferences));
        // Only constructs a store, without setting anything: opening alone must bring 0644 down to
        // 0600. The mode is read while the store still exists.
        const int olderModeOnOpen = [&] {
            PreferenceStore prefs;
            return modeOf(preferences);
        }();
        {
            // Saving is checked apart from opening, because writing the file out could give it a
            // different mode again.
            PreferenceStore prefs;
            prefs.setString(PreferenceStore::kIgnoredUpdateVersion, u"1.2.3"_s);
            QVERIFY(prefs.sync());
        }
        const int olderModeAfterWrite = modeOf(preferences);

        // A box of an older version: its data file readable by everyone.
        BaseDb::closeBoxForTesting();
        // These are the two files LMDB keeps in its directory. They are opened up only after the
        // box is closed, so that init() below goes through a full opening and has to correct both.
        const QString data = BaseDb::boxDirectory() + u"/data.mdb"_s;
        const QString lock = BaseDb::boxDirectory() + u"/lock.mdb"_s;
        QVERIFY(openWide(data));
        QVERIFY(openWide(lock));
        const bool reopened = bool(QCoro::waitFor(Db::instance().init()));
        ::umask(previous);

        QCOMPARE(freshMode, 0600);
        QCOMPARE(olderModeOnOpen, 0600);
        QCOMPARE(olderModeAfterWrite, 0600);
        // The device id was written before the mode changes and before the second store's write,
        // so neither may have lost it.
        QCOMPARE(PreferenceStore().string(PreferenceStore::kDeviceId),
                 std::optional<QString>(u"device"_s));
        QVERIFY(reopened);
        QCOMPARE(modeOf(data), 0600);
        QCOMPARE(modeOf(lock), 0600);
    }

    // Covers how values keep their type on disk: an empty string differs from a missing one, and
    // text that is not a boolean reads as absent instead of as false.
    void preferenceStoreTypes()
    {
        {
            PreferenceStore prefs;
            prefs.setBoolean(PreferenceStore::kLogToFileEnabled, true);
            prefs.setString(PreferenceStore::kLocaleCountryCode, QString());
            prefs.setString(PreferenceStore::kDeviceId, u"true-ish"_s);
            QVERIFY(prefs.sync());
        }
        QFile file(PreferenceStore::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Looks at the raw file, where a boolean must be the word true, not 1 or a quoted text.
        QVERIFY(file.readAll().contains("log_to_file_enabled=true"));

        PreferenceStore prefs;
        QCOMPARE(prefs.boolean(PreferenceStore::kLogToFileEnabled), std::optional<bool>(true));
        // The null QString saved above comes back as a present, empty value. QString compares null
        // and empty as equal, so the test shows only that the entry exists and has no text.
        QCOMPARE(prefs.string(PreferenceStore::kLocaleCountryCode),
                 std::optional<QString>(QString()));
        QVERIFY(!prefs.boolean(PreferenceStore::kDeviceId));
        QVERIFY(!prefs.string(PreferenceStore::kLocaleLanguageCode));
        prefs.clear();
        // A second store, opened while the first is still alive and without a sync() in between,
        // must already see the cleared state.
        QVERIFY(!PreferenceStore().boolean(PreferenceStore::kLogToFileEnabled));
    }
};
TAVOLUNE_TEST(TestDb)

#include "tst_core_db.moc"
