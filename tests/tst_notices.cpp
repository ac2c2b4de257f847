/*
 * Checks how notices and update answers are read from JSON, and how the notice provider joins
 * fetched notices with the read ids kept in the local store. The model tests hand JSON straight to
 * the parsers and need no service. The provider tests script a fake service and seed the store
 * first, then create the provider, which loads its list at once, and afterwards compare its list,
 * flags, counts and signals with the store. Anything the first load should see must be in place
 * before that creation.
 */
#include "core/json.h"
#include "db/notice_db.h"
#include "models/check_update_response.h"
#include "models/notice.h"
#include "providers/notice_provider.h"
#include "support/fresh_box.h"
#include "support/json_test.h"
#include "support/message_capture.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Reply = FakeService::Reply;

// Qt Test carries column values in QVariant, so a type used with addColumn and QFETCH needs a
// metatype. The macro specialises a Qt template and therefore stands at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(FakeService::Reply)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Builds a notice that parses as it stands, so a row names just the field it bends. Entries of
// extra are written last and replace the defaults: notice("n1", {{"id", 5}}) ends with the number
// 5 as its id and the other three fields unchanged.
Json notice(const char *id, Json extra = Json::object())
{
    Json json{{"id", id},
              {"title", std::string("T ") + id},
              {"content", "body"},
              {"createdAt", 1700000000000}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json[it.key()] = it.value();
    return json;
}

std::optional<Json> storedReadIds()
{
    // Two layers: the Result says whether the read worked, the optional inside it whether the key
    // holds a value. A failed read and an absent key both leave here as nullopt.
    const Result<std::optional<Json>> stored =
            NoticeDb::instance().get(QString(NoticeDb::kReadNoticeIdsKey));
    return stored ? *stored : std::nullopt;
}

} // namespace

class TestNoticeModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot first and then readsNotices() once per row. The rows draw the line
    // between the fields: null is accepted for isImportant and imageUrl but not for title, and a
    // wrong type is refused even in an optional field.
    void readsNotices_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<bool>("readable");
        QTest::newRow("required only") << notice("n1") << true;
        QTest::newRow("important with images")
                << notice("n1", {{"isImportant", true}, {"imageUrl", "https://a/1.png"}}) << true;
        QTest::newRow("null image") << notice("n1", {{"imageUrl", nullptr}}) << true;
        QTest::newRow("null isImportant") << notice("n1", {{"isImportant", nullptr}}) << true;
        QTest::newRow("null title") << notice("n1", {{"title", nullptr}}) << false;
        QTest::newRow("no id") << Json{{"title", "t"}, {"content", "c"}, {"createdAt", 1}} << false;
        QTest::newRow("id as number") << notice("n1", {{"id", 5}}) << false;
        QTest::newRow("createdAt as text") << notice("n1", {{"createdAt", "1"}}) << false;
        QTest::newRow("isImportant as text") << notice("n1", {{"isImportant", "true"}}) << false;
        QTest::newRow("imageUrl as list") << notice("n1", {{"imageUrl", Json::array()}}) << false;
        // The array wraps a notice that is valid by itself, so the refusal comes from the outer
        // type alone.
        QTest::newRow("not an object") << Json::array({notice("n1")}) << false;
    }
    void readsNotices()
    {
        QFETCH(Json, json);
        QFETCH(bool, readable);
        const Result<Notice> read = Notice::fromJson(json);
        QCOMPARE(bool(read), readable);
        if (read) {
            // Parsing leaves a notice unread. The read flag comes from the stored ids, which the
            // provider tests below cover.
            QVERIFY(!read->isRead);
            const auto important = json.find("isImportant");
            // Absent and null must both read as false. In the null row find() succeeds, but null
            // == true is false, so the expected value needs no case of its own.
            QCOMPARE(read->isImportant, important != json.end() && *important == true);
        }
    }

    void splitsImageUrls_data()
    {
        QTest::addColumn<std::optional<QString>>("imageUrl");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("absent") << std::optional<QString>() << QStringList();
        QTest::newRow("empty") << std::optional<QString>(u""_s) << QStringList();
        QTest::newRow("one") << std::optional<QString>(u"https://a/1.png"_s)
                             << QStringList{u"https://a/1.png"_s};
        // The commas cut this into four pieces. After trimming, the second and the fourth are
        // empty and are dropped, which leaves the two addresses in their order and without the
        // blanks around them.
        QTest::newRow("blanks, empty piece, trailing comma")
                << std::optional<QString>(u"  https://a/1.png , ,https://a/2.png ,"_s)
                << QStringList{u"https://a/1.png"_s, u"https://a/2.png"_s};
    }
    void splitsImageUrls()
    {
        QFETCH(std::optional<QString>, imageUrl);
        QFETCH(QStringList, urls);
        Notice notice;
        notice.imageUrl = imageUrl;
        QCOMPARE(notice.imageUrls(), urls);
    }

    // Where readable is false the last two columns are fillers: the test returns before it
    // compares them.
    void readsUpdateAnswers_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<bool>("forced");
        QTest::newRow("full") << Json{{"hasUpdate", true},
                                      {"version", "2.0"},
                                      {"description", "d"},
                                      {"forceUpdate", true},
                                      {"downloadUrl", "https://x"}}
                              << true << true << true;
        QTest::newRow("hasUpdate absent") << Json{{"version", "2.0"}} << true << false << false;
        QTest::newRow("forceUpdate absent")
                << Json{{"hasUpdate", true}, {"version", "2.0"}} << true << true << false;
        QTest::newRow("empty object") << Json::object() << true << false << false;
        QTest::newRow("hasUpdate as text")
                << Json{{"hasUpdate", "true"}} << false << false << false;
        QTest::newRow("version as number") << Json{{"version", 2}} << false << false << false;
        // A service writes null for a field it leaves out: absent, not a mistyped answer.
        QTest::newRow("forced, null notes") << Json{{"hasUpdate", true},
                                                    {"version", "2.0"},
                                                    {"description", nullptr},
                                                    {"forceUpdate", true},
                                                    {"downloadUrl", nullptr}}
                                            << true << true << true;
        QTest::newRow("null flags")
                << Json{{"hasUpdate", nullptr}, {"version", "2.0"}, {"forceUpdate", nullptr}}
                << true << false << false;
        QTest::newRow("a bare string") << Json("update") << false << false << false;
    }
    void readsUpdateAnswers()
    {
        QFETCH(Json, json);
        QFETCH(bool, readable);
        QFETCH(bool, hasUpdate);
        QFETCH(bool, forced);
        const Result<CheckUpdateResponse> read = CheckUpdateResponse::fromJson(json);
        QCOMPARE(bool(read), readable);
        if (!read)
            return;
        QCOMPARE(read->hasUpdate, hasUpdate);
        QCOMPARE(read->isForced(), forced);
        // contains() would also be true for a null version. No readable row has one, so the
        // presence of the key is enough here, unlike for the two fields below.
        QCOMPARE(read->version.has_value(), json.contains("version"));
        // The key is a char pointer, so it is compared through string_view, by content; == on two
        // char pointers would compare addresses. A null value counts as not given.
        for (const char *key : {"description", "downloadUrl"}) {
            const auto it = json.find(key);
            const bool given = it != json.end() && !it->is_null();
            QCOMPARE(
                    (key == std::string_view("description") ? read->description : read->downloadUrl)
                            .has_value(),
                    given);
        }
    }
};
TAVOLUNE_TEST(TestNoticeModels)

// A fake service, a client and a fresh box with the notices store bound; the holder is made by
// the test once the service's answer is scripted.
struct NoticeFixture : ServiceFixture
{
    // The outcome is kept as a flag for ready(), because a failing QVERIFY in here would return
    // from the constructor and not from the test that builds the fixture.
    NoticeFixture() { boxOpen = openFreshBox(); }
    bool ready() const { return ServiceFixture::ready() && boxOpen; }

    // Creating the provider starts its first load, so the service's notices and the stored ids
    // must be set before this call. It returns once that load is over; a spy attached to the
    // result therefore counts later signals and not those of the first load.
    NoticeProvider &make()
    {
        provider = std::make_unique<NoticeProvider>(client, NoticeDb::instance());
        waitIdle();
        return *provider;
    }
    // Runs the event loop while it waits, which lets the pending request progress. On a timeout
    // the test is marked as failed, but control returns to the caller as usual.
    void waitIdle() const { QTRY_VERIFY(!provider->isLoading()); }
    void fetch() const { QCoro::waitFor(provider->fetchNotices()); }
    // Puts the text into the store as one JSON string, the form in which the provider keeps its id
    // list. The text itself need not be valid JSON, which lets a test plant a damaged value.
    void storeRaw(const QString &text) const
    {
        QVERIFY(QCoro::waitFor(
                NoticeDb::instance().put(QString(NoticeDb::kReadNoticeIdsKey), json::str(text))));
    }

    bool boxOpen = false;
    // Declared in the derived struct, so it is destroyed before the base's members, among them the
    // client it was made with.
    std::unique_ptr<NoticeProvider> provider;
};

class TestNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, so a scale changed during one
    // run does not carry over to the next.
    void cleanup() { intervals::setScale(1.0); }

    void answerVariants_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("error");
        // What the first load delivered. A row that expects these ids says that an unreadable
        // answer leaves the shown list in place.
        const QStringList previous{u"p1"_s, u"p2"_s};
        QTest::newRow("array") << Reply::envelope(Json::array({notice("a"), notice("b")}))
                               << QStringList{u"a"_s, u"b"_s} << false;
        QTest::newRow("empty array") << Reply::envelope(Json::array()) << QStringList() << false;
        // A well-formed answer whose payload is not an array counts as no notices. The list nested
        // in it is not searched, and no error is set.
        QTest::newRow("object") << Reply::envelope(Json{{"list", Json::array({notice("a")})}})
                                << QStringList() << false;
        // One bad element refuses the whole answer: the valid "a" before it is not taken over
        // either.
        QTest::newRow("element not an object")
                << Reply::envelope(Json::array({notice("a"), "b"})) << previous << true;
        QTest::newRow("unreadable notice")
                << Reply::envelope(Json::array({notice("a", {{"createdAt", "x"}})})) << previous
                << true;
        QTest::newRow("null optional fields") << Reply::envelope(
                Json::array({notice("a", {{"isImportant", nullptr}, {"imageUrl", nullptr}})}))
                                              << QStringList{u"a"_s} << false;
        // A failed request empties the list and sets no error, in contrast to the two unreadable
        // rows above, which keep the list and do set one.
        QTest::newRow("GET failure")
                << Reply::json(Json{{"code", 500}, {"msg", "坏了"}}, 500) << QStringList() << false;
    }
    void answerVariants()
    {
        QFETCH(Reply, reply);
        QFETCH(QStringList, ids);
        QFETCH(bool, error);
        NoticeFixture f;
        QVERIFY(f.ready());
        // Gives the list a known content first, so the rows can tell a list that was kept (p1, p2)
        // from one that was emptied or replaced.
        f.service.setNotices(Json::array({notice("p1"), notice("p2")}));
        NoticeProvider &notices = f.make();
        QCOMPARE(notices.notices().size(), 2);

        f.service.script(u"/notices"_s, reply);
        MessageCapture capture;
        QSignalSpy changed(&notices, &NoticeProvider::changed);
        f.fetch();
        QStringList got;
        for (const Notice &n : notices.notices())
            got.append(n.id);
        QCOMPARE(got, ids);
        QCOMPARE(notices.error().has_value(), error);
        QVERIFY(!notices.isLoading());
        QCOMPARE(changed.count(), 2); // loading, then done
        if (error) {
            QVERIFY(notices.error()->startsWith(u"获取通知失败: "_s));
            // The text shown as the error must also have been logged, and just once.
            QCOMPARE(capture.count(*notices.error()), 1);
        }
        // The box is fresh, so no id is stored as read and the unread count equals the length of
        // the list: 2 for the rows that keep p1 and p2.
        QCOMPARE(QCoro::waitFor(notices.getUnreadCount()), int(ids.size()));
    }

    void storedIdsShowAsReadAndStay()
    {
        NoticeFixture f;
        QVERIFY(f.ready());
        // "gone" matches no fetched notice and "b" matches one, so of the two notices only "a"
        // stays unread.
        f.storeRaw(u"[\"gone\",\"b\"]"_s);
        f.service.setNotices(Json::array({notice("a"), notice("b")}));
        NoticeProvider &notices = f.make();
        QVERIFY(!notices.notices()[0].isRead);
        QVERIFY(notices.notices()[1].isRead);
        QCOMPARE(notices.getCurrentUnreadCount(), 1);
        QCOMPARE(QCoro::waitFor(notices.getUnreadCount()), 1);

        QCoro::waitFor(notices.markAllAsRead());
        // Ids of notices no longer published are kept; new ones are appended in order.
        QCOMPARE(*storedReadIds(), json::str(u"[\"gone\",\"b\",\"a\"]"_s));
    }

    void damagedStoreCountsAllUnread()
    {
        NoticeFixture f;
        QVERIFY(f.ready());
        f.storeRaw(u"{not json"_s);
        f.service.setNotices(Json::array({notice("a"), notice("b")}));
        // Capturing has to begin before make(), because the first load already reads the damaged
        // value and logs the failure.
        MessageCapture capture;
        NoticeProvider &notices = f.make();
        QCOMPARE(notices.getCurrentUnreadCount(), 2);
        QCOMPARE(QCoro::waitFor(notices.getUnreadCount()), 2);
        QVERIFY(!capture.startingWith(u"获取已读消息ID失败: "_s).isEmpty());
        // The next marking writes a fresh list over the unreadable value.
        QCoro::waitFor(notices.markAsRead(u"b"_s));
        QCOMPARE(*storedReadIds(), json::str(u"[\"b\"]"_s));
    }

    void marking_data()
    {
        QTest::addColumn<QStringList>("marks"); // "*" marks all
        QTest::addColumn<QString>("stored"); // "" nothing stored
        QTest::addColumn<int>("notifications");
        QTest::newRow("one") << QStringList{u"a"_s} << u"[\"a\"]"_s << 1;
        QTest::newRow("twice stores once") << QStringList{u"a"_s, u"a"_s} << u"[\"a\"]"_s << 1;
        QTest::newRow("unknown id") << QStringList{u"zz"_s} << QString() << 0;
        QTest::newRow("all") << QStringList{u"*"_s} << u"[\"a\",\"b\",\"c\"]"_s << 1;
        // "b" is stored first. Marking all then appends the ids still missing in list order, so
        // the result is b, a, c and not a, b, c. Each of the two steps changes something, hence
        // two notifications.
        QTest::newRow("one then all")
                << QStringList{u"b"_s, u"*"_s} << u"[\"b\",\"a\",\"c\"]"_s << 2;
        // After the first "*" nothing is unread, so the second "*" and the mark of "a" neither
        // write a duplicate nor notify.
        QTest::newRow("all with nothing unread")
                << QStringList{u"*"_s, u"*"_s, u"a"_s} << u"[\"a\",\"b\",\"c\"]"_s << 1;
    }
    void marking()
    {
        QFETCH(QStringList, marks);
        QFETCH(QString, stored);
        QFETCH(int, notifications);
        NoticeFixture f;
        QVERIFY(f.ready());
        f.service.setNotices(Json::array({notice("a"), notice("b"), notice("c")}));
        NoticeProvider &notices = f.make();
        QSignalSpy changed(&notices, &NoticeProvider::changed);
        // Each mark is awaited before the next one starts, so the rows test a sequence. Marks that
        // overlap have their own test below.
        for (const QString &mark : std::as_const(marks))
            QCoro::waitFor(mark == u"*"_s ? notices.markAllAsRead() : notices.markAsRead(mark));
        QCOMPARE(changed.count(), notifications);
        // An empty column means that the key is absent, which is not the same as a stored empty
        // list.
        if (stored.isEmpty())
            QVERIFY(!storedReadIds());
        else
            QCOMPARE(*storedReadIds(), json::str(stored));
        // The flags and the stored ids agree.
        QCOMPARE(notices.getCurrentUnreadCount(), QCoro::waitFor(notices.getUnreadCount()));
    }

    void overlappingMarksKeepBothIds()
    {
        NoticeFixture f;
        QVERIFY(f.ready());
        f.service.setNotices(Json::array({notice("a"), notice("b")}));
        NoticeProvider &notices = f.make();
        // Both start before either has written.
        QCoro::Task<> first = notices.markAsRead(u"a"_s);
        // A QCoro task runs at once up to its first suspension, so the second mark begins while
        // the first may still be pending. If both added their id to the same old list, the later
        // write would drop the other id; the expected list has both, in the order of the calls.
        QCoro::Task<> second = notices.markAsRead(u"b"_s);
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCOMPARE(*storedReadIds(), json::str(u"[\"a\",\"b\"]"_s));
    }
};
TAVOLUNE_TEST(TestNotices)

#include "tst_notices.moc"
