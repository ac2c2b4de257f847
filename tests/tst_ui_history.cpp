/*
 * Drives the translation history, polish history and favorites pages with simulated mouse and
 * keyboard input and checks what they show and do. A typical test fills a store, puts a provider
 * over the store and a page over the provider, then opens the page and polls until the rows have
 * arrived. Stores and providers are declared before the page that reads them, so they are
 * destroyed after it. The clock, the speech, the window control and the toasts are test doubles,
 * which lets times, spoken text and window state be compared exactly. This state is shared by the
 * tests, so init() puts it back before each test and each data row.
 */
#include "core/clock.h"
#include "core/window_manager_setting.h"
#include "db/favorite_db.h"
#include "i18n/translation_lookup.h"
#include "pages/history/favorites_page.h"
#include "pages/history/polish_history_page.h"
#include "pages/history/translation_history_page.h"
#include "providers/favorite_provider.h"
#include "providers/polish_history_provider.h"
#include "providers/translation_history_provider.h"
#include "router/route_stack.h"
#include "support/dark_desktop.h"
#include "support/fake_speech.h"
#include "support/fake_window_control.h"
#include "support/fresh_box.h"
#include "support/manual_clock.h"
#include "support/raw_sql.h"
#include "support/recording_notifier.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "support/widget_queries.h"
#include "theme/app_theme.h"
#include "widgets/action_chip_widget.h"
#include "widgets/common_dialog.h"
#include "widgets/custom_text_field.h"
#include "widgets/learning_mode_badge.h"
#include "widgets/page_window.h"
#include "widgets/pill.h"
#include "widgets/word_details_section.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The pages share the object name "groupList", which lets the helpers below work on any of them.
// The callers dereference the result unchecked, so the page must already have built its list.
QListWidget *list(const QWidget &page)
{
    return testsupport::child<QListWidget>(page, u"groupList"_s);
}

// Reads the id stored under Qt::UserRole of each item, from top to bottom. A comparison with the
// result therefore checks the order of the rows as well as which ones are listed.
QStringList rowIds(const QWidget &page)
{
    QStringList ids;
    const QListWidget *rows = list(page);
    for (int i = 0; i < rows->count(); ++i)
        ids << rows->item(i)->data(Qt::UserRole).toString();
    return ids;
}

// The row must already be loaded and scrolled into view: visualItemRect() gives a rectangle in
// viewport coordinates and nothing here scrolls. For the same reason the click goes to the
// viewport and not to the list widget around it.
void clickRow(const QWidget &page, int row)
{
    QListWidget *rows = list(page);
    const QRect rect = rows->visualItemRect(rows->item(row));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rect.center());
}

// Finds the button by object name below the given widget, so passing a card instead of the page
// picks that card's own chip. A missing button fails the test, but by default QVERIFY2 only
// returns from this helper and the caller runs on.
void clickChild(const QWidget &page, const QString &name)
{
    auto *button = testsupport::child<QAbstractButton>(page, name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Appends the line's index to each line: a count of 3 with "x" gives "x0", "x1" and "x2" joined by
// line breaks. There is no line break at the end, and a count of 0 gives an empty string.
QString numberedLines(int count, const QString &line)
{
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << line + QString::number(i);
    return all.join(u'\n');
}

// What the speech was asked to say, each as "locale:text" with the language set last before it.
QStringList spokenWithLocale(const FakeSpeech &speech)
{
    QStringList spoken;
    QString language;
    // The language stays in force until the next "language " call, so two texts spoken in a row
    // can share one. The calls "language en-US" and "speak text 1" give "en-US:text 1"; text
    // spoken before a language was set starts with a bare colon. Calls of another kind are
    // skipped.
    for (const QString &call : speech.calls) {
        // 9 and 6 are the lengths of "language " and "speak " with their trailing space; they must
        // change together with the prefixes.
        if (call.startsWith(u"language "_s))
            language = call.mid(9);
        else if (call.startsWith(u"speak "_s))
            spoken << language + u':' + call.mid(6);
    }
    return spoken;
}

// The text of a label or of a pill.
QString labelText(const QWidget &page, const QString &name)
{
    // Tries a QLabel first and a Pill second, as some texts such as the badges are pills. A
    // missing widget gives an empty string, the same as an empty label, so comparing with an empty
    // string does not prove that the widget exists.
    if (const auto *l = testsupport::child<QLabel>(page, name))
        return l->text();
    const auto *pill = testsupport::child<Pill>(page, name);
    return pill ? pill->text() : QString();
}

// Builds one result as an engine would leave it, made at the test clock's noon. The translation
// page's cards are looked up by engine id, so engine "a" is found as "result_a" and titled "Engine
// A (m1)". Two results of one group therefore need different engines to be told apart.
TranslationHistory translation(const QString &engine, const QString &text,
                               const QString &target = u"中文(简体)"_s)
{
    TranslationHistory entry;
    entry.id = engine + text;
    entry.translatedText = text;
    entry.sourceLanguage = u"英语"_s;
    entry.targetLanguage = target;
    entry.engineId = engine;
    entry.engineName = u"Engine "_s + engine.toUpper();
    entry.modelName = u"m1"_s;
    entry.createdAt = testsupport::noon();
    return entry;
}

// "apple" studied by "Engine A", translated only.
LearningFavorite appleFavorite()
{
    // The result has no id, no word details and no phonetic here; tests that need them set them on
    // the returned copy.
    LearningFavorite favorite;
    favorite.engineId = u"a"_s;
    favorite.engineName = u"Engine A"_s;
    favorite.originalText = u"apple"_s;
    favorite.sourceLanguage = u"英语"_s;
    favorite.targetLanguage = u"中文(简体)"_s;
    favorite.result.basicTranslation = u"苹果"_s;
    return favorite;
}

// An English word study as stored with a learning-mode answer.
WordDetail storedStudy()
{
    // The examples cover both shapes a stored one can have. The first has " - " between three
    // parts, of which the study shows the first two on separate lines; the second has no separator
    // and is shown whole.
    WordDetail details;
    details.word = u"apple"_s;
    details.meanings = {
            WordMeaning{u"n."_s,
                        {u"苹果"_s, u"苹果树"_s},
                        {u"She ate an apple. - 她吃了一个苹果。 - (informal)"_s, u"apple pie"_s}}};
    details.wordForms.plural = u"apples"_s;
    details.wordForms.pastTense = u""_s;
    return details;
}

// Fills the store with `count` groups, newest first, one hour apart, of two translations each
// (the second one empty).
void fillTranslations(TranslationHistoryDatabase &db, int count)
{
    // Group i is made i hours before noon, so group 0 is the newest and tops the list, and group
    // 11 falls at 01:00 of the same day. The ids are the bare numbers, which lets tests name rows
    // as "0", "1" and so on. Filling stops at the first insert that fails.
    for (int i = 0; i < count; ++i) {
        TranslationHistoryGroup group{QString::number(i),
                                      u"text "_s + QString::number(i),
                                      testsupport::noon().addSecs(-i * 3600),
                                      {translation(u"a"_s, u"译文 "_s + QString::number(i)),
                                       translation(u"b"_s, QString())}};
        QVERIFY(QCoro::waitFor(db.insertGroup(group)));
    }
}

// Puts the file in a subfolder so that failedClearKeepsTheSelection can remove the folder under
// the open store while the QTemporaryDir stays. The subfolder is made here because this runs
// before the database is constructed on the path.
QString storeFile(const QTemporaryDir &dir)
{
    QDir(dir.path()).mkdir(u"store"_s);
    return dir.filePath(u"store/t.db"_s);
}

// The translation history over a file of its own, in a folder that a test can take away.
struct TranslationFixture
{
    // The groups are inserted after all three members exist and before a page is made. A count of
    // 0 leaves the store empty for tests that insert groups of their own.
    TranslationFixture(int count, ManualClock &clock)
        : db(storeFile(dir), clock)
        , history(db, clock)
    {
        fillTranslations(db, count);
    }

    // The order of declaration matters: the folder must exist before the database gets its path,
    // and the database before the provider that reads it. Destruction runs the other way round, so
    // the folder is removed last.
    QTemporaryDir dir;
    TranslationHistoryDatabase db;
    TranslationHistoryProvider history;
};

// The polish history over a file of its own holding one group "text" with one result.
struct OnePolishGroup
{
    // Inserts the group between the construction of the database and of the provider, so the
    // provider starts over a store that already holds it. The initializers run in the order the
    // members are declared, which keeps this sequence only as long as `stored` stays between `db`
    // and `history`.
    OnePolishGroup(ManualClock &clock, const PolishHistory &result)
        : db(dir.filePath(u"p.db"_s), clock)
        , stored(bool(QCoro::waitFor(
                  db.insertGroup({u"g"_s, u"text"_s, testsupport::noon(), {result}}))))
        , history(db, clock)
    {}

    QTemporaryDir dir;
    PolishHistoryDatabase db;
    // Whether the insert succeeded. Tests check it before they open a page, so a failed insert is
    // reported as such and not as a missing row.
    bool stored;
    PolishHistoryProvider history;
};

// The three history lists over empty stores, for the checks that go through each page alike.
struct EmptyHistories
{
    // The translation and polish stores get files in a folder of their own, but the favorites go
    // through the shared FavoriteDb::instance(). Those are empty only because init() opens a fresh
    // box before each test and nothing has been added since.
    explicit EmptyHistories(ManualClock &clock)
        : clock(clock)
        , tdb(dir.filePath(u"t.db"_s), clock)
        , translations(tdb, clock)
        , pdb(dir.filePath(u"p.db"_s), clock)
        , polishes(pdb, clock)
        , favorites(FavoriteDb::instance(), clock)
    {}

    // "translation", "polish" or else the favorites.
    std::unique_ptr<HistoryListPage> page(const QString &name, const HistoryPageHooks &hooks)
    {
        // The page is handed references to this object's providers, so the EmptyHistories must
        // outlive it; the tests declare it first. A name that is neither "translation" nor
        // "polish" gives the favorites page, misspelled ones included.
        if (name == u"translation"_s)
            return std::make_unique<TranslationHistoryPage>(translations, hooks);
        if (name == u"polish"_s)
            return std::make_unique<PolishHistoryPage>(polishes, hooks);
        return std::make_unique<FavoritesPage>(favorites, clock, hooks);
    }

    // A reference to the test's own clock, not a copy, so setting that clock also moves the time
    // the favorites page works from.
    ManualClock &clock;
    QTemporaryDir dir;
    TranslationHistoryDatabase tdb;
    TranslationHistoryProvider translations;
    PolishHistoryDatabase pdb;
    PolishHistoryProvider polishes;
    FavoriteProvider favorites;
};

} // namespace

// Keeps one theme for the whole run and, for each test, a fresh fake window control, an emptied
// speech record and the clock set back to noon. The helpers open a page and wait for what it
// loads; the slots that end in _data supply the rows for the test of the same name without that
// ending.
class TestUiHistory : public QObject
{
    Q_OBJECT

private:
    // Declared before the other members, and passed by reference to the stores, providers and
    // pages. Tests that need records of different ages move it while saving and then set it back
    // to noon.
    ManualClock m_clock{testsupport::noon()};
    std::unique_ptr<AppTheme> m_theme;
    // Held jointly with WindowManagerSetting, so a test can read the size, visibility and focus
    // that the page asked for.
    std::shared_ptr<FakeWindowControl> m_window;
    // Told by open() which page is on screen, and it lives longer than the pages, which are locals
    // of the tests.
    CurrentPageWindow m_shown;
    FakeSpeech m_speech;
    // How often the page under test asked to go back. The hook only counts and leaves the page
    // alive, so a test can still look at the page afterwards.
    int m_backs = 0;

    // The hooks point into this test object: the back action raises m_backs and the speech is the
    // recording fake. Each call gives a new set, so a test can replace one hook without touching
    // the others.
    HistoryPageHooks hooks()
    {
        return {[this] { ++m_backs; }, &m_speech};
    }

    // Shows the page at the size it asks the window for and waits for its first load.
    template <typename Page>
    void open(Page &page)
    {
        // The wait here ends when the window is exposed, which says nothing about the rows. A test
        // that reads the list must also wait for them, through openWithRows() or a QTRY check of
        // its own.
        page.resize(HistoryListPage::kWindowSize);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        m_shown.setPage(&page); // its route is the one shown
    }

    // Opens the page of one group, selects it and gives the card of `result` in its details.
    const QWidget *openOnlyResult(PolishHistoryPage &page, const PolishHistory &result)
    {
        // A polish card is named after the id of its result, where a translation card is named
        // after its engine. The id comes from PolishHistory::create(), so callers must pass the
        // very object they stored.
        openWithRows(page, 1);
        clickRow(page, 0);
        return testsupport::child(page, u"result_"_s + result.id);
    }

    // Opens the page and waits until its list shows `rows` rows.
    template <typename Page>
    void openWithRows(Page &page, int rows)
    {
        // Rows arrive asynchronously, so QTRY_COMPARE runs the event loop until the count fits or
        // the time is up. `rows` is what the first page lists, at most 20, and not the number of
        // groups in the store.
        open(page);
        QTRY_COMPARE(list(page)->count(), rows);
    }
    // Once the page has faded in: what a screenshot should show.
    static void settle(const QWidget &page)
    {
        // Waits for the veil to be gone from the page's children. A picture taken earlier would
        // show the content partly covered.
        QTRY_VERIFY(!testsupport::child(page, u"fadeInVeil"_s));
    }
    // Opens the page's clear-all dialog, pictures it under `name` and cancels it.
    static void pictureClearDialog(const QWidget &page, const QString &name)
    {
        // The click returns while the dialog is still open, which is why the code can look it up
        // and photograph it. Cancelling leaves the store as it was, so the caller can go on using
        // the page.
        clickChild(page, u"clearAllButton"_s);
        CommonDialog *dialog = testsupport::openDialog(page);
        QVERIFY(dialog);
        QVERIFY(!testsupport::saveScreenshot(*dialog, name).isEmpty());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The table of keys and the lookup's locale are installed once for the run. The language
        // of the interface is a separate setting that init() puts back to Chinese for each test.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // Drops the theme here, while the application object it was built on still exists, and does
    // not leave it to the destructor of the test object.
    void cleanupTestCase() { m_theme.reset(); }
    void init()
    {
        // Favorites live in one shared database, so without a fresh box those of one test would
        // show up in the next. A failure here makes Qt Test skip the test function itself.
        QVERIFY(openFreshBox());
        m_clock.set(testsupport::noon());
        m_speech.calls.clear();
        m_speech.stops = 0;
        m_backs = 0;
        // A new fake for each test starts with no size, visibility or focus left over from the
        // page before.
        m_window = std::make_shared<FakeWindowControl>();
        WindowManagerSetting::setWindowControl(m_window);
        // Some tests and data rows switch to English, while most expected texts are Chinese.
        // Setting the locale here spares those tests from restoring it.
        testsupport::setLocale(u"zh_CN"_s);
    }
    // Takes the fake out of the global setting after each test; m_window itself keeps it until the
    // next init() replaces it.
    void cleanup() { WindowManagerSetting::setWindowControl(nullptr); }

    void translationListAndDetails()
    {
        // Three groups at 12:00, 11:00 and 10:00, each with a translation by engine "a" and an
        // empty one by engine "b". Group 1 is the one examined, since its time and text differ
        // from those of the newest row.
        TranslationFixture f(3, m_clock);
        RecordingNotifier notifier;
        TranslationHistoryPage page(f.history, hooks());
        open(page);
        QTRY_COMPARE(rowIds(page), (QStringList{u"0"_s, u"1"_s, u"2"_s}));
        // The window is set up once the page is up.
        QCOMPARE(m_window->currentSize, QSizeF(1200, 800));
        QCOMPARE(m_window->minimumSize, QSizeF(420, 400));
        QVERIFY(m_window->visible && m_window->focused);

        // Row 1 was made 3600 seconds before noon, so its time reads "03-10 11:00". The badge says
        // 2 results: the empty translation counts too.
        QWidget *row = list(page)->itemWidget(list(page)->item(1));
        QCOMPARE(labelText(*row, u"rowTime"_s),
                 testsupport::noon().addSecs(-3600).toString(u"MM-dd HH:mm"_s));
        QCOMPARE(labelText(*row, u"rowBadge"_s), u"2个结果"_s);
        QCOMPARE(labelText(*row, u"rowText"_s), u"text 1"_s);
        // With nothing selected the details side shows only its hint, which begins by pointing to
        // the list on the left.
        QVERIFY(labelText(page, u"selectHint"_s).startsWith(u"从左侧"_s));

        clickRow(page, 1);
        QCOMPARE(page.selectedId(), u"1"_s);
        // The highlight is read from a "selected" property on the row's own widget and not from
        // the list's selection model. Checking row 0 as well shows that the highlight is on the
        // clicked row alone.
        QVERIFY(list(page)->itemWidget(list(page)->item(1))->property("selected").toBool());
        QVERIFY(!list(page)->itemWidget(list(page)->item(0))->property("selected").toBool());
        const QWidget *original = testsupport::child(page, u"originalSection"_s);
        QVERIFY(original);
        QCOMPARE(labelText(*original, u"sectionText"_s), u"text 1"_s);
        QCOMPARE(labelText(page, u"detailsTime"_s), u"2026年03月10日 11:00"_s);
        const QWidget *resultA = testsupport::child(page, u"result_a"_s);
        QCOMPARE(labelText(*resultA, u"sectionTitle"_s), u"Engine A (m1)"_s);
        QCOMPARE(labelText(*resultA, u"sectionLanguage"_s), u"英语 → 中文(简体)"_s);
        QCOMPARE(labelText(*resultA, u"sectionText"_s), u"译文 1"_s);

        // Speaking: the original in the first translation's source language; an empty
        // translation refuses with a toast.
        clickChild(*original, u"speakChip"_s);
        // Three clicks give two spoken texts and one toast. The stored language names are turned
        // into speech locales on the way: 英语 becomes en-US and 中文(简体) becomes zh-CN.
        clickChild(*resultA, u"speakChip"_s);
        clickChild(*testsupport::child(page, u"result_b"_s), u"speakChip"_s);
        QCOMPARE(spokenWithLocale(m_speech), (QStringList{u"en-US:text 1"_s, u"zh-CN:译文 1"_s}));
        QCOMPARE(notifier.toasts, QStringList{localizedText(u"no_text_to_speak"_s)});
    }

    void speakingAnUnknownLanguageUsesEnglish()
    {
        // The empty fixture receives one group whose target language is stored as "unknown".
        // Speaking the translation must then fall back to en-US, whatever language the text is
        // really in.
        TranslationFixture f(0, m_clock);
        QVERIFY(QCoro::waitFor(
                f.db.insertGroup({u"g"_s,
                                  u"hola"_s,
                                  testsupport::noon(),
                                  {translation(u"a"_s, u"salut"_s, u"unknown"_s)}})));
        TranslationHistoryPage page(f.history, hooks());
        open(page);
        QTRY_COMPARE(rowIds(page), QStringList{u"g"_s});
        clickRow(page, 0);
        clickChild(*testsupport::child(page, u"result_a"_s), u"speakChip"_s);
        QCOMPARE(spokenWithLocale(m_speech), QStringList{u"en-US:salut"_s});
    }

    // A details card names the engine's model only where the record knows one: an engine
    // without a model stores "unknown", which stays out of the title.
    void detailsNameOnlyAKnownModel_data()
    {
        // The title is the engine name followed by the model in brackets. For the translation page
        // both "unknown" and an empty model leave the brackets out; for the polish page the rows
        // cover "m1" and "unknown".
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("title");
        QTest::newRow("translation, a model") << u"translation"_s << u"m1"_s << u"Engine A (m1)"_s;
        QTest::newRow("translation, unknown") << u"translation"_s << u"unknown"_s << u"Engine A"_s;
        QTest::newRow("translation, empty") << u"translation"_s << QString() << u"Engine A"_s;
        QTest::newRow("polish, a model") << u"polish"_s << u"m1"_s << u"Engine A (m1)"_s;
        QTest::newRow("polish, unknown") << u"polish"_s << u"unknown"_s << u"Engine A"_s;
    }
    void detailsNameOnlyAKnownModel()
    {
        QFETCH(QString, page);
        QFETCH(QString, model);
        QFETCH(QString, title);
        // The two pages need different stores, so the translation rows are checked in this branch
        // and leave by the return. What follows the branch runs only for the polish rows.
        if (page == u"translation"_s) {
            TranslationFixture f(0, m_clock);
            TranslationHistory entry = translation(u"a"_s, u"你好"_s);
            entry.modelName = model;
            QVERIFY(QCoro::waitFor(
                    f.db.insertGroup({u"g"_s, u"hello"_s, testsupport::noon(), {entry}})));
            TranslationHistoryPage shown(f.history, hooks());
            openWithRows(shown, 1);
            clickRow(shown, 0);
            QCOMPARE(labelText(*testsupport::child(shown, u"result_a"_s), u"sectionTitle"_s),
                     title);
            return;
        }
        // The arguments are engine id, engine name, mode, model, polished text and time. Only the
        // model varies between the rows.
        const PolishHistory result = PolishHistory::create(u"a"_s, u"Engine A"_s, 1, model,
                                                           u"Polished."_s, testsupport::noon());
        OnePolishGroup group(m_clock, result);
        QVERIFY(group.stored);
        PolishHistoryPage shown(group.history, hooks());
        const QWidget *card = openOnlyResult(shown, result);
        QVERIFY(card);
        QCOMPARE(labelText(*card, u"engineLabel"_s), title);
    }

    // A stored learning-mode answer shows the translate page's own study: the badge, the
    // "word_details" header, phonetics that speak the word, "；" between definitions, examples
    // split at " - " and the word forms. A study without word details keeps only the badge.
    void storedStudyShowsTheSharedViews_data()
    {
        // The two pages store a study in different records, a translation result and a learning
        // favorite, but must show it through the same widgets. That is why one test body checks
        // both.
        QTest::addColumn<QString>("page");
        QTest::newRow("translation history") << u"translation"_s;
        QTest::newRow("favorites") << u"favorites"_s;
    }
    void storedStudyShowsTheSharedViews()
    {
        QFETCH(QString, page);
        // Both stores exist for each row although only one is filled. They are declared before
        // shownPage because the page refers to one of the providers and has to be destroyed first.
        TranslationFixture f(0, m_clock);
        FavoriteProvider favorites(FavoriteDb::instance(), m_clock);
        std::unique_ptr<HistoryListPage> shownPage;
        // Three results make the difference visible: "a" is a full study, "b" is in learning mode
        // but has no word details, and "c" is an ordinary answer. Only "a" and "b" get a
        // "learningContent" widget, hence the 2 expected below.
        if (page == u"translation"_s) {
            TranslationHistory study = translation(u"a"_s, u"苹果"_s);
            study.isLearningMode = true;
            study.wordDetails = storedStudy();
            study.contextSummary = u"A common fruit."_s;
            study.phoneticUs = u"/ˈæpəl/"_s;
            TranslationHistory bare = translation(u"b"_s, u"苹果"_s);
            bare.isLearningMode = true;
            bare.phoneticUs = u"/ˈæpəl/"_s;
            QVERIFY(QCoro::waitFor(
                    f.db.insertGroup({u"g"_s,
                                      u"apple"_s,
                                      testsupport::noon(),
                                      {study, bare, translation(u"c"_s, u"苹果"_s)}})));
            shownPage = std::make_unique<TranslationHistoryPage>(f.history, hooks());
        } else {
            LearningFavorite favorite = appleFavorite();
            favorite.result.wordDetails = storedStudy();
            favorite.result.contextSummary = u"A common fruit."_s;
            favorite.result.phoneticUs = u"/ˈæpəl/"_s;
            // The favorite is saved before the page is made, so the first load already finds it.
            QCoro::waitFor(favorites.addLearningFavorite(favorite));
            shownPage = std::make_unique<FavoritesPage>(favorites, m_clock, hooks());
        }
        open(*shownPage);
        QTRY_COMPARE(list(*shownPage)->count(), 1);
        clickRow(*shownPage, 0);

        const QList<QWidget *> studies = shownPage->findChildren<QWidget *>(u"learningContent"_s);
        QCOMPARE(studies.size(), page == u"translation"_s ? 2 : 1);
        const QWidget &study = *studies.first();
        const auto *badge = study.findChild<LearningModeBadge *>();
        QVERIFY(badge);
        QCOMPARE(badge->text(), localizedText(u"learning_mode_content"_s));
        QCOMPARE(badge->iconName(), u"school"_s);
        auto *section = study.findChild<WordDetailsSection *>();
        QVERIFY(section);
        QCOMPARE(labelText(*section, u"studyHeader"_s), localizedText(u"word_details"_s));
        // Teal-tinted here as on the translate page, not a plain box.
        const QColor ground = section->grab().toImage().pixelColor(section->width() / 2, 3);
        QVERIFY2(ground.green() > ground.red() + 5, qPrintable(ground.name()));
        QCOMPARE(labelText(*section, u"studyWord"_s), u"apple"_s);
        QCOMPARE(labelText(*section, u"meaningLine"_s), u"n. 苹果；苹果树"_s);
        QStringList examples;
        for (const QLabel *line : section->findChildren<QLabel *>(u"exampleLine"_s))
            examples << line->text();
        // The stored example has a third part, "(informal)", which is not among the expected
        // lines. The example without a separator is kept whole.
        QCOMPARE(examples, (QStringList{u"She ate an apple.\n她吃了一个苹果。"_s, u"apple pie"_s}));
        QStringList forms;
        for (const QLabel *chip : section->findChildren<QLabel *>(u"formChip"_s))
            forms << chip->text();
        QCOMPARE(forms, QStringList{localizedText(u"plural"_s) + u": apples"_s});
        QCOMPARE(labelText(*section, u"contextSummary"_s), u"A common fruit."_s);
        QCOMPARE(labelText(*section, u"phoneticText"_s),
                 localizedText(u"us_phonetic"_s) + u": /ˈæpəl/"_s);

        // The phonetic speaks the word through the page's speech, never the transcription.
        m_speech.calls.clear();
        QTest::mouseClick(section->findChild<QWidget *>(u"phoneticItem"_s), Qt::LeftButton);
        QCOMPARE(spokenWithLocale(m_speech), QStringList{u"en-US:apple"_s});

        if (page == u"translation"_s) {
            // The header tags learning-mode answers beside the languages.
            const QWidget *studied = testsupport::child(*shownPage, u"result_a"_s);
            QCOMPARE(labelText(*studied, u"sectionLanguage"_s), u"英语 → 中文(简体)"_s);
            QCOMPARE(labelText(*studied, u"learningTag"_s), localizedText(u"learning"_s));
            // The check on result "c" guards against tagging every card: an ordinary answer in the
            // same group must stay without the tag.
            QVERIFY(!testsupport::child(*shownPage, u"result_c"_s)
                             ->findChild<QWidget *>(u"learningTag"_s));
            // Without word details only the badge; an ordinary answer has no study at all.
            const QWidget *bare = testsupport::child(*shownPage, u"result_b"_s);
            QVERIFY(bare->findChild<LearningModeBadge *>());
            QVERIFY(!bare->findChild<WordDetailsSection *>());
            QVERIFY(!testsupport::child(*shownPage, u"result_c"_s)
                             ->findChild<QWidget *>(u"learningContent"_s));
        } else {
            // The favorite's row carries the small learning badge with the school cap.
            const auto *rowBadge = testsupport::child<Pill>(
                    *list(*shownPage)->itemWidget(list(*shownPage)->item(0)), u"learningBadge"_s);
            QVERIFY(rowBadge);
            QCOMPARE(rowBadge->text(), localizedText(u"learning"_s));
            QCOMPARE(rowBadge->iconName(), u"school"_s);
            // Compares the row's badge with the one in the details, so the two may be recoloured
            // together but not separately.
            QCOMPARE(rowBadge->color(), badge->color());
        }
    }

    // The chip is tinted with its colour (ground at 10 %, border at 30 %), is as wide as its
    // label needs, and runs its action on a click or on Space.
    void actionChipTintAndTap()
    {
        const QColor red(0xE5, 0x3E, 0x3E);
        int taps = 0;
        // Puts the chip on a white host, because its tint is translucent and the expected colours
        // below are worked out as a blend with white.
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::white);
        host.setPalette(palette);
        auto *chip = new ActionChipWidget(
                u"content_copy"_s, u"Copy the whole text"_s, [&taps] { ++taps; }, red, &host);
        chip->move(10, 10);
        chip->resize(chip->sizeHint());
        host.resize(chip->width() + 20, chip->height() + 20);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.setFocusPolicy(Qt::StrongFocus);
        host.setFocus(); // a focused chip draws its border stronger
        QTRY_VERIFY(!chip->hasFocus());
        QTest::mouseMove(&host, QPoint(2, 2)); // a hovered chip deepens its tint
        QTRY_VERIFY(!chip->underMouse());
        // Measures the label in the font set here, 12 pixels and semi-bold, as the chip's own font
        // would give another width. The hint must exceed the text by more than 14 pixels, which
        // leaves room for what stands beside it.
        QFont labelFont = chip->font();
        labelFont.setPixelSize(12);
        labelFont.setWeight(QFont::DemiBold);
        QVERIFY(chip->sizeHint().width()
                > QFontMetrics(labelFont).horizontalAdvance(chip->text()) + 14);

        const QImage image = host.grab().toImage();
        // Mixes the red (229, 62, 62) with white by the given share. A share of 0.1 gives about
        // (252, 236, 236) for the ground and 0.3 gives about (247, 197, 197) for the border.
        const auto blended = [&red](qreal alpha) {
            return QColor::fromRgbF(1 - alpha + alpha * red.redF(),
                                    1 - alpha + alpha * red.greenF(),
                                    1 - alpha + alpha * red.blueF());
        };
        // Allows each channel to differ by 3, which absorbs rounding when the translucent colours
        // are painted.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
                    && std::abs(a.blue() - b.blue()) <= 3;
        };
        // Inside, between the border and the icon: the ground; on the top edge: the border.
        const QColor ground = image.pixelColor(chip->x() + chip->width() / 2, chip->y() + 2);
        QVERIFY2(near(ground, blended(0.1)), qPrintable(ground.name()));
        const QColor border = image.pixelColor(chip->x() + chip->width() / 2, chip->y());
        QVERIFY2(near(border, blended(0.3)), qPrintable(border.name()));

        // Clicks 3 pixels from the right edge, so the whole surface of the chip has to react and
        // not just its icon or text. The click and the Space key each count once, which makes 2.
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() - 3, chip->height() / 2));
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
        QCOMPARE(taps, 2);
    }

    // On a dark desktop every pill of the favorites page keeps the application's one light look,
    // pixel for pixel: the row's learning badge, the study's badge and the section chips.
    void pillsKeepTheLightLookOnADarkDesktop()
    {
        FavoriteProvider favorites(FavoriteDb::instance(), m_clock);
        const LearningFavorite favorite = appleFavorite();
        QCoro::waitFor(favorites.addLearningFavorite(favorite));
        FavoritesPage page(favorites, m_clock, hooks());
        openWithRows(page, 1);
        clickRow(page, 0);
        settle(page);
        // Collects raw pointers to the pills once and uses them for both renderings. This holds
        // only while the page keeps its widgets, so nothing may be selected or reloaded between
        // the two.
        QList<QWidget *> pills{testsupport::child(page, u"learningBadge"_s),
                               page.findChild<LearningModeBadge *>()};
        for (QWidget *chip : page.findChildren<ActionChipWidget *>())
            pills.append(chip);
        QCOMPARE(pills.size(), 6); // two badges, speak and copy in both sections
        // Paints each pill by itself on a white image, so that a dark page behind it cannot cause
        // a difference. Only the pill's own painting is compared.
        const auto render = [&pills] {
            QList<QImage> images;
            for (QWidget *pill : std::as_const(pills)) {
                QImage image(pill->size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                pill->render(&image);
                images.append(image);
            }
            return images;
        };
        const QList<QImage> light = render();

        // The light pictures have to be taken before this object exists, and it stays in force
        // until the end of the test. processEvents() lets the widgets receive the change before
        // they are painted again.
        testsupport::DarkDesktop dark;
        QApplication::processEvents();
        const QList<QImage> shown = render();
        for (qsizetype i = 0; i < pills.size(); ++i) {
            QVERIFY2(testsupport::differingPixels(light.at(i), shown.at(i)) == 0,
                     qPrintable(pills.at(i)->objectName()));
        }
    }

    void paginationBar_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QString>("firstPage");
        // A page holds 20 groups, so 20 is the last count without a bar and 21 the first with one.
        // 45 groups make pages of 20, 20 and 5.
        QTest::newRow("20: one page") << 20 << false << QString();
        QTest::newRow("21: two pages") << 21 << true << u"1 / 2"_s;
        QTest::newRow("45: three pages") << 45 << true << u"1 / 3"_s;
    }
    void paginationBar()
    {
        QFETCH(int, groups);
        QFETCH(bool, bar);
        QFETCH(QString, firstPage);
        TranslationFixture f(groups, m_clock);
        TranslationHistoryPage page(f.history, hooks());
        // The list starts with the first page only: 20 groups show all 20, and 45 show 20 as well.
        openWithRows(page, std::min(groups, 20));
        QTRY_COMPARE(testsupport::shown(testsupport::child(page, u"paginationBar"_s), page), bar);
        if (!bar)
            return;
        QCOMPARE(labelText(page, u"pageLabel"_s), firstPage);
        QCOMPARE(labelText(page, u"totalLabel"_s),
                 u"共 "_s + QString::number(groups) + u" 条 · 每页 20 条"_s);
        // On the first page there is nothing to go back to, so only the next button is enabled.
        QVERIFY(!testsupport::child<QPushButton>(page, u"previousPage"_s)->isEnabled());
        QVERIFY(testsupport::child<QPushButton>(page, u"nextPage"_s)->isEnabled());
    }

    void pagingKeepsTheSelection()
    {
        // Paging forward adds to the list and does not replace it, so the 45 groups show as 20,
        // then 40, then 45 rows. Row 3 therefore stays in the list while the page number changes.
        TranslationFixture f(45, m_clock);
        TranslationHistoryPage page(f.history, hooks());
        openWithRows(page, 20);
        clickRow(page, 3);
        QCOMPARE(page.selectedId(), u"3"_s);

        clickChild(page, u"nextPage"_s);
        QTRY_COMPARE(labelText(page, u"pageLabel"_s), u"2 / 3"_s);
        QCOMPARE(list(page)->count(), 40); // pages 1 through 2
        clickChild(page, u"nextPage"_s);
        QTRY_COMPARE(labelText(page, u"pageLabel"_s), u"3 / 3"_s);
        QCOMPARE(list(page)->count(), 45);
        QVERIFY(!testsupport::child<QPushButton>(page, u"nextPage"_s)->isEnabled());
        QVERIFY(testsupport::child<QPushButton>(page, u"previousPage"_s)->isEnabled());
        clickChild(page, u"previousPage"_s);
        QTRY_COMPARE(labelText(page, u"pageLabel"_s), u"2 / 3"_s);
        // The provider counts pages from 0, so the label "2 / 3" belongs to page 1.
        QCOMPARE(f.history.currentPage(), 1);

        // The selection and its details survive the page changes.
        QCOMPARE(page.selectedId(), u"3"_s);
        QCOMPARE(labelText(*testsupport::child(page, u"originalSection"_s), u"sectionText"_s),
                 u"text 3"_s);
        QVERIFY(list(page)->itemWidget(list(page)->item(3))->property("selected").toBool());
    }

    void scrollingToTheEndLoadsMore()
    {
        // 30 groups leave 10 for a second load. Scrolling must fetch them without a click on the
        // next button.
        TranslationFixture f(30, m_clock);
        TranslationHistoryPage page(f.history, hooks());
        openWithRows(page, 20);
        QScrollBar *bar = list(page)->verticalScrollBar();
        // Makes sure that the list is long enough for the scroll positions below to mean anything.
        QVERIFY(bar->maximum() > HistoryListPage::kLoadMoreDistance);
        bar->setValue(HistoryListPage::kLoadMoreDistance / 2); // far from the end: nothing
        // Nothing can be polled for when nothing should happen, so the test waits a moment in
        // which an unwanted load could show itself.
        QTest::qWait(50);
        QCOMPARE(list(page)->count(), 20);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(list(page)->count(), 30);
    }

    void searchAndFilterDriveTheHolder()
    {
        TranslationFixture f(12, m_clock);
        TranslationHistoryPage page(f.history, hooks());
        openWithRows(page, 12);
        clickRow(page, 0);

        auto *field = testsupport::child<CustomTextField>(page, u"searchField"_s);
        // The provider has the search text as soon as the keys are typed, but the rows follow
        // later, which is why only they are polled. "text 1" is matched anywhere in the text, so
        // it also finds "text 10" and "text 11".
        QTest::keyClicks(field->editor(), u"text 1"_s);
        QCOMPARE(f.history.searchText(), u"text 1"_s);
        QTRY_COMPARE(rowIds(page), (QStringList{u"1"_s, u"10"_s, u"11"_s}));
        QCOMPARE(f.history.totalCount(), 3);

        // Today from local midnight: the groups made in the last 12 hours.
        clickChild(page, u"timeChip_today"_s);
        QCOMPARE(f.history.timeFilter(), u"today"_s);
        QVERIFY(testsupport::child<QPushButton>(page, u"timeChip_today"_s)->isChecked());
        QVERIFY(!testsupport::child<QPushButton>(page, u"timeChip_all"_s)->isChecked());
        QTRY_COMPARE(rowIds(page), (QStringList{u"1"_s, u"10"_s, u"11"_s}));

        // A search that matches nothing: the empty state under the filter area; the selected
        // group stays in the details.
        QTest::keyClicks(field->editor(), u"zzz"_s);
        QTRY_VERIFY(testsupport::shown(testsupport::child(page, u"emptyState"_s), page));
        QVERIFY(testsupport::shown(testsupport::child(page, u"filterArea"_s), page));
        QCOMPARE(page.selectedId(), u"0"_s);
        // Emptying the field brings all 12 rows back although the today filter is still on, since
        // each group belongs to today.
        field->setText(QString());
        QTRY_COMPARE(list(page)->count(), 12);
        QCOMPARE(labelText(*testsupport::child(page, u"originalSection"_s), u"sectionText"_s),
                 u"text 0"_s);
    }

    void deleteAndClearConfirmations_data()
    {
        // Each row gives the action, the answer to the dialog and what must remain afterwards.
        // Cancelling changes nothing, deleting the selected group empties the selection, and of
        // these actions only a confirmed clear shows a toast.
        QTest::addColumn<QString>("action"); // delete the selected, delete another, clear
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("toasts");
        const QStringList all{u"0"_s, u"1"_s, u"2"_s};
        QTest::newRow("delete selected, cancel")
                << u"selected"_s << false << all << u"1"_s << QStringList();
        QTest::newRow("delete selected") << u"selected"_s << true << QStringList{u"0"_s, u"2"_s}
                                         << QString() << QStringList();
        QTest::newRow("delete another")
                << u"other"_s << true << QStringList{u"0"_s, u"1"_s} << u"1"_s << QStringList();
        QTest::newRow("clear, cancel") << u"clear"_s << false << all << u"1"_s << QStringList();
        QTest::newRow("clear") << u"clear"_s << true << QStringList() << QString()
                               << QStringList{u"已清空所有历史记录"_s};
    }
    void deleteAndClearConfirmations()
    {
        QFETCH(QString, action);
        QFETCH(bool, confirm);
        QFETCH(QStringList, left);
        QFETCH(QString, selected);
        QFETCH(QStringList, toasts);
        TranslationFixture f(3, m_clock);
        RecordingNotifier notifier;
        TranslationHistoryPage page(f.history, hooks());
        openWithRows(page, 3);
        // Opens the dialog while group 2 is selected and then selects group 1 behind it.
        // Confirming must delete the group the dialog was opened for: 0 and 1 remain, and 1 stays
        // selected.
        if (action == u"other"_s) {
            clickRow(page, 2);
            clickChild(page, u"deleteButton"_s); // opens the dialog for group 2
            clickRow(page, 1);
        } else {
            clickRow(page, 1);
            clickChild(page, action == u"clear"_s ? u"clearAllButton"_s : u"deleteButton"_s);
        }
        CommonDialog *dialog = testsupport::openDialog(page);
        QVERIFY(dialog);
        const bool clearing = action == u"clear"_s;
        const QString message = clearing ? localizedText(u"clear_all_history_confirm"_s)
                                         : localizedText(u"delete_history_confirm"_s);
        QVERIFY(labelText(*dialog, u"commonDialogContent"_s).contains(message));
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(),
                          Qt::LeftButton);
        QTRY_COMPARE(rowIds(page), left);
        QTRY_COMPARE(page.selectedId(), selected);
        QTRY_COMPARE(notifier.toasts, toasts);
        // The empty state must appear exactly when no group is left, so one comparison covers the
        // rows that end with groups and the one that ends without.
        QCOMPARE(testsupport::shown(testsupport::child(page, u"emptyState"_s), page),
                 left.isEmpty());
        if (left.isEmpty())
            QVERIFY(!testsupport::shown(testsupport::child(page, u"paginationBar"_s), page));
    }

    void failedClearKeepsTheSelection()
    {
        // The page must let go of its list and its selection only after the store has really been
        // cleared. With the clear refused, the user gets a toast and still sees both rows.
        TranslationFixture f(2, m_clock);
        RecordingNotifier notifier;
        TranslationHistoryPage page(f.history, hooks());
        openWithRows(page, 2);
        clickRow(page, 0);
        // The store's folder is gone: every statement fails.
        QVERIFY(QDir(f.dir.filePath(u"store"_s)).removeRecursively());
        clickChild(page, u"clearAllButton"_s);
        QTest::mouseClick(testsupport::openDialog(page)->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(notifier.toasts, QStringList{localizedText(u"operation_failed"_s)});
        QCOMPARE(page.selectedId(), u"0"_s);
        QCOMPARE(list(page)->count(), 2);
    }

    void emptyStates_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("filterShown");
        QTest::addColumn<bool>("clearShown");
        QTest::addColumn<QString>("title");
        // The pages differ in what an empty list leaves standing: translation history keeps its
        // filter and its clear button, polish history keeps only the filter, and favorites keep
        // neither.
        QTest::newRow("translation history") << u"translation"_s << true << true << u"暂无历史"_s;
        QTest::newRow("polish history") << u"polish"_s << true << false << u"暂无润色历史"_s;
        QTest::newRow("favorites") << u"favorites"_s << false << false << u"暂无收藏"_s;
    }
    void emptyStates()
    {
        QFETCH(QString, page);
        QFETCH(bool, filterShown);
        QFETCH(bool, clearShown);
        QFETCH(QString, title);
        EmptyHistories histories(m_clock);
        const std::unique_ptr<HistoryListPage> shownPage = histories.page(page, hooks());
        open(*shownPage);
        QTRY_VERIFY(
                testsupport::shown(testsupport::child(*shownPage, u"emptyState"_s), *shownPage));
        QCOMPARE(labelText(*shownPage, u"emptyTitle"_s), title);
        QCOMPARE(testsupport::shown(testsupport::child(*shownPage, u"filterArea"_s), *shownPage),
                 filterShown);
        QCOMPARE(
                testsupport::shown(testsupport::child(*shownPage, u"clearAllButton"_s), *shownPage),
                clearShown);
        QVERIFY(!testsupport::shown(testsupport::child(*shownPage, u"paginationBar"_s),
                                    *shownPage));
        // Back: the page draws nothing more during the route change.
        clickChild(*shownPage, u"backButton"_s);
        QCOMPARE(m_backs, 1);
        QVERIFY(!testsupport::shown(testsupport::child(*shownPage, u"emptyState"_s), *shownPage));
        QVERIFY(!testsupport::shown(testsupport::child(*shownPage, u"pageTitle"_s), *shownPage));
    }

    // The back button on the real route stack: going back deletes the page while the button's
    // own click is still being handled.
    void backOnTheRouteStack()
    {
        TranslationFixture f(3, m_clock);
        QStackedWidget host;
        host.resize(HistoryListPage::kWindowSize);
        // The route's factory needs a pointer to the stack before the stack is constructed, so the
        // lambda takes this variable by reference. It is filled right after construction and read
        // only when the back button is clicked.
        RouteStack *stack = nullptr;
        RouteStack routes({RoutePage{u"/translate"_s, false,
                                     [](const RouteArgs &) {
                                         return new QWidget;
                                     }},
                           RoutePage{u"/translation-history"_s, false,
                                     [&](const RouteArgs &) -> QWidget * {
                                         // Keeps the recording speech but replaces the counting
                                         // hook with a real pop. This makes the page disappear as
                                         // it would in the application.
                                         HistoryPageHooks back = hooks();
                                         back.goBack = [&stack] {
                                             (void)stack->pop();
                                         };
                                         return new TranslationHistoryPage(f.history, back);
                                     }}},
                          &host);
        stack = &routes;
        QVERIFY(routes.start(u"/translate"_s));
        QVERIFY(routes.push(u"/translation-history"_s));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // This pointer must not be used after the back button has been clicked, since the page is
        // then on its way out. The last check searches the host again instead.
        auto *page = host.findChild<TranslationHistoryPage *>();
        QTRY_COMPARE(list(*page)->count(), 3);
        clickRow(*page, 0);
        clickChild(*page, u"backButton"_s);
        QCOMPARE(routes.currentRoute(), u"/translate"_s);
        // Runs the event loop briefly so that pending work of the click and the route change is
        // done before the host is searched.
        QTest::qWait(20);
        QVERIFY(!host.findChild<TranslationHistoryPage *>());
    }

    // The pages fade in over 400 ms when first shown (taking no input meanwhile).
    void fadeIn()
    {
        TranslationFixture f(2, m_clock);
        TranslationHistoryPage page(f.history, hooks());
        open(page);
        // A QPointer becomes null when its widget is deleted. The last check therefore proves that
        // the veil is gone for good and not just hidden or fully transparent.
        QPointer<QWidget> veil = testsupport::child(page, u"fadeInVeil"_s);
        QVERIFY(veil);
        QVERIFY(veil->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(veil->geometry(), page.rect());
        // The limit is well above the length of the fade, so a slow machine does not fail the
        // test.
        QTRY_VERIFY_WITH_TIMEOUT(!veil, 1500);
    }

    // A page that goes stops the speech only while the words are its own: what another page
    // said since goes on.
    void leavingStopsOnlyThePagesOwnSpeech_data()
    {
        // The columns say who spoke and how many stops are expected when the page goes. All four
        // combinations are listed, and only a page whose words are the latest may stop the speech.
        QTest::addColumn<bool>("pageSpoke");
        QTest::addColumn<bool>("otherSpokeSince");
        QTest::addColumn<int>("stops");
        QTest::newRow("nothing said") << false << false << 0;
        QTest::newRow("the page spoke last") << true << false << 1;
        QTest::newRow("another page spoke since") << true << true << 0;
        QTest::newRow("only another page spoke") << false << true << 0;
    }
    void leavingStopsOnlyThePagesOwnSpeech()
    {
        QFETCH(bool, pageSpoke);
        QFETCH(bool, otherSpokeSince);
        QFETCH(int, stops);
        TranslationFixture f(2, m_clock);
        // A lambda without a result, since the QTRY and QVERIFY macros return without a value. It
        // waits for the rows, selects the first group and speaks its original text.
        const auto speakOriginal = [](TranslationHistoryPage &page) {
            QTRY_COMPARE(rowIds(page).size(), 2);
            clickRow(page, 0);
            clickChild(*testsupport::child(page, u"originalSection"_s), u"speakChip"_s);
        };
        // Declared outside the inner block so that it survives the page under test. Its own
        // destruction comes after the last check and cannot add to the count.
        TranslationHistoryPage other(f.history, hooks());
        {
            TranslationHistoryPage page(f.history, hooks());
            open(page);
            if (pageSpoke)
                speakOriginal(page);
            if (otherSpokeSince) {
                open(other);
                speakOriginal(other);
            }
            // Counts the texts spoken so far, 0 to 2 depending on the row, and makes sure that
            // nothing was stopped while both pages were alive. The stop expected below can then
            // only come from the end of the block.
            QCOMPARE(m_speech.calls.filter(u"speak "_s).size(),
                     int(pageSpoke) + int(otherSpokeSince));
            QCOMPARE(m_speech.stops, 0);
        }
        QCOMPARE(m_speech.stops, stops);
    }

    // A group whose results cannot be read is listed and says so in its details.
    void unreadableGroupSaysSo()
    {
        TranslationFixture f(2, m_clock);
        bool ok = false;
        // Damages the results of group 1 directly in the file, before a page has been made over
        // it. Its other columns stay intact, so the group can still be listed in its place.
        testsupport::rawSql(f.db.filePath(),
                            {u"UPDATE translation_history_groups SET translation_results_json = "
                             "'not json' WHERE id = '1'"_s},
                            &ok);
        QVERIFY(ok);
        TranslationHistoryPage page(f.history, hooks());
        open(page);
        QTRY_COMPARE(rowIds(page), (QStringList{u"0"_s, u"1"_s}));
        clickRow(page, 1);
        QVERIFY(testsupport::shown(testsupport::child(page, u"entriesUnreadable"_s), page));
        clickRow(page, 0);
        // Searches only the panel now shown in the scroll area, not the whole page. Going from the
        // damaged group to a readable one must leave no notice in it.
        const QWidget *details = testsupport::child<QScrollArea>(page, u"detailsPanel"_s)->widget();
        QVERIFY(!details->findChild<QWidget *>(u"entriesUnreadable"_s));
    }

    void polishClearButtonFollowsTheList()
    {
        // Adds a result through the provider while the page is open. The page has to follow the
        // provider by itself, showing the new row and the clear button without being opened again.
        EmptyHistories histories(m_clock);
        const std::unique_ptr<HistoryListPage> page = histories.page(u"polish"_s, hooks());
        open(*page);
        QTRY_VERIFY(testsupport::shown(testsupport::child(*page, u"emptyState"_s), *page));
        QVERIFY(!testsupport::shown(testsupport::child(*page, u"clearAllButton"_s), *page));
        QCoro::waitFor(histories.polishes.addPolishResult(u"a"_s, u"A"_s, PolishMode(1), u"m"_s,
                                                          u"txt"_s, u"Text."_s));
        QTRY_VERIFY(testsupport::shown(testsupport::child(*page, u"clearAllButton"_s), *page));
        QCOMPARE(labelText(*list(*page)->itemWidget(list(*page)->item(0)), u"rowBadge"_s),
                 u"1个结果"_s);
    }

    // A mode has the name of the polish page's mode switch or style chip, in the interface's
    // language.
    void polishModeTags_data()
    {
        // Each locale covers modes 0 to 3, and the Chinese rows add mode 7, which does not exist
        // and must look like mode 1. The colour belongs to the mode and is the same in both
        // languages.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("heading");
        const QString zh = u"zh_CN"_s;
        const QString en = u"en_US"_s;
        const QString zhHeading = u"润色结果 (1)"_s;
        const QString enHeading = u"Polish Results (1)"_s;
        QTest::newRow("explanation") << zh << 0 << u"文字解析"_s << QColor(0xED8936) << zhHeading;
        QTest::newRow("correct") << zh << 1 << u"纠错润色"_s << QColor(0x3182CE) << zhHeading;
        QTest::newRow("concise") << zh << 2 << u"简洁表达"_s << QColor(0x805AD5) << zhHeading;
        QTest::newRow("rich") << zh << 3 << u"丰富表达"_s << QColor(0x38A169) << zhHeading;
        QTest::newRow("unknown mode") << zh << 7 << u"纠错润色"_s << QColor(0x3182CE) << zhHeading;
        QTest::newRow("explanation, en")
                << en << 0 << u"Word Explain"_s << QColor(0xED8936) << enHeading;
        QTest::newRow("correct, en")
                << en << 1 << u"Correct Polish"_s << QColor(0x3182CE) << enHeading;
        QTest::newRow("concise, en") << en << 2 << u"Concise"_s << QColor(0x805AD5) << enHeading;
        QTest::newRow("rich, en") << en << 3 << u"Enrich"_s << QColor(0x38A169) << enHeading;
    }
    void polishModeTags()
    {
        QFETCH(QString, locale);
        QFETCH(int, mode);
        QFETCH(QString, tag);
        QFETCH(QColor, color);
        QFETCH(QString, heading);
        // The locale is set before the page is built, and the next init() turns it back to
        // Chinese.
        testsupport::setLocale(locale);
        // The result carries both a polished text and an explanation. Whether the explanation is
        // shown is thus decided by the mode and not by which field happens to be filled.
        const PolishHistory result =
                PolishHistory::create(u"e"_s, u"Engine"_s, mode, u"m"_s, u"Polished."_s,
                                      testsupport::noon(), u"It means."_s);
        OnePolishGroup group(m_clock, result);
        QVERIFY(group.stored);
        PolishHistoryPage page(group.history, hooks());
        const QWidget *card = openOnlyResult(page, result);
        QVERIFY(card);
        const Pill *modeTag = testsupport::child<Pill>(*card, u"modeTag"_s);
        QCOMPARE(modeTag->text(), tag);
        QCOMPARE(modeTag->color(), color);
        QCOMPARE(modeTag->look(), Pill::Look::Filled);
        // Rewrites show the polished text; explanations their explanation.
        const bool explanation = mode == 0;
        QCOMPARE(testsupport::shown(testsupport::child(*card, u"explanation"_s), page),
                 explanation);
        QVERIFY(testsupport::child<ActionChipWidget>(*card, u"copyChip"_s));
        QCOMPARE(labelText(page, u"resultsHeading"_s), heading);
    }

    void explanationBlocksFollowTheirFields_data()
    {
        // The `blocks` column lists what must be visible; any other block the test knows must be
        // hidden. In the second row a phonetic is stored but not expected, because it is shown
        // only together with an explanation, and the copy chip is missing for the same lack.
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<QString>("phonetic");
        QTest::addColumn<QStringList>("keyPoints");
        QTest::addColumn<QStringList>("blocks"); // object names shown
        QTest::addColumn<bool>("copy");
        QTest::newRow("all parts") << u"Means x."_s << u"/x/"_s << QStringList{u"k1"_s, u"k2"_s}
                                   << QStringList{u"phonetic"_s, u"explanation"_s, u"keyPoint"_s,
                                                  u"detailedAnalysis"_s, u"context"_s}
                                   << true;
        QTest::newRow("phonetic without explanation")
                << QString() << u"/x/"_s << QStringList{u"k1"_s}
                << QStringList{u"keyPoint"_s, u"detailedAnalysis"_s, u"context"_s} << false;
        QTest::newRow("no key points")
                << u"Means x."_s << QString() << QStringList()
                << QStringList{u"explanation"_s, u"detailedAnalysis"_s, u"context"_s} << true;
    }
    void explanationBlocksFollowTheirFields()
    {
        QFETCH(QString, explanation);
        QFETCH(QString, phonetic);
        QFETCH(QStringList, keyPoints);
        QFETCH(QStringList, blocks);
        QFETCH(bool, copy);
        // The result is in mode 0 with no polished text. The analysis and the context are always
        // filled, which is why both appear in each row's list of blocks.
        const PolishHistory result = PolishHistory::create(
                u"e"_s, u"Engine"_s, 0, u"m"_s, QString(), testsupport::noon(), explanation,
                phonetic, u"Analysis."_s, keyPoints, u"Context."_s);
        OnePolishGroup group(m_clock, result);
        QVERIFY(group.stored);
        PolishHistoryPage page(group.history, hooks());
        const QWidget *card = openOnlyResult(page, result);
        // Goes through all the blocks and not just the expected ones, so a block that should be
        // hidden fails the test as well. The message names the block concerned.
        for (const QString &name :
             {u"phonetic"_s, u"explanation"_s, u"keyPoint"_s, u"detailedAnalysis"_s, u"context"_s})
            QVERIFY2(testsupport::shown(testsupport::child(*card, name), page)
                             == blocks.contains(name),
                     qPrintable(name));
        // Each key point has a label of its own: "k1" and "k2" give two, an empty list gives none.
        QCOMPARE(card->findChildren<QLabel *>(u"keyPoint"_s).size(), keyPoints.size());
        QCOMPARE(bool(testsupport::child(*card, u"copyChip"_s)), copy);
    }

    // The polish history's search, time filter, paging and hints follow the interface's
    // language where the tables hold the text.
    void polishHistoryInEnglish()
    {
        testsupport::setLocale(u"en_US"_s);
        QTemporaryDir dir;
        PolishHistoryDatabase pdb(dir.filePath(u"p.db"_s), m_clock);
        // 21 groups are the fewest that need a second page, which brings up the pagination bar and
        // its texts. They all have the same time, so the test does not rely on which of them is in
        // row 0.
        for (int i = 0; i < 21; ++i) {
            const PolishHistory result = PolishHistory::create(u"e"_s, u"Engine"_s, 1, u"m"_s,
                                                               u"Fixed."_s, testsupport::noon());
            QVERIFY(QCoro::waitFor(pdb.insertGroup({QString::number(i),
                                                    u"text "_s + QString::number(i),
                                                    testsupport::noon(),
                                                    {result}})));
        }
        PolishHistoryProvider polishes(pdb, m_clock);
        PolishHistoryPage page(polishes, hooks());
        openWithRows(page, 20);
        QCOMPARE(labelText(page, u"pageTitle"_s), u"Polish History"_s);
        QCOMPARE(labelText(*list(page)->itemWidget(list(page)->item(0)), u"rowBadge"_s),
                 u"1 results"_s);
        clickChild(page, u"clearAllButton"_s);
        CommonDialog *dialog = testsupport::openDialog(page);
        QVERIFY(dialog);
        // Prints the text actually found on failure, since contains() alone would only report
        // false.
        QVERIFY2(labelText(*dialog, u"commonDialogContent"_s)
                         .contains(u"Are you sure you want to clear all polish history?"_s),
                 qPrintable(labelText(*dialog, u"commonDialogContent"_s)));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QCOMPARE(qobject_cast<QLineEdit *>(
                         testsupport::child<CustomTextField>(page, u"searchField"_s)->editor())
                         ->placeholderText(),
                 u"Search history"_s);
        QCOMPARE(labelText(page, u"timeFilterLabel"_s), u"Time Filter:"_s);
        QStringList chips;
        // Collects the chips by key in a fixed order, so each label is tied to the filter it
        // switches on.
        for (const QString &key : {u"all"_s, u"today"_s, u"week"_s, u"month"_s})
            chips << testsupport::child<QPushButton>(page, u"timeChip_"_s + key)->text();
        QCOMPARE(chips, (QStringList{u"All"_s, u"Today"_s, u"This week"_s, u"This month"_s}));
        QCOMPARE(labelText(page, u"selectHint"_s),
                 u"Select a history item from the left to view details"_s);
        QCOMPARE(labelText(page, u"totalLabel"_s), u"Total 21 · 20 per page"_s);
        QCOMPARE(testsupport::child<QPushButton>(page, u"nextPage"_s)->toolTip(), u"Next"_s);
        clickRow(page, 0);
        QCOMPARE(labelText(*testsupport::child(page, u"originalSection"_s), u"sectionTitle"_s),
                 u"Original Text"_s);
        settle(page);
        QVERIFY(!testsupport::saveScreenshot(page, u"polish-history-paged"_s,
                                             HistoryListPage::kWindowSize)
                         .isEmpty());
    }

    void closingTheWindowGoesBackOnce_data()
    {
        // `backs` is the number of times the page may ask to go back after two closes. It also
        // tells whether the page handles the close at all.
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("backs");
        QTest::newRow("polish history") << u"polish"_s << 1;
        QTest::newRow("favorites") << u"favorites"_s << 1;
        QTest::newRow("translation history: no part in it") << u"translation"_s << 0;
    }
    void closingTheWindowGoesBackOnce()
    {
        QFETCH(QString, page);
        QFETCH(int, backs);
        EmptyHistories histories(m_clock);
        const std::unique_ptr<HistoryListPage> shownPage = histories.page(page, hooks());
        open(*shownPage);
        // Waits until the page has set up its window; until then the visible flag would say
        // nothing about the closes that follow.
        QTRY_VERIFY(m_window->visible);
        // Two closes from the title bar: one goes back, and the window stays open on the pages
        // that keep the close; the others let it hide.
        m_window->userClose();
        m_window->userClose();
        QCOMPARE(m_backs, backs);
        // A page that went back keeps its window visible. Translation history has no part in the
        // close, so there the window is hidden.
        QCOMPARE(m_window->visible, backs > 0);
        // Detaches the page before it is destroyed at the end of the test, as m_shown lives on
        // with the test object.
        m_shown.setPage(nullptr);
    }

    void favoritesFilter_data()
    {
        // The ids are listed newest first, as the page shows them. The favorites sit on the
        // limits: "midnight" is exactly the start of the day and "week-edge" exactly 7 days old,
        // and both fall outside their period, while one second after midnight is inside.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("all") << QString() << u"all"_s
                             << QStringList{u"now"_s, u"after-midnight"_s, u"midnight"_s,
                                            u"week-edge"_s, u"old"_s};
        QTest::newRow("today: strictly after midnight")
                << QString() << u"today"_s << QStringList{u"now"_s, u"after-midnight"_s};
        QTest::newRow("week: strictly after 7 days")
                << QString() << u"week"_s
                << QStringList{u"now"_s, u"after-midnight"_s, u"midnight"_s};
        QTest::newRow("month") << QString() << u"month"_s
                               << QStringList{u"now"_s, u"after-midnight"_s, u"midnight"_s,
                                              u"week-edge"_s};
        QTest::newRow("upper case finds lower case")
                << u"APPLE"_s << u"all"_s << QStringList{u"now"_s};
        QTest::newRow("engine name counts") << u"deepl"_s << u"all"_s << QStringList{u"old"_s};
        QTest::newRow("trailing space is kept")
                << u"red "_s << u"all"_s << QStringList{u"midnight"_s};
        QTest::newRow("nothing matches") << u"zzz"_s << u"all"_s << QStringList();
    }
    void favoritesFilter()
    {
        QFETCH(QString, search);
        QFETCH(QString, filter);
        QFETCH(QStringList, ids);
        FavoriteProvider favorites(FavoriteDb::instance(), m_clock);
        const QDateTime midnight(testsupport::noon().date(), QTime(0, 0));
        // 604,800 seconds are exactly 7 days, and 40 days lie beyond the month. The expression for
        // "midnight" yields "red x", so a search for "red " with its space finds it but not
        // "reddish", and a search for "apple" finds only "an apple".
        const QList<std::tuple<QString, QDateTime, QString, QString>> saved{
                {u"old"_s, testsupport::noon().addDays(-40), u"plain"_s, u"DeepL"_s},
                {u"week-edge"_s, testsupport::noon().addSecs(-604'800), u"plain"_s, u"A"_s},
                {u"midnight"_s, midnight, u"red apple"_s.left(3) + u" x"_s, u"A"_s},
                {u"after-midnight"_s, midnight.addSecs(1), u"reddish"_s, u"A"_s},
                {u"now"_s, testsupport::noon(), u"an apple"_s, u"A"_s},
        };
        for (const auto &[id, time, translated, engine] : saved) {
            // Adding a favorite takes its time from the clock, so the clock is moved before each
            // one. It must be back at noon before the page is made, because the filters count from
            // the same clock.
            m_clock.set(time);
            OrdinaryFavorite favorite;
            favorite.engineId = engine.toLower();
            favorite.engineName = engine;
            favorite.originalText = u"text "_s + id;
            favorite.result.id = id;
            favorite.sourceLanguage = u"英语"_s;
            favorite.targetLanguage = u"中文"_s;
            favorite.translatedText = translated;
            QCoro::waitFor(favorites.addFavorite(favorite));
        }
        m_clock.set(testsupport::noon());
        FavoritesPage page(favorites, m_clock, hooks());
        openWithRows(page, 5);
        clickRow(page, 0); // "now", which some filters leave out
        QTest::keyClicks(testsupport::child<CustomTextField>(page, u"searchField"_s)->editor(),
                         search);
        clickChild(page, u"timeChip_"_s + filter);
        // Compared without polling: the favorites are filtered at once, unlike the translation
        // history, whose rows come from a new load.
        QCOMPARE(rowIds(page), ids);
        QCOMPARE(page.filteredFavorites().size(), ids.size());
        // The selection stays in the details panel; nothing else is highlighted. Beside a list
        // where nothing matches, the panel shows only its hint until the search is cleared.
        QCOMPARE(page.selectedId(), u"now"_s);
        QCOMPARE(testsupport::shown(testsupport::child(page, u"noMatch"_s), page), ids.isEmpty());
        QCOMPARE(testsupport::shown(testsupport::child(page, u"selectHint"_s), page),
                 ids.isEmpty());
        // With no match the details are taken away, but the selection is not. Emptying the search
        // and going back to all must bring the details of "now" back without another click.
        if (ids.isEmpty()) {
            QTRY_VERIFY(!testsupport::child(page, u"originalSection"_s));
            testsupport::child<CustomTextField>(page, u"searchField"_s)->setText(QString());
            clickChild(page, u"timeChip_all"_s);
        }
        QTRY_COMPARE(labelText(*testsupport::child(page, u"originalSection"_s), u"sectionText"_s),
                     u"text now"_s);
    }

    void favoritesDeleteAndClear()
    {
        FavoriteProvider favorites(FavoriteDb::instance(), m_clock);
        for (const QString &id : {u"f1"_s, u"f2"_s}) {
            OrdinaryFavorite favorite;
            favorite.engineName = u"E"_s;
            favorite.originalText = id;
            favorite.result.id = id;
            favorite.translatedText = id + u" 译"_s;
            QCoro::waitFor(favorites.addFavorite(favorite));
        }
        RecordingNotifier notifier;
        FavoritesPage page(favorites, m_clock, hooks());
        openWithRows(page, 2);
        // Both favorites were saved at the same clock time, so the test takes the id of the top
        // row from the list and does not assume which one it is.
        const QString first = rowIds(page).first();
        clickRow(page, 0);
        clickChild(page, u"deleteButton"_s);
        QTest::mouseClick(testsupport::openDialog(page)->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(list(page)->count(), 1);
        QVERIFY(!rowIds(page).contains(first));
        // Deleting the selected favorite selects no neighbour: the selection becomes empty and the
        // hint returns.
        QCOMPARE(page.selectedId(), QString());
        QVERIFY(testsupport::shown(testsupport::child(page, u"selectHint"_s), page));

        clickChild(page, u"clearAllButton"_s);
        QTest::mouseClick(testsupport::openDialog(page)->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(testsupport::shown(testsupport::child(page, u"emptyState"_s), page));
        // The one toast comes from the clear. The deletion before it ran with the same notifier
        // and must not have added one.
        QCOMPARE(notifier.toasts, QStringList{localizedText(u"all_favorites_cleared"_s)});
        QVERIFY(favorites.favorites().isEmpty());
    }

    // A refresh (a search keystroke, a page loaded) keeps the rows still listed and the details
    // panel of the selected group, with its scroll position.
    void refreshKeepsRowsAndTheDetails()
    {
        TranslationFixture f(0, m_clock);
        // 12 results of 6 lines each make the details tall enough to scroll beyond 300, and 30
        // groups leave a second page to load.
        QList<TranslationHistory> many;
        for (int e = 0; e < 12; ++e)
            many << translation(u"e"_s + QString::number(e), numberedLines(6, u"译文"_s));
        for (int i = 0; i < 30; ++i) {
            QVERIFY(QCoro::waitFor(
                    f.db.insertGroup({QString::number(i), u"text "_s + QString::number(i),
                                      testsupport::noon().addSecs(-i * 60), many})));
        }
        TranslationHistoryPage page(f.history, hooks());
        openWithRows(page, 20);
        clickRow(page, 1);
        auto *details = testsupport::child<QScrollArea>(page, u"detailsPanel"_s);
        // Two QPointers keep track of the details panel and of row 1. They become null if the
        // widget is deleted, so the checks below can tell a kept widget from one that was rebuilt
        // with the same content.
        QPointer<QWidget> panel = details->widget();
        QTRY_VERIFY(details->verticalScrollBar()->maximum() > 300);
        details->verticalScrollBar()->setValue(300);
        QPointer<QWidget> row = list(page)->itemWidget(list(page)->item(1));

        // Each group's text starts with "text", so searching for "t" reloads the list without
        // changing which groups belong in it. The search must have finished loading before the
        // next page is asked for.
        QTest::keyClicks(testsupport::child<CustomTextField>(page, u"searchField"_s)->editor(),
                         u"t"_s);
        QTRY_COMPARE(f.history.searchText(), u"t"_s);
        QTRY_VERIFY(!f.history.isLoading());
        clickChild(page, u"nextPage"_s);
        QTRY_COMPARE(list(page)->count(), 30);
        // The same panel has to be in place at the same scroll position, and row 1 has to be the
        // same widget and still highlighted.
        QVERIFY(panel && details->widget() == panel);
        QCOMPARE(details->verticalScrollBar()->value(), 300);
        QVERIFY(row && list(page)->itemWidget(list(page)->item(1)) == row);
        QVERIFY(row->property("selected").toBool());
    }

    // Long texts and many engines never widen a row: the text ends with "…" after two lines
    // (one for favorites), the chips wrap, and the list never scrolls sideways.
    void longRowsAreCutWithAnEllipsis()
    {
        // Uses two kinds of long text: a sentence of 43 characters repeated 8 times, which can
        // wrap at its spaces, and a word of 20 letters repeated 12 times, 240 without a space.
        // Nine engines on the first row give more chips than a single result does.
        TranslationFixture f(0, m_clock);
        QList<TranslationHistory> engines;
        for (int e = 0; e < 9; ++e)
            engines << translation(u"engine"_s + QString::number(e), u"x"_s);
        const QString longText = u"An unusually long sentence that never ends "_s.repeated(8);
        QVERIFY(QCoro::waitFor(
                f.db.insertGroup({u"long"_s, longText, testsupport::noon(), engines})));
        QVERIFY(QCoro::waitFor(f.db.insertGroup({u"word"_s,
                                                 u"Supercalifragilistic"_s.repeated(12),
                                                 testsupport::noon(),
                                                 {engines.first()}})));
        TranslationHistoryPage page(f.history, hooks());
        openWithRows(page, 2);
        for (int i = 0; i < 2; ++i) {
            QWidget *row = list(page)->itemWidget(list(page)->item(i));
            const QString shown = labelText(*row, u"rowText"_s);
            QVERIFY2(shown.endsWith(u"…"_s), qPrintable(shown));
            // One line break at most means two lines at most. The width is compared with the
            // viewport, as the list itself also includes its frame and scroll bar.
            QVERIFY(shown.count(u'\n') <= 1);
            QVERIFY(row->width() <= list(page)->viewport()->width());
        }
        QCOMPARE(list(page)->horizontalScrollBar()->maximum(), 0);
    }

    // A store that cannot be read says so, with its file, instead of "no history yet".
    void damagedStoresShowAsSuch_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("translation history") << u"translation"_s;
        QTest::newRow("polish history") << u"polish"_s;
        QTest::newRow("favorites, every entry damaged") << u"favorites"_s;
    }
    void damagedStoresShowAsSuch()
    {
        QFETCH(QString, page);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"damaged.db"_s);
        // Writes plain text where a database is expected. The translation and the polish store are
        // both opened on this one file, but only the page named by the row is shown.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray("this was a history file ").repeated(100));
        damaged.close();
        TranslationHistoryDatabase tdb(file, m_clock);
        TranslationHistoryProvider translations(tdb, m_clock);
        PolishHistoryDatabase pdb(file, m_clock);
        PolishHistoryProvider polishes(pdb, m_clock);
        FavoriteProvider favorites(FavoriteDb::instance(), m_clock);
        // The favorites have no file of their own to damage, so one entry is stored whose id is a
        // number, where favorites otherwise carry a text. As it is the only entry, there is
        // nothing readable left to list.
        QVERIFY(QCoro::waitFor(FavoriteDb::instance().put(FavoriteDb::keyOf(u"f1"_s),
                                                          Json(std::string("{\"id\": 1}")))));
        std::unique_ptr<HistoryListPage> shownPage;
        if (page == u"translation"_s)
            shownPage = std::make_unique<TranslationHistoryPage>(translations, hooks());
        else if (page == u"polish"_s)
            shownPage = std::make_unique<PolishHistoryPage>(polishes, hooks());
        else
            shownPage = std::make_unique<FavoritesPage>(favorites, m_clock, hooks());
        open(*shownPage);
        QTRY_VERIFY(testsupport::shown(testsupport::child(*shownPage, u"errorView"_s), *shownPage));
        QVERIFY(!testsupport::shown(testsupport::child(*shownPage, u"emptyState"_s), *shownPage));
        // Only the two pages with a file of their own must name it in the message.
        if (page != u"favorites"_s)
            QVERIFY(labelText(*shownPage, u"errorText"_s).contains(file));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    // Takes the pictures of all three pages in one language, then those of a word study, an empty
    // history and a store that cannot be read. Each picture waits for the state it should show,
    // and a failed save ends the test there.
    void screenshots()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        const QSize size = HistoryListPage::kWindowSize;

        TranslationFixture f(25, m_clock);
        // The newest group, shown in the details: an engine without a model beside one with.
        TranslationHistory baidu = translation(u"b"_s, u"敏捷的棕色狐狸"_s);
        baidu.engineName = u"百度翻译"_s;
        baidu.modelName = u"unknown"_s;
        // Made 60 seconds after noon, which places it above the 25 groups of the fixture, so row 0
        // is the one to select. With 26 groups the pagination bar is in the picture as well.
        QVERIFY(QCoro::waitFor(
                f.db.insertGroup({u"newest"_s,
                                  u"The quick brown fox"_s,
                                  testsupport::noon().addSecs(60),
                                  {translation(u"a"_s, u"快速的棕色狐狸"_s), baidu}})));
        TranslationHistoryPage translations(f.history, hooks());
        openWithRows(translations, 20);
        clickRow(translations, 0);
        settle(translations);
        QVERIFY(!testsupport::saveScreenshot(translations, u"translation-history"_s, size)
                         .isEmpty());
        // The window a 1366 x 768 screen with a panel leaves.
        const QSize small(size.width(), 680);
        QVERIFY(!testsupport::saveScreenshot(translations, u"translation-history-768"_s, small)
                         .isEmpty());
        pictureClearDialog(translations, u"translation-history-clear-dialog"_s);

        QTemporaryDir dir;
        PolishHistoryDatabase pdb(dir.filePath(u"p.db"_s), m_clock);
        const PolishHistory polished = PolishHistory::create(
                u"e"_s, u"DeepSeek"_s, 2, u"chat"_s, u"We met yesterday."_s, testsupport::noon());
        const PolishHistory explained = PolishHistory::create(
                u"k"_s, u"Kimi"_s, 0, u"k1"_s, QString(), testsupport::noon(),
                u"A casual greeting used between friends."_s, u"/haʊ ɪz ɪt ˈɡoʊɪŋ/"_s,
                u"An informal question about someone's well-being."_s,
                QStringList{u"Informal"_s, u"Common in speech"_s}, u"Used among friends."_s);
        // An engine without a model: its record says "unknown", which the card leaves out.
        const PolishHistory corrected =
                PolishHistory::create(u"b"_s, u"百度翻译"_s, 1, u"unknown"_s,
                                      u"We met yesterday."_s, testsupport::noon());
        // One group holds three results in modes 2, 1 and 0, so a single picture shows two
        // rewrites and an explanation with all its parts.
        QVERIFY(QCoro::waitFor(pdb.insertGroup({u"p1"_s,
                                                u"we have meet yesterday"_s,
                                                testsupport::noon(),
                                                {polished, corrected, explained}})));
        PolishHistoryProvider polishes(pdb, m_clock);
        PolishHistoryPage polishPage(polishes, hooks());
        openWithRows(polishPage, 1);
        clickRow(polishPage, 0);
        settle(polishPage);
        QVERIFY(!testsupport::saveScreenshot(polishPage, u"polish-history"_s, size).isEmpty());
        QVERIFY(!testsupport::saveScreenshot(polishPage, u"polish-history-768"_s, small).isEmpty());
        pictureClearDialog(polishPage, u"polish-history-clear-dialog"_s);

        FavoriteProvider favorites(FavoriteDb::instance(), m_clock);
        OrdinaryFavorite favorite;
        favorite.engineName = u"DeepSeek"_s;
        favorite.originalText = u"The weather is lovely today."_s;
        favorite.result.id = u"fav"_s;
        favorite.sourceLanguage = u"英语"_s;
        favorite.targetLanguage = u"中文"_s;
        favorite.translatedText = u"今天天气很好。"_s;
        QCoro::waitFor(favorites.addFavorite(favorite));
        FavoritesPage favoritesPage(favorites, m_clock, hooks());
        openWithRows(favoritesPage, 1);
        clickRow(favoritesPage, 0);
        settle(favoritesPage);
        QVERIFY(!testsupport::saveScreenshot(favoritesPage, u"favorites"_s, size).isEmpty());

        // A stored word study, on both pages that show one.
        LearningFavorite learned = appleFavorite();
        learned.engineName = u"DeepSeek"_s;
        learned.result.id = u"study"_s;
        learned.result.wordDetails = storedStudy();
        learned.result.wordDetails->wordForms.pastTense.reset();
        learned.result.contextSummary = u"A common fruit; also the name of a company."_s;
        learned.result.phoneticUs = u"/ˈæpəl/"_s;
        learned.result.phoneticUk = u"/ˈæp.əl/"_s;
        // The page's own first load must be over, or it could end last with the older list.
        QTRY_VERIFY(!favorites.isLoading());
        // Saves the study a minute later than the favorite already listed, which puts it in row 0
        // for the click below. The clock then goes back to noon for everything that follows.
        m_clock.set(testsupport::noon().addSecs(60));
        QCoro::waitFor(favorites.addLearningFavorite(learned));
        m_clock.set(testsupport::noon());
        QTRY_COMPARE(list(favoritesPage)->count(), 2);
        clickRow(favoritesPage, 0);
        // Waits for the study itself, since the details of the earlier favorite were on screen
        // until the click.
        QTRY_VERIFY(favoritesPage.findChild<WordDetailsSection *>());
        QVERIFY(!testsupport::saveScreenshot(favoritesPage, u"favorites-study"_s, size).isEmpty());

        // A second fixture with a folder of its own, so the study is the only row on its page and
        // the 26 groups above do not get in the way.
        TranslationFixture studies(0, m_clock);
        TranslationHistory studied = translation(u"a"_s, u"苹果"_s);
        studied.engineName = u"DeepSeek"_s;
        studied.isLearningMode = true;
        // Takes the study from the favorite, so both pages are pictured with the same content and
        // can be compared side by side.
        studied.wordDetails = learned.result.wordDetails;
        studied.contextSummary = learned.result.contextSummary;
        studied.phoneticUs = learned.result.phoneticUs;
        studied.phoneticUk = learned.result.phoneticUk;
        QVERIFY(QCoro::waitFor(
                studies.db.insertGroup({u"s"_s,
                                        u"apple"_s,
                                        testsupport::noon(),
                                        {studied, translation(u"b"_s, u"苹果"_s)}})));
        TranslationHistoryPage studyPage(studies.history, hooks());
        openWithRows(studyPage, 1);
        clickRow(studyPage, 0);
        settle(studyPage);
        QVERIFY(!testsupport::saveScreenshot(studyPage, u"translation-history-study"_s, size)
                         .isEmpty());

        EmptyHistories empties(m_clock);
        const std::unique_ptr<HistoryListPage> emptyPage = empties.page(u"translation"_s, hooks());
        open(*emptyPage);
        QTRY_VERIFY(
                testsupport::shown(testsupport::child(*emptyPage, u"emptyState"_s), *emptyPage));
        settle(*emptyPage);
        QVERIFY(!testsupport::saveScreenshot(*emptyPage, u"translation-history-empty"_s, size)
                         .isEmpty());

        // A store that cannot be read.
        QFile damaged(empties.dir.filePath(u"damaged.db"_s));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray("this was a history file ").repeated(100));
        damaged.close();
        TranslationHistoryDatabase damagedDb(damaged.fileName(), m_clock);
        TranslationHistoryProvider unreadable(damagedDb, m_clock);
        TranslationHistoryPage unreadablePage(unreadable, hooks());
        open(unreadablePage);
        QTRY_VERIFY(testsupport::shown(testsupport::child(unreadablePage, u"errorView"_s),
                                       unreadablePage));
        settle(unreadablePage);
        QVERIFY(!testsupport::saveScreenshot(unreadablePage, u"translation-history-unreadable"_s,
                                             size)
                         .isEmpty());
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so its generated moc
// code has to be included after it, as done below.
TAVOLUNE_TEST(TestUiHistory)
#include "tst_ui_history.moc"
