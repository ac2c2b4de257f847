/*
 * Exercises the engine settings page through its widgets: the form's rules, the card list,
 * credentials, import and export, window handling and screenshots. A fixture joins fake services
 * and stores with scripted file dialogs and hooks that record what the page asked for. A test
 * scripts the service or dialogs first, then makes a page, acts on it by click or direct call,
 * waits for a signal or a polled condition, and reads the result from widgets, toasts and stores.
 * Widgets are found by object name and looked up again after a change, because the list may be
 * rebuilt. The locale, window control, time scale and current notifier are shared by the whole
 * process, so a test that changes one has to put it back.
 */
#include "core/clock.h"
#include "core/detach.h"
#include "core/window_manager_setting.h"
#include "db/private_engines_database.h"
#include "host_api/file_dialogs.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/engine_form.h"
#include "pages/settings/engine_form_pane.h"
#include "pages/settings/engine_import_run.h"
#include "pages/settings/translate_settings_page.h"
#include "pages/settings/translate_settings_route.h"
#include "plugins/keychain_secret_store.h"
#include "polish_workspace_fixture.h"
#include "providers/image_recognition_provider.h"
#include "providers/polish_manager_provider.h"
#include "recognition/recognition_cache_manager.h"
#include "services/engine_export_service.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "support/widget_queries.h"
#include "theme/app_theme.h"
#include "widgets/common_dialog.h"
#include "widgets/engine_icon.h"
#include "widgets/overlay_notifier.h"
#include "widgets/page_window.h"
#include "widgets/unified_settings_controls.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The value is a by-value parameter, so it lives in the coroutine's own frame and does not depend
// on the fixture once the call is made. An empty optional stands for a password dialog that was
// cancelled, which differs from an empty password.
QCoro::Task<std::optional<QString>> passwordAnswer(std::optional<QString> value)
{
    co_return value;
}

// The openUrl hook has to return a task, so this gives one that reports success at once. No
// browser is started; what was opened is read from the fixture's list of addresses.
QCoro::Task<bool> launched()
{
    co_return true;
}

// The open and save dialogs, answering a path the test sets.
class ScriptedFileDialogs final : public FileDialogs
{
public:
    // An empty path, here as in saveAnswer, plays the user cancelling the dialog.
    QString openAnswer;
    QString saveAnswer;
    // Counts both kinds of dialog together. A test that expects no dialog at all compares it with
    // 0.
    int shown = 0;
    std::function<void()> onSave; // runs as the save dialog opens

    QCoro::Task<QString> openFile(QString, QString) override
    {
        ++shown;
        const QString answer = openAnswer; // g++ 12 moves from a member named in co_return
        co_return answer;
    }
    QCoro::Task<QString> saveFile(QString, QString, QString) override
    {
        ++shown;
        // The hook runs before the answer is read, at the moment a real dialog would appear. It
        // can look at the page's state at that point, and a path it sets in saveAnswer would still
        // be used.
        if (onSave)
            onSave();
        const QString answer = saveAnswer;
        co_return answer;
    }
};

// A window whose close button the test presses.
class ClosableWindow final : public WindowControl
{
public:
    bool ensureInitialized() override { return true; }
    bool isVisible() const override { return true; }
    bool isFocused() const override { return true; }
    // show, focus and center are kept by name in calls, so a test can ask whether they happened.
    // Sizes and flags keep just the last value set.
    void show() override { calls.append(u"show"_s); }
    void hide() override {}
    void focus() override { calls.append(u"focus"_s); }
    QSizeF size() const override { return currentSize; }
    void setSize(QSizeF size) override { currentSize = size; }
    void setMinimumSize(QSizeF size) override { minimumSize = size; }
    void setMaximumSize(QSizeF size) override { maximumSize = size; }
    QPointF position() const override { return {}; }
    void setPosition(QPointF) override {}
    void center() override { calls.append(u"center"_s); }
    void setAlwaysOnTop(bool) override {}
    void setSkipTaskbar(bool on) override { skipTaskbar = on; }
    void setOpacity(double) override {}
    void setPreventClose(bool on) override { preventClose = on; }
    bool isPreventClose() const override { return preventClose; }
    // Goes through the base's notify, so the press reaches the listeners registered at that
    // moment. After a page has gone, another press therefore shows whether it left a listener
    // behind.
    void pressClose() { notify(&WindowListener::onWindowClose); }

    QStringList calls;
    // Differs from the 1200 by 800 that a stand-alone page sets, so an unchanged value shows that
    // an embedded page left the window alone.
    QSizeF currentSize{800, 600};
    QSizeF minimumSize;
    QSizeF maximumSize;
    // Starts as true, and preventClose below as false, which is the opposite of what a stand-alone
    // page is expected to set. Finding the other value then means that the page made the call.
    bool skipTaskbar = true;
    bool preventClose = false;
};

// The engine holders of the workspace fixture, the polish and recognition holders, an exporter
// over scripted dialogs, and the page's hooks.
struct EnginePageFixture : PolishWorkspaceFixture
{
    // Members are built in the order of their declaration, not of this list: caches comes before
    // recognition and dialogs before exporter, which take references to them. Keep that order when
    // adding a member. A failed setup cannot end a test from a constructor, so tests check ready
    // themselves.
    EnginePageFixture()
        : polish(services, engines, settings, settingDb, prompts)
        , recognition(services, engines, settings, settingDb, prompts, caches, clock)
        , exporter(std::make_shared<EngineExportService>(
                  store, dialogs, [this] { return engines.fetchEngines(); }, clock))
    {
        // The polish holder's stored switches are loaded before a page exists, so its first list
        // is not drawn from a holder that has yet to load.
        QCoro::waitFor(polish.loadLocalSettings());
    }
    ~EnginePageFixture()
    {
        // The holders live until exit in the application: let the loads pages started end first.
        // A finished fetch starts the polish holder's own reload, which runs a few turns later.
        (void)QTest::qWaitFor([this] { return !engines.isLoading(); }, 5000);
        // The wait above may time out without failing the test. This pause turns the event loop so
        // that a reload started by the finished fetch gets going before the two loads below are
        // awaited.
        QTest::qWait(50);
        QCoro::waitFor(polish.loadLocalSettings());
        QCoro::waitFor(recognition.loadSelectedImageRecognitionEngine());
        // One more stretch of the event loop for whatever the two loads left queued. The members
        // are destroyed right after this body, and a late callback would then reach a holder that
        // is gone.
        QTest::qWait(50);
    }

    // Makes a page whose hooks read the fixture's fields when they are called, so loggedIn and
    // password may still be changed after the page exists. The fixture must outlive the page;
    // tests declare it first, so the page is destroyed before it. The setting type is 0 for
    // translation, 1 for polish and 2 for image recognition.
    std::unique_ptr<TranslateSettingsPage> page(int settingType, bool embedded = true)
    {
        TranslateSettingsServices pageServices{engines, services.apiClient(), exporter, &polish,
                                               &recognition};
        TranslateSettingsHooks hooks;
        hooks.isLoggedIn = [this] {
            return loggedIn;
        };
        // Keeps the order and kind of the requests: true for an export, false for an import. An
        // empty list shows that an action ended before it came to the password.
        hooks.askPassword = [this](bool forExport) {
            askedForExport.append(forExport);
            return passwordAnswer(password);
        };
        hooks.goBack = [this] {
            ++backs;
        };
        hooks.openUrl = [this](QUrl url) {
            opened.append(url);
            return launched();
        };
        auto created = std::make_unique<TranslateSettingsPage>(settingType, std::move(pageServices),
                                                               std::move(hooks), embedded);
        // A fixed size keeps the number of rows in sight and the click positions independent of
        // the platform's default size. It is also the size the screenshots use.
        created->resize(1100, 760);
        return created;
    }

    // Private engines straight into the store.
    QString addPrivate(const QString &name, std::optional<Company> company = std::nullopt)
    {
        // Key and model are derived from the name, and tests count on it: the name Own gives the
        // key sk-Own and the model model-Own. Without a company the engine is a custom one.
        NewLocalEngine engine;
        engine.name = name;
        engine.company = std::move(company);
        engine.apiKey = u"sk-"_s + name;
        engine.customModel = u"model-"_s + name;
        engine.baseUrl = u"https://engine.example/v1"_s;
        // Created through the engines holder but past the page's form, and awaited, so the engine
        // is stored when this returns. A failed creation gives an empty id, which callers check
        // where it matters.
        return QCoro::waitFor(engines.createLocalEngine(engine)).value_or(QString());
    }

    // Declared before recognition, which is given a reference to it in the constructor. The same
    // holds for dialogs and exporter below.
    RecognitionCacheManager caches{clock};
    PolishManagerProvider polish;
    ImageRecognitionProvider recognition;
    ScriptedFileDialogs dialogs;
    std::shared_ptr<EngineExportService> exporter;
    bool loggedIn = true;
    // An empty optional makes the password hook answer as a cancelled dialog.
    std::optional<QString> password = u"secret-pass"_s;
    QList<bool> askedForExport;
    QList<QUrl> opened;
    int backs = 0;
};

// Waits for the page's next finished action; actions that need no waiting finish at once.
struct Finished
{
    // Make this before starting the action: the spy records just the signals sent after it was
    // attached, so an action that ends at once would otherwise be missed.
    explicit Finished(TranslateSettingsPage *page)
        : spy(page, &TranslateSettingsPage::actionFinished)
    {}
    bool wait(int timeout = 10000)
    {
        // Compares with the count seen so far instead of waiting for a fresh signal. If one action
        // was awaited and seen is 1, a refusal that has already raised the count to 2 makes the
        // next wait return at once.
        const bool ok = QTest::qWaitFor([this] { return spy.size() > seen; }, timeout);
        // Takes over the whole count, so several actions that ended since the last wait are
        // consumed together. It is also updated after a timeout, and a later wait then asks for a
        // newer signal.
        seen = spy.size();
        return ok;
    }
    QSignalSpy spy;
    qsizetype seen = 0;
};

// Gives the cards that would show if the page were shown, so it also works on a page that was not.
// Cards hidden inside the page are left out. The order is that of the child objects, which need
// not be the order on screen; shownIds sorts for that.
QList<QFrame *> cards(const QWidget &page)
{
    QList<QFrame *> visible;
    for (QFrame *card : page.findChildren<QFrame *>(u"engineCard"_s)) {
        if (card->isVisibleTo(&page))
            visible.append(card);
    }
    return visible;
}

// Returns null when the engine has no visible card. Look the switch up again after a change
// instead of keeping the pointer, since a rebuild of the list may replace the card it sits in.
UnifiedSwitch *switchOf(const QWidget &page, const QString &engineId)
{
    for (QFrame *card : cards(page)) {
        if (card->property("engineId").toString() == engineId)
            return card->findChild<UnifiedSwitch *>(u"engineSwitch"_s);
    }
    return nullptr;
}

// A user's click on a switch.
void flip(UnifiedSwitch *toggle)
{
    // QVERIFY returns from this helper alone: on a null switch the test is marked as failed, but
    // the caller carries on with its next statement.
    QVERIFY(toggle);
    // Without a position, QTest clicks the middle of the widget.
    QTest::mouseClick(toggle, Qt::LeftButton);
}

// Finds the first visible button of that name and, if a property is given, with that property's
// value compared as text. Null is a normal answer, so tests also use it to check that a button is
// absent. Entries of one kind share an object name and are told apart by a property such as
// companyId.
QPushButton *visibleButton(const QWidget &page, const QString &name, const QString &property = {},
                           const QString &value = {})
{
    for (QPushButton *button : page.findChildren<QPushButton *>(name)) {
        if (button->isVisibleTo(&page)
            && (property.isEmpty()
                || button->property(property.toLatin1().constData()).toString() == value))
            return button;
    }
    return nullptr;
}

// A small PNG of one colour, as an icon address serves it.
QByteArray pngOf(const QColor &color, QSize size = QSize(8, 8))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // QBuffer writes straight into the byte array, so the encoded image is in bytes as soon as
    // save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Whether the middle of the widget shows `color` (an image drawn there, not the letter disc).
bool showsColor(QWidget *widget, const QColor &color)
{
    if (!widget)
        return false;
    // grab renders the widget itself, so the check does not depend on other windows or on the page
    // being in front.
    const QImage image = widget->grab().toImage();
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    // Each channel may be off by 3 to allow for rounding in scaling and painting. Against a green
    // of (10, 200, 30), a pixel of (12, 198, 30) passes and one of (14, 200, 30) does not.
    return qAbs(middle.red() - color.red()) <= 3 && qAbs(middle.green() - color.green()) <= 3
            && qAbs(middle.blue() - color.blue()) <= 3;
}

// Whether the icon shows its letter disc: the disc's colour above the letter.
bool showsDisc(EngineIcon *icon)
{
    if (!icon)
        return false;
    const QImage image = icon->grab().toImage();
    // Taken at half the width and a sixth of the height, above the letter that sits in the middle.
    // In a grab of 48 by 48 pixels that is the point (24, 8).
    const QColor top = image.pixelColor(image.width() / 2, image.height() / 6);
    const QColor disc = icon->discColor();
    return qAbs(top.red() - disc.red()) <= 3 && qAbs(top.green() - disc.green()) <= 3
            && qAbs(top.blue() - disc.blue()) <= 3;
}

// The result is typed as a plain widget, though it is the card's EngineIcon or null; callers that
// need showsDisc cast it back. Null passes through both colour checks as false, so polling may
// begin before the card exists.
QWidget *iconOfCard(const QWidget &page, const QString &engineId)
{
    for (QFrame *card : cards(page)) {
        if (card->property("engineId").toString() == engineId)
            return card->findChild<EngineIcon *>();
    }
    return nullptr;
}

// Null while the engine has no visible card, which in a long list can just mean that its card is
// not built yet.
QFrame *cardOf(const QWidget &page, const QString &engineId)
{
    for (QFrame *card : cards(page)) {
        if (card->property("engineId").toString() == engineId)
            return card;
    }
    return nullptr;
}

// Far more engines than one step of the list's building makes cards for, on any machine.
constexpr int kLongList = 120;
// So many that the list is still building its cards a few turns after its first ones show.
constexpr int kVeryLongList = 400;

// The translation engine page over a list of kVeryLongList engines, shown.
std::unique_ptr<TranslateSettingsPage> shownVeryLongList(EnginePageFixture &f)
{
    // The ids run from e0 to e399, so the expected position of an engine can be read from its id.
    Json list = Json::array();
    for (int i = 0; i < kVeryLongList; ++i)
        list.push_back(f.engineJson(u"e"_s + QString::number(i)));
    f.listEngines(list);
    auto page = f.page(0);
    // Returns without waiting for the list. Callers want to meet it half built, so they wait for
    // just the first cards and then check that the building has not ended.
    page->show();
    return page;
}

// The ids of the shown cards, top to bottom.
QStringList shownIds(const QWidget &page)
{
    // Child order follows creation, and a card built late for a scrolled position is created out
    // of turn. Sorting by the position within the page gives what the user sees.
    QList<QFrame *> shown = cards(page);
    std::ranges::sort(shown, {},
                      [&page](QFrame *card) { return card->mapTo(&page, QPoint()).y(); });
    QStringList ids;
    for (QFrame *card : shown)
        ids.append(card->property("engineId").toString());
    return ids;
}

QStringList listedIds(const QList<Engine> &engines)
{
    QStringList ids;
    for (const Engine &engine : engines)
        ids.append(engine.id);
    return ids;
}

// The ids of the cards that the list's scroll area shows, top to bottom.
QStringList idsInSight(const QWidget &page)
{
    const auto *scroll = testsupport::child<QScrollArea>(page, u"engineListScroll"_s);
    const QRect sight = scroll->viewport()->rect();
    QList<QFrame *> seen;
    for (QFrame *card : cards(page)) {
        // The card's rectangle is moved into the viewport's coordinates before the test. A row
        // that is cut by the edge still counts, so the first and last ids may belong to cards that
        // are partly hidden.
        if (sight.intersects(QRect(card->mapTo(scroll->viewport(), QPoint()), card->size())))
            seen.append(card);
    }
    std::ranges::sort(seen, {}, [&page](QFrame *card) { return card->mapTo(&page, QPoint()).y(); });
    QStringList ids;
    for (QFrame *card : seen)
        ids.append(card->property("engineId").toString());
    return ids;
}

// What a screenshot waits for: the cards and the built-in tile have faded in, the icons have
// arrived, and the form's hint has come in (its icon grows for 800 ms once shown, `shown` ago).
bool pageSettled(const QWidget &page, const QElapsedTimer &shown)
{
    const QList<QWidget *> all = page.findChildren<QWidget *>();
    // A fading card carries a graphics effect and loses it at the end, so no effect anywhere means
    // the fades are over. An empty list is not settled, since it has no effects either. The 1000
    // ms leave a margin over the icon's 800 ms.
    return shown.elapsed() > 1000 && !cards(page).isEmpty()
            && std::none_of(all.cbegin(), all.cend(),
                            [](QWidget *w) { return w->graphicsEffect() != nullptr; });
}

// Sets the time limits to a fraction of their length for the life of the guard.
struct ScaledIntervals
{
    // The scale is global, and the destructor sets it to 1.0 instead of the value found here. Two
    // guards must therefore not overlap: the end of the inner one would also end the outer one's
    // effect.
    explicit ScaledIntervals(double factor) { intervals::setScale(factor); }
    ~ScaledIntervals() { intervals::setScale(1.0); }
};

// An export file of one engine in the fixture's store, with the password "pw123456".
QString exportOne(EnginePageFixture &f, const QString &path)
{
    // Goes to the exporter directly, without a page or a password prompt, and takes in whatever
    // private engines the store holds at the time, not just a single one. The scripted save path
    // stays set afterwards. An outcome other than Written gives an empty string.
    f.dialogs.saveAnswer = path;
    const auto written = QCoro::waitFor(f.exporter->exportEngines(u"pw123456"_s));
    return written.outcome == EngineExportService::ExportOutcome::Written ? written.path
                                                                          : QString();
}

// A window holding a page under the program's overlays, as the main window does. The page is
// made before it is held and freed before the window.
struct OverlaidWindow : QWidget
{
    // The layout makes the page a child of this window, while the test keeps owning it through a
    // unique_ptr. Freeing the page first takes it out of the window; the other way round, both
    // would delete it.
    OverlayNotifier *hold(QWidget *page)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        // Owned by the window as its child. Tests that use it hand the role of current notifier
        // back to the fixture's own at the end.
        return new OverlayNotifier(this);
    }
};

// Imports the file through a translation page with the fixture's password; the toasts shown.
QStringList importThroughThePage(EnginePageFixture &f, const QString &path)
{
    f.dialogs.openAnswer = path;
    f.password = u"pw123456"_s;
    auto page = f.page(0);
    // A problem comes back as a text in place of the toasts, so the caller's comparison fails and
    // prints the reason. The wait is there because a reload that is already running would not be
    // started again after the import.
    if (!QTest::qWaitFor([&f] { return !f.engines.isLoading(); }, 5000))
        return {u"engines still loading"_s};
    Finished finished(page.get());
    page->importEngines();
    if (!finished.wait(10000))
        return {u"import did not finish"_s};
    return f.notifier.toasts;
}

EngineFormInput formOf(bool custom, const QString &type)
{
    // The least that passes the common checks: logged in, with a name. Credentials and models are
    // left empty, so a test adds just what its case needs. A form that is not custom also gets a
    // company of the given type, already chosen.
    EngineFormInput form;
    form.loggedIn = true;
    form.isCustom = custom;
    if (!custom) {
        CompanyData company;
        company.id = u"c1"_s;
        company.companyType = type;
        form.company = company;
        form.companyChosen = true;
    }
    form.name = u"Engine"_s;
    return form;
}

} // namespace

// Lets the form travel through a test data column and QFETCH. The macro has to stand at global
// scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(EngineFormInput)

class TestUiEngineSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTheme> m_theme;

private Q_SLOTS:
    void initTestCase()
    {
        // The texts are installed once for the run, with Chinese as the locale they start from.
        // Expected messages are looked up through localizedText and so follow the current locale.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // The theme was made on the application object, so it is released while that object still
    // exists.
    void cleanupTestCase() { m_theme.reset(); }
    // QTest runs this before each test function and each data row. A failed check leaves a test
    // early, before its own restoring lines, so the locale and the window control are set back
    // here as well.
    void init()
    {
        testsupport::setLocale(u"zh_CN"_s);
        WindowManagerSetting::setWindowControl(nullptr);
    }

    // ---- the form's rules ------------------------------------------------------------------

    void validation_data()
    {
        QTest::addColumn<EngineFormInput>("form");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        // A complete custom form. The rows below start from copies of such a form and spoil one
        // thing, so that the refusal can be traced to that one field.
        EngineFormInput form = formOf(true, {});
        form.baseUrl = u"https://x.example/v1"_s;
        form.apiKey = u"sk"_s;
        form.customModel = u"gpt-4o"_s;
        QTest::newRow("custom complete") << form << QString();
        EngineFormInput loggedOut = form;
        loggedOut.loggedIn = false;
        QTest::newRow("logged out") << loggedOut << u"please_login_first"_s;
        EngineFormInput f = form;
        f.name.clear();
        QTest::newRow("empty name") << f << u"please_enter_engine_name"_s;
        f = form;
        // A name is tested for being empty but not for being blank: three spaces pass, while a
        // blank base URL or model is refused further down.
        f.name = u"   "_s;
        QTest::newRow("name of spaces") << f << QString();
        // A Chinese character takes three bytes in UTF-8, so 20 of them are 60 bytes. The row
        // passes because the limit counts characters, and the next row with 21 is over it.
        f.name = QString(20, QChar(0x540D));
        QTest::newRow("20-character name") << f << QString();
        f.name = QString(21, QChar(0x540D));
        QTest::newRow("21-character name") << f << u"engine_name_max_length_20"_s;
        f = form;
        f.baseUrl.clear();
        QTest::newRow("empty base URL") << f << u"please_enter_base_url"_s;
        f.baseUrl = u"  \t "_s;
        QTest::newRow("blank base URL") << f << u"please_enter_base_url"_s;
        f = form;
        f.apiKey.clear();
        QTest::newRow("custom without key") << f << u"please_enter_api_key"_s;
        f = form;
        f.customModel = u"   "_s;
        QTest::newRow("blank model") << f << u"please_enter_model_code"_s;
        // The two sides of the limit: 80 characters pass and 81 are refused.
        f.customModel = QString(80, u'm');
        QTest::newRow("80-character model") << f << QString();
        f.customModel = QString(81, u'm');
        QTest::newRow("81-character model") << f << u"custom_model_max_length_80"_s;
        f = form;
        f.baseUrl = u"javascript:alert(1)"_s;
        QTest::newRow("script base URL") << f << u"base_url_invalid"_s;
        f.baseUrl = u"file:///home"_s;
        QTest::newRow("file base URL") << f << u"base_url_invalid"_s;
        // The address before the filling is 18 characters long, and 2031 more make 2049.
        f.baseUrl = u"https://x.example/"_s + QString(2031, u'p');
        QTest::newRow("2049-character base URL") << f << u"base_url_invalid"_s;
        // Plain http and a loopback address are accepted, as for a model served on the same
        // machine. The surrounding spaces do no harm, because the address is trimmed on saving.
        f.baseUrl = u" http://127.0.0.1:11434/v1 "_s;
        QTest::newRow("local base URL") << f << QString();
        f = form;
        f.apiKey = QString(1024, u'k');
        QTest::newRow("1024-character key") << f << QString();
        f.apiKey = QString(1025, u'k');
        QTest::newRow("1025-character key") << f << u"key_max_length_1024"_s;

        // A second base form, for a company of type ai, where a key and a model are required but
        // no base URL is.
        EngineFormInput ai = formOf(false, u"ai"_s);
        ai.apiKey = u"sk"_s;
        ai.selectedModelId = u"m1"_s;
        QTest::newRow("ai with a model") << ai << QString();
        f = ai;
        f.companyChosen = false;
        f.company.reset();
        QTest::newRow("no company") << f << u"please_select_company"_s;
        f = ai;
        f.apiKey.clear();
        QTest::newRow("ai without key") << f << u"please_enter_api_key"_s;
        f = ai;
        // An empty id is the placeholder entry of the model box. It counts as no choice, just as
        // the missing id two rows further down does.
        f.selectedModelId = u""_s;
        QTest::newRow("ai, placeholder model") << f << u"please_select_model_or_custom"_s;
        f.selectedModelId.reset();
        f.customModel = u"  "_s;
        QTest::newRow("ai, no model") << f << u"please_select_model_or_custom"_s;
        // With no model selected, a model name typed by hand is enough. It has the same limit of
        // 80 characters as in a custom form.
        f.customModel = u"deepseek-chat"_s;
        QTest::newRow("ai, custom model only") << f << QString();
        f.customModel = QString(81, u'x');
        QTest::newRow("ai, 81-character custom") << f << u"custom_model_max_length_80"_s;
        // Typed under another company before the back button: saved with the rest.
        f = ai;
        f.appId = QString(81, u'1');
        QTest::newRow("ai, hidden 81-character App ID") << f << u"app_id_length_requirement"_s;
        // The ai form does not show a secret key, yet its length is checked, because hidden fields
        // are saved too.
        f = ai;
        f.secretKey = QString(1025, u's');
        QTest::newRow("ai, hidden overlong secret") << f << u"key_max_length_1024"_s;

        EngineFormInput baidu = formOf(false, u"baidu"_s);
        baidu.appId = u"12345"_s;
        baidu.secretKey = u"s"_s;
        QTest::newRow("baidu complete") << baidu << QString();
        f = baidu;
        f.appId.clear();
        QTest::newRow("baidu without App ID") << f << u"please_enter_app_id"_s;
        // The App ID has a lower bound as well: 1234 with four characters is refused and 12345
        // with five is accepted. At the top, 80 pass and 81 do not.
        f.appId = u"1234"_s;
        QTest::newRow("4-character App ID") << f << u"app_id_length_requirement"_s;
        f.appId = QString(80, u'1');
        QTest::newRow("80-character App ID") << f << QString();
        f.appId = QString(81, u'1');
        QTest::newRow("81-character App ID") << f << u"app_id_length_requirement"_s;
        f = baidu;
        f.secretKey.clear();
        QTest::newRow("baidu without secret") << f << u"please_enter_secret_key"_s;

        EngineFormInput baiduai = formOf(false, u"baiduai"_s);
        // For this type the App ID is required and the key may stay empty, unlike for the ai type.
        baiduai.appId = u"12345"_s;
        QTest::newRow("baiduai without key") << baiduai << QString();
        // A type outside the ones named above asks for no more than a name: no key, model or App
        // ID is set here, and the form passes.
        EngineFormInput other = formOf(false, u"deepl"_s);
        QTest::newRow("other type, no ai checks") << other << QString();
    }
    void validation()
    {
        QFETCH(EngineFormInput, form);
        QFETCH(QString, refusal);
        // An accepted form yields no refusal key, which value_or turns into the empty string that
        // the data rows use for accepted.
        QCOMPARE(engine_form::validate(form).value_or(QString()), refusal);
    }

    void saveArguments()
    {
        EngineFormInput custom = formOf(true, {});
        // Spaces are put around three fields to see which ones are trimmed: the base URL and the
        // model code are, the key is passed on exactly as typed.
        custom.baseUrl = u"  https://x.example/v1 "_s;
        custom.apiKey = u" sk "_s;
        custom.customModel = u" my-model "_s;
        custom.supportImageRecognition = false;
        const NewLocalEngine made = engine_form::newEngine(custom);
        QCOMPARE(made.baseUrl, std::optional<QString>(u"https://x.example/v1"_s));
        QCOMPARE(made.apiKey, std::optional<QString>(u" sk "_s)); // as typed
        QCOMPARE(made.customModel, std::optional<QString>(u"my-model"_s));
        // The form said false. A custom engine is saved as able to recognise images whatever the
        // form holds.
        QCOMPARE(made.supportImageRecognition, std::optional<bool>(true));
        QCOMPARE(made.supportLearningMode, std::optional<bool>(true));
        QVERIFY(!made.company && !made.model);

        EngineFormInput ai = formOf(false, u"ai"_s);
        EngineModel listed;
        listed.id = u"m-mini"_s;
        listed.modelCode = u"gpt-4o-mini"_s;
        // The typed code gpt-4o-mini equals the code of a listed model, so the save resolves it to
        // that entry and its id m-mini, although the placeholder is the selected one.
        ai.models = {engine_form::placeholderModel(), listed};
        ai.selectedModelId = u""_s;
        ai.customModel = u"gpt-4o-mini"_s;
        ai.supportImageRecognition = true;
        NewLocalEngine aiMade = engine_form::newEngine(ai);
        QVERIFY(aiMade.model);
        QCOMPARE(aiMade.model->id, u"m-mini"_s);
        // For a company's engine the form hands over no base URL and leaves the learning flag
        // unset, in contrast to the custom engine above.
        QVERIFY(!aiMade.baseUrl);
        QCOMPARE(aiMade.supportImageRecognition, std::optional<bool>(true));
        QVERIFY(!aiMade.supportLearningMode);
        ai.customModel = u"not-listed"_s;
        // A typed code that matches no listed model yields no model entry. It is not forced onto
        // the nearest one.
        QVERIFY(!engine_form::newEngine(ai).model);
        ai.customModel.clear();
        // The form still says true, but without a chosen or typed model the flag is left unset
        // instead of being stored.
        QVERIFY(!engine_form::newEngine(ai).supportImageRecognition);

        EngineFormInput baiduai = formOf(false, u"baiduai"_s);
        baiduai.appId = u"12345"_s;
        const NewLocalEngine baiduMade = engine_form::newEngine(baiduai);
        // An empty optional field becomes an unset value, not an empty string, so a reader can
        // tell that no key was given.
        QVERIFY(!baiduMade.apiKey);
        QCOMPARE(baiduMade.appId, std::optional<QString>(u"12345"_s));
        QCOMPARE(baiduMade.company->companyType, u"baiduai"_s);
    }

    void companyReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("full") << QByteArray("{\"id\":\"a\",\"companyCode\":\"c\",\"companyName\":"
                                            "\"n\",\"allowUserCreate\":false,\"companyType\":"
                                            "\"baidu\",\"appidApplyUrl\":\"https://x\"}")
                              << true;
        // The three fields given here are enough. The test body then checks what the others
        // become: creation allowed, type ai, and no address for applying.
        QTest::newRow("defaults") << QByteArray(
                "{\"id\":\"a\",\"companyCode\":\"c\",\"companyName\":\"n\"}")
                                  << true;
        QTest::newRow("no name") << QByteArray("{\"id\":\"a\",\"companyCode\":\"c\"}") << false;
        QTest::newRow("not a map") << QByteArray("[\"a\"]") << false;
    }
    void companyReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        // The rows are all valid JSON, so the parsed value can be dereferenced. Both refusals come
        // from fromJson: one for a missing field, one for a value that is not an object.
        const Result<CompanyData> company = CompanyData::fromJson(*json::parse(text));
        QCOMPARE(bool(company), ok);
        // Picks out the defaults row by its text, since the full row sets these fields itself.
        if (company && !text.contains("allowUserCreate")) {
            QVERIFY(company->allowUserCreate);
            QCOMPARE(company->companyType, u"ai"_s);
            QVERIFY(!company->appidApplyUrl);
        }
    }

    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << u"https://fanyi.example/apply"_s << true;
        QTest::newRow("http") << u"http://fanyi.example/apply"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        // An address without a scheme is refused. It is not completed to a web address.
        QTest::newRow("no scheme") << u"fanyi.example/apply"_s << false;
        QTest::newRow("custom scheme") << u"tavolune://open"_s << false;
    }
    void onlyWebAddressesOpen()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        EnginePageFixture f;
        QVERIFY(f.ready);
        auto page = f.page(0);
        // Called directly with the row's address. Either the hook receives it or a toast is shown,
        // and the two counts below make sure that exactly one of these happens.
        page->form().launchUrl(address);
        QCOMPARE(f.opened.size(), opens ? 1 : 0);
        QCOMPARE(f.notifier.toasts.size(), opens ? 0 : 1);
    }

    // ---- the list ------------------------------------------------------------------------------

    void enabledLimit_data()
    {
        QTest::addColumn<int>("settingType");
        QTest::newRow("translation") << 0;
        QTest::newRow("polish") << 1;
    }
    void enabledLimit()
    {
        QFETCH(int, settingType);
        EnginePageFixture f;
        QVERIFY(f.ready);
        Json list = Json::array();
        for (int i = 0; i < 7; ++i)
            list.push_back(f.engineJson(u"e"_s + QString::number(i)));
        f.listEngines(list);
        QCoro::waitFor(f.polish.loadLocalSettings());
        // Reads the map of the use under test on each call, so the checks below see the state
        // after the latest click. Translation and polish keep separate maps.
        const auto states = [&f, settingType] {
            return settingType == 0 ? f.engines.localEngineStates() : f.polish.engineStates();
        };
        auto page = f.page(settingType);
        page->show();
        QTRY_COMPARE(cards(*page).size(), 7);
        QTRY_VERIFY(!f.engines.isLoading());
        // The finished fetch starts a reload of the polish holder a little later. Waiting for it
        // here keeps that reload from overwriting the switches set below.
        QTest::qWait(50);
        QCoro::waitFor(f.polish.loadLocalSettings());
        // Everything off, except an entry of an engine no longer listed, which still counts.
        for (const Engine &engine : f.engines.engines()) {
            // Built-in engines are on unless turned off, so both maps get an explicit false for
            // each listed engine. The count then starts from a known zero.
            f.engines.updateLocalEngineStates(engine, false);
            f.polish.updateLocalPolishEngineState(engine, false);
        }
        Engine gone;
        gone.id = u"unlisted"_s;
        if (settingType == 0)
            f.engines.updateLocalEngineStates(gone, true);
        else
            f.polish.updateLocalPolishEngineState(gone, true);
        // The unlisted entry is one, and e0 to e3 bring the count to five, which is the limit. The
        // switch is looked up in each round, because the list may have been rebuilt after the
        // previous click.
        for (int i = 0; i < 4; ++i) {
            UnifiedSwitch *toggle = switchOf(*page, u"e"_s + QString::number(i));
            QVERIFY(toggle);
            flip(toggle);
            QVERIFY(states().value(u"e"_s + QString::number(i)));
        }
        QVERIFY(f.notifier.toasts.isEmpty());
        // The fifth on counts the unlisted entry too: e4 is refused.
        QTRY_VERIFY(switchOf(*page, u"e4"_s));
        flip(switchOf(*page, u"e4"_s));
        QVERIFY(!states().value(u"e4"_s));
        QCOMPARE(f.notifier.toasts, QStringList{localizedText(u"max_5_translation_engines"_s)});
        // A refused switch has to go back to off in the interface as well. The lookup is guarded,
        // since a rebuild can leave no card for a moment.
        QTRY_VERIFY(switchOf(*page, u"e4"_s) && !switchOf(*page, u"e4"_s)->value());
        // Off is always accepted, and then another may go on.
        flip(switchOf(*page, u"e0"_s));
        QVERIFY(!states().value(u"e0"_s));
        QTRY_VERIFY(switchOf(*page, u"e4"_s));
        // Turning e0 off brought the count from five to four, so e4 now fits as the fifth.
        flip(switchOf(*page, u"e4"_s));
        QVERIFY(states().value(u"e4"_s));
        // The other use's map is not touched.
        const QMap<QString, bool> other =
                settingType == 0 ? f.polish.engineStates() : f.engines.localEngineStates();
        QVERIFY(!other.value(u"e4"_s));
        // Called without toasts, a refusal is silent.
        f.notifier.toasts.clear();
        // The arguments are the engine, the wanted state and whether to show a toast. Five are on
        // again, so e5 is refused, this time without a word.
        page->toggleEngineLocalState(f.engines.getEngine(u"e5"_s).value(), true, false);
        QVERIFY(!states().value(u"e5"_s));
        QVERIFY(f.notifier.toasts.isEmpty());
    }

    void listsByUse()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        // Three engines that differ in one ability each: plain, vision with image recognition, and
        // one that cannot polish. The translation list shows all three, the polish list two and
        // the recognition list one.
        Json list = Json::array({f.engineJson(u"plain"_s), f.engineJson(u"vision"_s, true)});
        Json noPolish = f.engineJson(u"nopolish"_s);
        noPolish["model"]["supportPolishing"] = false;
        noPolish["type"] = "OpenAI";
        list.push_back(noPolish);
        f.listEngines(list);

        auto translation = f.page(0);
        QTRY_COMPARE(cards(*translation).size(), 3);
        QCOMPARE(cards(*translation).size(), 3);
        // The type is compared in lower case.
        for (QFrame *card : cards(*translation)) {
            if (card->property("engineId").toString() == u"nopolish"_s) {
                // The first frame found inside the card is taken as its icon tile. Putting another
                // frame before it in the card would break this check.
                const auto *tile = card->findChildren<QFrame *>().value(0);
                QVERIFY(tile);
                // The type was given as OpenAI with capitals; getting that type's colour shows
                // that case is ignored. Colours are compared by name, as the property holds text.
                QCOMPARE(tile->property("tileColor").toString(), QColor(0x00A67E).name());
            }
            // Built-in engines carry the badge.
            QVERIFY(card->findChild<QLabel *>(u"builtInBadge"_s));
        }
        auto polishPage = f.page(1);
        QTRY_COMPARE(cards(*polishPage).size(), 2);
        auto imagePage = f.page(2);
        QTRY_COMPARE(cards(*imagePage).size(), 1);
        QCOMPARE(cards(*imagePage).first()->property("engineId").toString(), u"vision"_s);

        // No capable engine: the recognition list still shows the built-in tile, never the
        // placeholder.
        f.listEngines(Json::array({f.engineJson(u"plain"_s)}));
        QTRY_COMPARE(cards(*imagePage).size(), 0);
        QVERIFY(testsupport::child(*imagePage, u"builtInOcrTile"_s));
        QVERIFY(!testsupport::child(*imagePage, u"noEnginesLabel"_s));
        f.listEngines(Json::array());
        QTRY_VERIFY(testsupport::child(*translation, u"noEnginesLabel"_s));
    }

    void imageRecognitionChoice()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        f.listEngines(Json::array({f.engineJson(u"v1"_s, true), f.engineJson(u"v2"_s, true)}));
        QCoro::waitFor(f.recognition.loadSelectedImageRecognitionEngine());
        auto page = f.page(2);
        page->show();
        QTRY_COMPARE(cards(*page).size(), 2);
        // Keeps the last visible match, or null if there is none. It is a function and not a
        // stored pointer, because the list is rebuilt after a choice and the tile's switch with
        // it.
        const auto tileSwitch = [&page] {
            UnifiedSwitch *found = nullptr;
            for (auto *b : page->findChildren<UnifiedSwitch *>(u"builtInOcrSwitch"_s)) {
                if (b->isVisibleTo(page.get()))
                    found = b;
            }
            return found;
        };
        // With no engine chosen, the built-in recognition is the one in use, and its tile shows as
        // on. No choice is thus a valid state, not a missing setting.
        QVERIFY(tileSwitch()->value());
        QVERIFY(!switchOf(*page, u"v1"_s)->value());

        flip(switchOf(*page, u"v1"_s));
        QCOMPARE(f.recognition.selectedImageRecognitionEngine()->id, u"v1"_s);
        QTRY_VERIFY(!tileSwitch()->value());
        QTRY_VERIFY(switchOf(*page, u"v1"_s)->value());
        // No limit: another engine simply takes the choice.
        flip(switchOf(*page, u"v2"_s));
        QCOMPARE(f.recognition.selectedImageRecognitionEngine()->id, u"v2"_s);
        QTRY_VERIFY(switchOf(*page, u"v2"_s)->value());
        // Clicking the chosen engine again removes the choice, and the recognition falls back to
        // the built-in tile.
        flip(switchOf(*page, u"v2"_s));
        QVERIFY(!f.recognition.selectedImageRecognitionEngine());
        QTRY_VERIFY(tileSwitch()->value());

        // Turning the tile's switch off chooses nothing.
        flip(switchOf(*page, u"v1"_s));
        QTRY_VERIFY(!tileSwitch()->value());
        page->chooseBuiltInRecognition();
        QVERIFY(!f.recognition.selectedImageRecognitionEngine());
        QTRY_VERIFY(tileSwitch()->value());
        // The tile is already on. Clicking it must not lead to a state with nothing in use, so its
        // switch has to come back on.
        flip(tileSwitch());
        QVERIFY(!f.recognition.selectedImageRecognitionEngine());
        QTRY_VERIFY(tileSwitch() && tileSwitch()->value());

        // The local choice survives a reload of the engines.
        QCoro::waitFor(f.engines.fetchEngines());
        QCoro::waitFor(f.recognition.loadSelectedImageRecognitionEngine());
        QVERIFY(!f.recognition.selectedImageRecognitionEngine());
    }

    // Engine and company icons come from their addresses (the engine's own, else its company's),
    // once per address; anything that cannot be loaded keeps the letter disc.
    void iconsLoadFromTheirAddress()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        const QString run =
                QUuid::createUuid().toString(QUuid::Id128); // no cache of an earlier test
        // The service's base address ends in a slash, so the joined address has the path under
        // which the replies below are scripted.
        const QString base = f.service.baseUrl().toString() + u"icons/"_s + run;
        const QColor green(10, 200, 30);
        const QColor blue(20, 40, 220);
        f.service.script(u"/icons/"_s + run + u"-engine.png"_s,
                         FakeService::Reply::text(pngOf(green), 200, "image/png"));
        f.service.script(u"/icons/"_s + run + u"-company.png"_s,
                         FakeService::Reply::text(pngOf(blue, QSize(64, 32)), 200, "image/png"));
        f.service.script(u"/icons/"_s + run + u"-missing.png"_s,
                         FakeService::Reply::text("gone", 404, "text/plain"));
        // Two different ways of being too big. The image of 5000 by 1 pixels is a small download
        // with an excessive width, while the next reply is a body of 2 MiB that is no picture at
        // all. Both must end as the letter disc.
        f.service.script(u"/icons/"_s + run + u"-huge.png"_s,
                         FakeService::Reply::text(pngOf(green, QSize(5000, 1)), 200, "image/png"));
        f.service.script(
                u"/icons/"_s + run + u"-heavy.png"_s,
                FakeService::Reply::text(QByteArray(2 * 1024 * 1024, 'x'), 200, "image/png"));
        const auto engine = [&f](const QString &id, const QString &icon) {
            Json json = f.engineJson(id);
            json["icon"] = icon.toStdString();
            return json;
        };
        // Its own icon is empty and its company has one, which is the case where the company's
        // picture is used instead.
        Json viaCompany = engine(u"company"_s, QString());
        viaCompany["company"] = Json{{"id", "c-x"},
                                     {"companyName", "X"},
                                     {"icon", QString(base + u"-company.png"_s).toStdString()}};
        f.listEngines(Json::array({engine(u"own"_s, base + u"-engine.png"_s), viaCompany,
                                   engine(u"same"_s, base + u"-engine.png"_s),
                                   engine(u"missing"_s, base + u"-missing.png"_s),
                                   engine(u"huge"_s, base + u"-huge.png"_s),
                                   engine(u"heavy"_s, base + u"-heavy.png"_s),
                                   engine(u"file"_s, u"file:///etc/hostname"_s),
                                   engine(u"none"_s, QString())}));
        auto page = f.page(0);
        page->show();
        QTRY_COMPARE(cards(*page).size(), 8);
        QTRY_VERIFY(showsColor(iconOfCard(*page, u"own"_s), green));
        QTRY_VERIFY(showsColor(iconOfCard(*page, u"same"_s), green));
        QTRY_VERIFY(showsColor(iconOfCard(*page, u"company"_s), blue));
        // A disc seen before the answers arrive would mean nothing, since it is also what shows
        // while loading. So the test waits until the three requests were made and then gives the
        // answers 300 ms to be handled.
        QTRY_COMPARE(f.service.hits(u"/icons/"_s + run + u"-missing.png"_s), 1);
        QTRY_COMPARE(f.service.hits(u"/icons/"_s + run + u"-huge.png"_s), 1);
        QTRY_COMPARE(f.service.hits(u"/icons/"_s + run + u"-heavy.png"_s), 1);
        QTest::qWait(300);
        for (const QString &id : {u"missing"_s, u"huge"_s, u"heavy"_s, u"file"_s, u"none"_s})
            QVERIFY2(showsDisc(static_cast<EngineIcon *>(iconOfCard(*page, id))), qPrintable(id));
        // The counterpart of the loop above: for an icon that did load, the disc check has to say
        // no.
        QVERIFY(!showsDisc(static_cast<EngineIcon *>(iconOfCard(*page, u"own"_s))));
        // One request per address, also over a rebuild of the list.
        QCoro::waitFor(f.engines.fetchEngines());
        QTRY_VERIFY(showsColor(iconOfCard(*page, u"own"_s), green));
        // The engines own and same share this address, and the list was fetched a second time. The
        // count of 1 covers both.
        QCOMPARE(f.service.hits(u"/icons/"_s + run + u"-engine.png"_s), 1);
        QCOMPARE(f.service.hits(u"/icons/"_s + run + u"-company.png"_s), 1);

        // Companies offered for a new engine show their icons as well.
        Json companies = FakeService::engineCompanies();
        // The first company in the fake list is expected to be c-openai, whose entry is looked up
        // below.
        companies[0]["icon"] = QString(base + u"-company.png"_s).toStdString();
        f.service.setEngineCompanies(companies);
        auto fresh = f.page(0);
        fresh->show();
        QTRY_COMPARE(fresh->form().companies().size(), 4);
        fresh->showNewForm();
        QPushButton *entry =
                visibleButton(*fresh, u"companyEntry"_s, u"companyId"_s, u"c-openai"_s);
        QVERIFY(entry);
        QTRY_VERIFY(showsColor(entry->findChild<EngineIcon *>(), blue));
    }

    // The fake service's own engines and companies, as the try-out program gets them, come with
    // icons that it serves itself: an engine's own, a company's in its place, and the companies'.
    void fakeServiceEnginesShowIcons()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        f.listEngines(f.service.builtInEngines());
        f.service.setEngineCompanies(f.service.engineCompaniesHere());
        auto page = f.page(0);
        page->show();
        QTRY_COMPARE(cards(*page).size(), 2);
        // Asked afresh each time: the list may be rebuilt meanwhile.
        const auto cardShowsImage = [&page](const QString &id) {
            // The cast is valid because iconOfCard returns the card's EngineIcon or null. Both
            // checks are needed: an image can be present before the widget paints it.
            auto *icon = static_cast<EngineIcon *>(iconOfCard(*page, id));
            return icon && icon->hasImage() && !showsDisc(icon);
        };
        for (const QString &id : {u"builtin-gpt"_s, u"builtin-baidu"_s})
            QTRY_VERIFY2(cardShowsImage(id), qPrintable(id));
        QTRY_COMPARE(page->form().companies().size(), 4);
        page->showNewForm();
        const auto entryShowsImage = [&page](const QString &id) {
            QPushButton *entry = visibleButton(*page, u"companyEntry"_s, u"companyId"_s, id);
            return entry && entry->findChild<EngineIcon *>()->hasImage();
        };
        // The fourth company, c-closed, is not in this list because it gets no entry to look at.
        for (const QString &id : {u"c-openai"_s, u"c-baidu"_s, u"c-baiduai"_s})
            QTRY_VERIFY2(entryShowsImage(id), qPrintable(id));
    }

    // Cards fade in once when their engine first shows, not again on every rebuild.
    void cardsFadeInOnce()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        f.listEngines(Json::array({f.engineJson(u"a"_s), f.engineJson(u"b"_s)}));
        auto page = f.page(0);
        page->show();
        QTRY_COMPARE(cards(*page).size(), 2);
        // A fading card carries a graphics effect. This has to be checked right after the cards
        // appear, while the fade still runs.
        for (QFrame *card : cards(*page))
            QVERIFY(card->graphicsEffect());
        // The cards are fetched anew for each poll. The size is tested first, so the second
        // element is not read while the list is being rebuilt.
        QTRY_VERIFY(cards(*page).size() == 2 && !cards(*page)[0]->graphicsEffect()
                    && !cards(*page)[1]->graphicsEffect());
        // The switch changes the stored state, and the page answers by updating its list. Cards
        // for engines shown before must come back without a new fade.
        flip(switchOf(*page, u"b"_s));
        QTRY_VERIFY(switchOf(*page, u"b"_s) && !switchOf(*page, u"b"_s)->value());
        for (QFrame *card : cards(*page))
            QVERIFY(!card->graphicsEffect());
        // A new engine's card fades in; the others stay as they are.
        f.listEngines(
                Json::array({f.engineJson(u"a"_s), f.engineJson(u"b"_s), f.engineJson(u"c"_s)}));
        QTRY_COMPARE(cards(*page).size(), 3);
        // Compares two truths for each card: it has an effect exactly if it belongs to c, the one
        // engine that was not there before.
        for (QFrame *card : cards(*page))
            QCOMPARE(card->graphicsEffect() != nullptr,
                     card->property("engineId").toString() == u"c"_s);
    }

    // Switches, cards and the built-in tile answer with a rebuild of the very list they sit in,
    // while icons are still on their way; nothing of the old list may be touched after.
    void listRebuildsInsideTheirOwnHandlers()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        const QString run = QUuid::createUuid().toString(QUuid::Id128);
        FakeService::Reply slow = FakeService::Reply::text(pngOf(Qt::red), 200, "image/png");
        // The answer is held back for 400 ms, so the icon is still on its way while the clicks
        // below cause rebuilds.
        slow.chunks.first().delayMs = 400;
        f.service.script(u"/icons/"_s + run + u".png"_s, slow);
        Json list = Json::array();
        for (const QString &id : {u"v1"_s, u"v2"_s, u"v3"_s}) {
            Json engine = f.engineJson(id, true);
            engine["icon"] = QString(f.service.baseUrl().toString() + u"icons/"_s + run + u".png"_s)
                                     .toStdString();
            list.push_back(engine);
        }
        f.listEngines(list);
        QCoro::waitFor(f.polish.loadLocalSettings());
        for (int type : {0, 1, 2}) {
            auto page = f.page(type);
            page->show();
            QTRY_COMPARE(cards(*page).size(), 3);
            // v1 comes twice, so a switch is also used again after it was changed once. In the
            // recognition list the second round takes the choice back from v3.
            for (const QString &id : {u"v1"_s, u"v2"_s, u"v3"_s, u"v1"_s}) {
                flip(switchOf(*page, id));
                QTRY_VERIFY(switchOf(*page, id));
                QFrame *card = nullptr;
                for (QFrame *candidate : cards(*page)) {
                    if (candidate->property("engineId").toString() == id)
                        card = candidate;
                }
                QVERIFY(card);
                // The point (8, 8) is near the card's corner and away from its switch, so the
                // click opens the engine and does not toggle it.
                QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
                QTRY_VERIFY(page->form().editingEngine() && page->form().editingEngine()->id == id);
            }
            if (type == 2) {
                QFrame *tile = testsupport::child<QFrame>(*page, u"builtInOcrTile"_s);
                QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(8, 8));
                QTRY_VERIFY(!f.recognition.selectedImageRecognitionEngine());
            }
        }
        // Three engines on three pages ask for the same address, and one request serves them all.
        QTRY_COMPARE(f.service.hits(u"/icons/"_s + run + u".png"_s), 1);
        QTest::qWait(600); // the icon arrives after every page that asked for it is gone
    }

    // A long list is built in steps with the interface running between them, and ends with every
    // engine shown once, in list order.
    void longListIsBuiltInSteps()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        Json list = Json::array();
        for (int i = 0; i < kLongList; ++i)
            list.push_back(f.engineJson(u"e"_s + QString::number(i)));
        // The list is set on the service without fetching it, so that it arrives through the
        // page's own load and the connection made below can watch that moment.
        f.service.setEngines(list);
        auto page = f.page(0);
        page->show();
        // -1 means that no finished load was seen yet. Just the first one is recorded, because
        // later signals would find more cards.
        int shownAtRender = -1;
        // Connected after the page: runs right after the page's own render.
        connect(&f.engines, &EnginesProvider::changed, page.get(), [&] {
            if (!f.engines.isLoading() && shownAtRender < 0)
                shownAtRender = int(cards(*page).size());
        });
        QTRY_COMPARE_WITH_TIMEOUT(cards(*page).size(), kLongList, 60000);
        // More than none and fewer than all: the first step made some cards and then returned to
        // the event loop instead of building the whole list at once.
        QVERIFY(shownAtRender > 0);
        QVERIFY2(shownAtRender < kLongList, qPrintable(QString::number(shownAtRender)));
        QTRY_COMPARE(shownIds(*page), listedIds(f.engines.engines()));

        // The built list answers as before: a click opens the engine, a switch turns it off.
        QFrame *card = cardOf(*page, u"e42"_s);
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(page->form().editingEngine() && page->form().editingEngine()->id == u"e42"_s);
        // The selection mark is set a little after the click, so it is polled, while the form's
        // engine is there as soon as the click returns.
        QTRY_COMPARE(card->property("selected").toBool(), true);
        QTRY_VERIFY(switchOf(*page, u"e42"_s)->value()); // built in: on unless turned off
        flip(switchOf(*page, u"e42"_s));
        QVERIFY(!f.engines.localEngineStates().value(u"e42"_s));
        QTRY_VERIFY(!switchOf(*page, u"e42"_s)->value());
    }

    // The list changes while its cards are still being built: it ends showing the new list
    // exactly, without a card of the old one left over or twice.
    void listChangedWhileBuilding()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        Json first = Json::array();
        for (int i = 0; i < kLongList; ++i)
            first.push_back(f.engineJson(u"e"_s + QString::number(i)));
        f.listEngines(first);
        // The new list: reversed, forty gone, one renamed, one with another address (not shown on
        // its card), three new.
        Json second = Json::array();
        // The loop runs from e119 down to e0 and leaves out e10 to e49, which gives 80 engines.
        // With the three new ones there are 83, or kLongList - 37.
        for (int i = kLongList - 1; i >= 0; --i) {
            if (i >= 10 && i < 50)
                continue;
            Json engine = f.engineJson(u"e"_s + QString::number(i));
            if (i == 0)
                engine["name"] = "Renamed";
            if (i == 1)
                engine["baseUrl"] = "https://moved.example/v1";
            second.push_back(engine);
        }
        for (int i = 0; i < 3; ++i)
            second.push_back(f.engineJson(u"n"_s + QString::number(i)));

        auto page = f.page(0);
        page->show();
        int shownAtChange = -1;
        connect(&f.engines, &EnginesProvider::changed, page.get(), [&] {
            // Acts on the first finished load and then does nothing more. Without the second
            // condition, the fetch started below would come back here and start another.
            if (f.engines.isLoading() || shownAtChange >= 0)
                return;
            shownAtChange = int(cards(*page).size());
            f.service.setEngines(second);
            // Started without waiting for it: this runs inside the provider's signal, and the
            // building of the first list has to go on while the second is fetched.
            core::detach(f.engines.fetchEngines());
        });
        QTRY_VERIFY_WITH_TIMEOUT(shownAtChange >= 0, 30000);
        // Makes sure the change really came during the building. If all 120 cards were already
        // there, the rest of the test would not show what it is for.
        QVERIFY2(shownAtChange < kLongList, qPrintable(QString::number(shownAtChange)));
        QTRY_COMPARE_WITH_TIMEOUT(shownIds(*page), listedIds(f.engines.engines()), 60000);
        QCOMPARE(f.engines.engines().size(), kLongList - 37);
        // Counts the card frames whether visible or not, so a hidden card left over from the old
        // list would be noticed. It is polled, as removed widgets may be deleted on a later turn.
        QTRY_COMPARE(page->findChildren<QFrame *>(u"engineCard"_s).size(), kLongList - 37);
        QStringList names;
        for (QLabel *text : cardOf(*page, u"e0"_s)->findChildren<QLabel *>())
            names.append(text->text());
        QVERIFY2(names.contains(u"Renamed"_s), qPrintable(names.join(u'|')));
        // A card kept over the change opens the engine as it is now.
        QTest::mouseClick(cardOf(*page, u"e1"_s), Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(page->form().editingEngine());
        // The new address is not shown on the card, so the card had no visible reason to be
        // rebuilt. It must still hand the form the current engine and not the one it was made
        // from.
        QCOMPARE(page->form().editingEngine()->baseUrl,
                 std::optional<QString>(u"https://moved.example/v1"_s));
    }

    // A very long list scrolls over every engine from its first cards on: wherever it is
    // scrolled, the rows in sight have their cards at once, in list order, and a card built late
    // opens and switches its own engine. Every engine ends with its card, once, in list order.
    void veryLongListScrollsOverEveryEngine()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        auto page = shownVeryLongList(f);
        auto *scroll = testsupport::child<QScrollArea>(*page, u"engineListScroll"_s);
        QScrollBar *bar = scroll->verticalScrollBar();
        // Three things have to hold together: the load has ended, the first cards are there, and
        // the scroll range is known. The building may still be running.
        QTRY_VERIFY(!f.engines.isLoading() && !cards(*page).isEmpty() && bar->maximum() > 0);
        // Checks the condition the test depends on. On a machine that built the whole list before
        // this line, the rest would say nothing about late cards, so the test fails with that
        // message.
        QVERIFY2(cards(*page).size() < kVeryLongList, "the list was built before it was checked");
        const QStringList listed = listedIds(f.engines.engines());
        const QStringList top = idsInSight(*page);
        QVERIFY(top.size() > 3);
        // The rows in sight have to be an unbroken piece of the list. A missing card would shift
        // the ids against the expected slice.
        QCOMPARE(top, listed.mid(0, top.size()));
        // The scroll range holds every engine's card, built or not.
        const int pitch = cardOf(*page, listed.first())->height() + 16;
        QVERIFY2(bar->maximum() + scroll->viewport()->height() >= kVeryLongList * pitch - 16,
                 qPrintable(QString::number(bar->maximum())));

        // The end and the middle, before the loop turns again.
        for (const int value : {bar->maximum(), bar->maximum() / 2}) {
            // The scroll bar's signal is handled inside setValue, and no event loop runs before
            // the ids are read. The cards for the new position must therefore be made during this
            // call.
            bar->setValue(value);
            const QStringList seen = idsInSight(*page);
            QVERIFY(seen.size() > 3);
            // Finds where the visible piece starts and compares from there, since the exact first
            // row depends on the card height.
            const qsizetype at = listed.indexOf(seen.first());
            QCOMPARE(seen, listed.mid(at, seen.size()));
            if (value == bar->maximum())
                QCOMPARE(seen.last(), listed.last());
        }

        bar->setValue(bar->maximum());
        // The last engine's card was built out of turn because of the scrolling. Clicking it
        // checks that it is tied to its own engine and not to the one due next in the building
        // order.
        const QString last = listed.last();
        QTest::mouseClick(cardOf(*page, last), Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(page->form().editingEngine() && page->form().editingEngine()->id == last);
        QTRY_VERIFY(cardOf(*page, last)->property("selected").toBool());
        QTRY_VERIFY(switchOf(*page, last)->value()); // built in: on unless turned off
        flip(switchOf(*page, last));
        QVERIFY(!f.engines.localEngineStates().value(last));
        QTRY_VERIFY(!switchOf(*page, last)->value());

        QTRY_COMPARE_WITH_TIMEOUT(shownIds(*page), listed, 60000);
        // Counts hidden frames too, so a card made both by the scrolling and by the steady
        // building would show up as one too many.
        QCOMPARE(page->findChildren<QFrame *>(u"engineCard"_s).size(), kVeryLongList);
        QElapsedTimer shown;
        // The clock starts after the list is complete, so the page gets more than a second to
        // settle before the picture is taken.
        shown.start();
        QTRY_VERIFY(pageSettled(*page, shown));
        QVERIFY(!testsupport::saveScreenshot(*page, u"engine-settings-long-list"_s,
                                             QSize(1100, 760))
                         .isEmpty());
    }

    // Tab goes from card to card in list order through the whole list, also over cards built
    // out of order (at the end first, where the list was scrolled) and rows whose cards were not
    // built yet when it started; Backtab goes back the same way.
    void tabGoesThroughEveryCardInListOrder()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        auto page = shownVeryLongList(f);
        // Keyboard focus works just in an active window, so the page is activated and awaited
        // before the first key.
        QApplication::setActiveWindow(page.get());
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QScrollBar *bar =
                testsupport::child<QScrollArea>(*page, u"engineListScroll"_s)->verticalScrollBar();
        QTRY_VERIFY(!f.engines.isLoading() && !cards(*page).isEmpty() && bar->maximum() > 0);
        QVERIFY2(cards(*page).size() < kVeryLongList, "the list was built before it was checked");
        // Jumping to the end and back creates the last cards before those in the middle. Qt's
        // default tab order follows creation, so this would mix up the order if the page did not
        // correct it.
        bar->setValue(bar->maximum());
        bar->setValue(0);
        const QStringList listed = listedIds(f.engines.engines());
        // The focus is expected on a card's switch, whose direct parent is the card. Focus on
        // something else gives an empty id, which then stands out in the comparison below.
        const auto focusedCard = [] {
            QWidget *focused = QApplication::focusWidget();
            return focused && focused->objectName() == u"engineSwitch"_s
                    ? focused->parentWidget()->property("engineId").toString()
                    : QString();
        };
        switchOf(*page, listed.first())->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focusedCard(), listed.first());
        QStringList reached{focusedCard()};
        // The first card has the focus already, so 399 presses reach the remaining ones. The key
        // goes to whatever widget has the focus at that moment, as it would from a keyboard.
        for (int i = 1; i < kVeryLongList; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.append(focusedCard());
        }
        QCOMPARE(reached, listed);
        // The focus is on e399 after the loop above, and four steps back have to reach 398, 397,
        // 396 and 395 in turn.
        for (int i = kVeryLongList - 2; i >= kVeryLongList - 5; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(focusedCard(), listed[i]);
        }
    }

    // A name of any length shows cut to its card: the card keeps the list's width and its name
    // line holds only what fits, the rest behind an ellipsis.
    void longNamesAreElided()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        Json engine = f.engineJson(u"long"_s);
        // Long enough that a label sized by its text would push the card far beyond the list.
        engine["name"] = std::string(20000, 'N');
        f.listEngines(Json::array({engine, f.engineJson(u"short"_s)}));
        auto page = f.page(0);
        page->show();
        QTRY_COMPARE(cards(*page).size(), 2);
        auto *list = testsupport::child<QScrollArea>(*page, u"engineListScroll"_s);
        for (const QString &id : {u"long"_s, u"short"_s}) {
            QFrame *card = cardOf(*page, id);
            QTRY_VERIFY(card->width() > 0);
            QVERIFY(card->width() <= list->viewport()->width());
            QLabel *name = nullptr;
            for (QLabel *text : card->findChildren<QLabel *>()) {
                // The name's label is recognised by its role, as the card holds other labels too.
                if (text->property("role").toString() == u"heading"_s)
                    name = text;
            }
            QVERIFY(name);
            QTRY_VERIFY(name->width() > 0);
            // Measures the label's text in its own font. The text itself must have been cut,
            // because a label clipped by its width would still carry the long string.
            QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->width());
            if (id == u"long"_s) {
                QVERIFY(name->text().endsWith(u"…"_s));
                // A rough upper bound: the 20000 characters must not survive behind the ellipsis.
                QVERIFY(name->text().size() < 200);
            } else {
                QCOMPARE(name->text(), u"Engine short"_s);
            }
        }
        QVERIFY(!list->horizontalScrollBar()->isVisible());
    }

    // ---- the form -----------------------------------------------------------------------------

    void companiesAndModels_data()
    {
        QTest::addColumn<int>("settingType");
        QTest::addColumn<QStringList>("entries"); // model box entries after the placeholder
        // The same company offers a different choice for each use: all three models for
        // translation, with a mark on the recommended one, the two that can polish, and the single
        // one that can recognise images.
        QTest::newRow("translation")
                << 0 << QStringList{u"gpt-4o  ★ 推荐"_s, u"gpt-4o-mini"_s, u"tts-only"_s};
        QTest::newRow("polish") << 1 << QStringList{u"gpt-4o"_s, u"gpt-4o-mini"_s};
        QTest::newRow("image") << 2 << QStringList{u"gpt-4o"_s};
    }
    void companiesAndModels()
    {
        QFETCH(int, settingType);
        QFETCH(QStringList, entries);
        EnginePageFixture f;
        QVERIFY(f.ready);
        auto page = f.page(settingType);
        page->show();
        QTRY_COMPARE(page->form().companies().size(), 4);
        QVERIFY(testsupport::child(*page, u"engineEmptyState"_s));
        visibleButton(*page, u"newEngineButton"_s)->click();
        QTRY_VERIFY(testsupport::child(*page, u"companySelection"_s));
        // The closed company takes no room.
        QTRY_VERIFY(visibleButton(*page, u"companyEntry"_s, u"companyId"_s, u"c-openai"_s));
        // The closed company is in the list of four that the form holds, but it gets no entry to
        // click.
        QVERIFY(!visibleButton(*page, u"companyEntry"_s, u"companyId"_s, u"c-closed"_s));
        QVERIFY(visibleButton(*page, u"customEntry"_s));

        visibleButton(*page, u"companyEntry"_s, u"companyId"_s, u"c-openai"_s)->click();
        // One more than the expected entries, because the placeholder is the first item of the
        // list. It is also what is selected at first, as the empty id shows.
        QTRY_COMPARE(page->form().companyModels(u"c-openai"_s).size(), entries.size() + 1);
        QCOMPARE(page->form().selectedModelId(), std::optional<QString>(u""_s));
        QComboBox *box = nullptr;
        // The assignment inside the macro keeps the pointer from the poll that succeeded. The
        // second pair of parentheses marks it as intended.
        QTRY_VERIFY((box = testsupport::child<QComboBox>(*page, u"modelBox"_s)) != nullptr);
        QCOMPARE(box->currentIndex(), -1); // the hint shows
        // Starts at 1 to leave out the placeholder.
        QStringList shown;
        for (int i = 1; i < box->count(); ++i)
            shown.append(box->itemText(i));
        QCOMPARE(shown, entries);
        // A second choice of the company asks no more.
        QCOMPARE(f.service.hits(u"/engines-model"_s), 1);
        QVERIFY(testsupport::child(*page, u"formBackButton"_s));
        testsupport::child<QPushButton>(*page, u"formBackButton"_s)->click();
        QTRY_VERIFY(visibleButton(*page, u"companyEntry"_s, u"companyId"_s, u"c-openai"_s));
        visibleButton(*page, u"companyEntry"_s, u"companyId"_s, u"c-openai"_s)->click();
        QTRY_VERIFY(testsupport::child<QComboBox>(*page, u"modelBox"_s));
        // Still one request after the company was left and chosen again: the models of the first
        // visit are reused.
        QCOMPARE(f.service.hits(u"/engines-model"_s), 1);
    }

    void emptyHintIconFadesIn()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        auto page = f.page(0);
        page->show();
        QTRY_VERIFY(!f.engines.isLoading());
        QTRY_VERIFY(testsupport::child(*page, u"growingIcon"_s));
        // Pixels of the icon's own blue: hardly any while it starts, most of its shape once grown.
        // The pane may be rebuilt meanwhile, so the icon is looked up each time.
        const auto bluePixels = [&page] {
            QWidget *icon = testsupport::child(*page, u"growingIcon"_s);
            if (!icon)
                return -1;
            const QImage image = icon->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    // Counts pixels that are clearly blue: a strong blue with weak red and green.
                    // Pale, half transparent edges do not count, so the number grows with the
                    // icon.
                    const QColor c = image.pixelColor(x, y);
                    count += c.blue() > 200 && c.red() < 80 && c.green() < 140 ? 1 : 0;
                }
            return count;
        };
        const int early = bluePixels();
        // A missing icon gives -1 and fails here. Few blue pixels at first and more than 200 later
        // mean that the icon grew in view and was not simply there.
        QVERIFY(early >= 0 && early < 50);
        QTRY_VERIFY(bluePixels() > 200);
    }

    void loggedOutLoadsNoCompanies()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        f.loggedIn = false;
        auto page = f.page(0);
        page->showNewForm();
        // Time for a request that should not be sent to reach the service, so that the count of 0
        // means something.
        QTest::qWait(50);
        QCOMPARE(f.service.hits(u"/engines-company/client/available"_s), 0);
        QVERIFY(visibleButton(*page, u"customEntry"_s));
        QVERIFY(!visibleButton(*page, u"companyEntry"_s));
        page->form().chooseCustom();
        // The form has no name, address or key either. The single toast shows that the login is
        // asked for before the fields are looked at.
        page->form().createEngine();
        QCOMPARE(f.notifier.toasts, QStringList{localizedText(u"please_login_first"_s)});
    }

    void fieldsByCompanyType_data()
    {
        QTest::addColumn<QString>("companyId");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("modelSelector");
        QTest::newRow("ai") << u"c-openai"_s << QStringList{u"nameField"_s, u"apiKeyField"_s}
                            << true;
        QTest::newRow("baidu") << u"c-baidu"_s
                               << QStringList{u"nameField"_s, u"appIdField"_s, u"secretKeyField"_s}
                               << false;
        QTest::newRow("baiduai") << u"c-baiduai"_s
                                 << QStringList{u"nameField"_s, u"appIdField"_s, u"apiKeyField"_s}
                                 << false;
        QTest::newRow("custom") << QString()
                                << QStringList{u"nameField"_s, u"apiKeyField"_s, u"baseUrlField"_s,
                                               u"customModelField"_s}
                                << false;
    }
    void fieldsByCompanyType()
    {
        QFETCH(QString, companyId);
        QFETCH(QStringList, fields);
        QFETCH(bool, modelSelector);
        EnginePageFixture f;
        QVERIFY(f.ready);
        auto page = f.page(0);
        page->show();
        QTRY_COMPARE(page->form().companies().size(), 4);
        page->showNewForm();
        if (companyId.isEmpty())
            page->form().chooseCustom();
        else
            page->form().chooseCompany(companyId);
        QStringList shown;
        for (const QString &name :
             {u"nameField"_s, u"appIdField"_s, u"apiKeyField"_s, u"secretKeyField"_s,
              u"baseUrlField"_s, u"customModelField"_s}) {
            // The six inputs exist for all the types tested here and are hidden where they do not
            // apply, so visibility is tested and not existence.
            if (testsupport::child<QLineEdit>(*page, name)->isVisibleTo(page.get()))
                shown.append(name);
        }
        // Where models can be picked from a list, a name can also be typed. The field goes last,
        // as it does in the loop above, so the two lists compare in order.
        if (modelSelector)
            fields.append(u"customModelField"_s);
        QCOMPARE(shown, fields);
        QCOMPARE(testsupport::child(*page, u"modelSelector"_s) != nullptr, modelSelector);
        // Secret inputs start hidden behind dots.
        for (const QString &name : shown) {
            // The App ID is treated like a secret as well, though it is not a key. Name, base URL
            // and model stay readable.
            const bool secret = name == u"appIdField"_s || name == u"apiKeyField"_s
                    || name == u"secretKeyField"_s;
            QCOMPARE(testsupport::child<QLineEdit>(*page, name)->echoMode() == QLineEdit::Password,
                     secret);
        }
    }

    void createThroughTheForm()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        f.listEngines(Json::array());
        auto page = f.page(0);
        page->show();
        QTRY_COMPARE(page->form().companies().size(), 4);
        page->showNewForm();
        page->form().chooseCompany(u"c-openai"_s);
        // The models arrive from the service after the company was chosen, and a model can be
        // picked just once they are there.
        QTRY_VERIFY(!page->form().companyModels(u"c-openai"_s).isEmpty());
        testsupport::child<QLineEdit>(*page, u"nameField"_s)->setText(u"My GPT"_s);
        // Called with the key and the model still missing. One refusal comes at a time, the key
        // first and then the model, so each call shows a single toast.
        page->form().createEngine();
        QCOMPARE(f.notifier.toasts, QStringList{localizedText(u"please_enter_api_key"_s)});
        testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->setText(u"sk-mine"_s);
        f.notifier.toasts.clear();
        page->form().createEngine();
        QCOMPARE(f.notifier.toasts, QStringList{localizedText(u"please_select_model_or_custom"_s)});
        page->form().chooseModel(u"m-mini"_s);

        // Made after the two refusals, which also end an action. The first wait below thus belongs
        // to the real save.
        Finished finished(page.get());
        f.notifier.toasts.clear();
        page->form().createEngine();
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.notifier.toasts, QStringList{localizedText(u"create_success"_s)});
        QVERIFY(page->form().editingEngine());
        // A copy, because the form's engine is replaced by the saves that follow.
        const Engine saved = *page->form().editingEngine();
        QCOMPARE(saved.name, u"My GPT"_s);
        QCOMPARE(saved.model->id, u"m-mini"_s);
        QCOMPARE(saved.company->id, u"c-openai"_s);
        // No address was typed in this form, so this one was filled in on the way to the store.
        QCOMPARE(saved.baseUrl, std::optional<QString>(u"https://api.example/v1"_s));
        QVERIFY(f.engines.localEngineStates().value(saved.id)); // switched on for the use
        QVERIFY(testsupport::child(*page, u"deleteEngineButton"_s));

        // Emptying the key on save keeps the stored key.
        testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->clear();
        testsupport::child<QLineEdit>(*page, u"nameField"_s)->setText(u"Renamed"_s);
        // An edit passes the same check as a new engine: with the key emptied, the save is
        // refused.
        page->form().createEngine();
        QCOMPARE(f.notifier.toasts.last(), localizedText(u"please_enter_api_key"_s));
        QVERIFY(finished.wait()); // a refusal ends the action at once
        testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->setText(u"sk-new"_s);
        page->form().createEngine();
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.notifier.toasts.last(), localizedText(u"update_success"_s));
        QCOMPARE(f.engines.getEngine(saved.id)->name, u"Renamed"_s);
        QCOMPARE(f.engines.getEngine(saved.id)->apiKey, std::optional<QString>(u"sk-new"_s));
    }

    void editKeepsStoredCredentials()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        const QString id = f.addPrivate(u"Custom"_s);
        QVERIFY(!id.isEmpty());
        auto page = f.page(0);
        // A save reloads the list; a reload already running is not started again.
        QTRY_VERIFY(!f.engines.isLoading());
        // The engine was stored without a company, so the form opens it as a custom one, with its
        // stored key in the input.
        page->form().editEngine(*f.engines.getEngine(id));
        QVERIFY(page->form().isCustom());
        QCOMPARE(testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->text(), u"sk-Custom"_s);
        testsupport::child<QLineEdit>(*page, u"nameField"_s)->setText(u"Custom 2"_s);
        Finished finished(page.get());
        page->form().createEngine();
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.notifier.toasts, QStringList{localizedText(u"update_success"_s)});
        const Engine stored = f.engines.getEngine(id).value();
        QCOMPARE(stored.name, u"Custom 2"_s);
        QCOMPARE(stored.apiKey, std::optional<QString>(u"sk-Custom"_s));
        // The engine was created without this flag. Saving a custom engine through the form sets
        // it, as saveArguments checks for a new one.
        QCOMPARE(stored.supportImageRecognition, std::optional<bool>(true));
    }

    void editBuiltInCreatesOverride()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        Json builtIn = f.engineJson(u"b1"_s);
        // The company carries the id of one that the service offers, which lets the form treat the
        // engine as one of that company's.
        builtIn["company"] = Json{{"id", "c-openai"},
                                  {"companyCode", "openai"},
                                  {"companyName", "OpenAI"},
                                  {"companyType", "ai"}};
        f.listEngines(Json::array({builtIn}));
        auto page = f.page(0);
        page->show();
        QTRY_COMPARE(page->form().companies().size(), 4);
        QTRY_VERIFY(!f.engines.isLoading());
        page->form().editEngine(f.engines.getEngine(u"b1"_s).value());
        // A built-in engine can be given the user's own key but not another name. It also offers
        // no deletion and no way back to the company choice.
        QVERIFY(!testsupport::child<QLineEdit>(*page, u"nameField"_s)->isEnabled());
        // The stored key is not put into the input. An empty field here means that the user has to
        // type one of their own.
        QVERIFY(testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->text().isEmpty());
        QVERIFY(testsupport::child(*page, u"builtInModelField"_s));
        QVERIFY(!testsupport::child(*page, u"deleteEngineButton"_s));
        QVERIFY(!testsupport::child(*page, u"formBackButton"_s));
        testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->setText(u"sk-own"_s);
        Finished finished(page.get());
        page->form().createEngine();
        QVERIFY(finished.wait(5000));
        // The message is the one for creating: the built-in engine stays as it is, and a private
        // one under another id is stored that is marked as its override.
        QCOMPARE(f.notifier.toasts.last(), localizedText(u"create_success"_s));
        QVERIFY(page->form().editingEngine());
        QVERIFY(page->form().editingEngine()->id != u"b1"_s);
        QVERIFY(!page->form().editingEngine()->isBuiltIn.value_or(false));
        QVERIFY(page->form().editingEngine()->isBuiltInOverride);
    }

    void deleteWithWarning()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        const QString id = f.addPrivate(u"Doomed"_s);
        auto page = f.page(0);
        page->show();
        QTRY_VERIFY(!f.engines.isLoading());
        page->form().editEngine(*f.engines.getEngine(id));
        // One object serves both rounds. Its count moves on with each wait, so the second wait is
        // not satisfied by the cancelled deletion.
        Finished finished(page.get());

        testsupport::child<QPushButton>(*page, u"deleteEngineButton"_s)->click();
        CommonDialog *dialog = testsupport::openDialog(*page);
        QVERIFY(dialog);
        QVERIFY(dialog->findChildren<QLabel *>().size() > 0);
        bool named = false;
        // The warning has to name the engine that is about to go. All labels are searched, so the
        // place of the name in the dialog may change.
        for (QLabel *text : dialog->findChildren<QLabel *>())
            named = named || text->text().contains(u"Doomed"_s);
        QVERIFY(named);
        dialog->cancelButton()->click();
        // Cancelling also ends the action and sends its signal, so a caller that waits is not left
        // hanging.
        QVERIFY(finished.wait(5000));
        QVERIFY(f.engines.getEngine(id));

        testsupport::child<QPushButton>(*page, u"deleteEngineButton"_s)->click();
        dialog = testsupport::openDialog(*page);
        QVERIFY(dialog);
        dialog->confirmButton()->click();
        QVERIFY(finished.wait(5000));
        QVERIFY(!f.engines.getEngine(id));
        QCOMPARE(f.notifier.toasts.last(), localizedText(u"delete_success"_s));
        // The deleted engine was open in the form, so the form has to close and the empty state
        // has to return.
        QVERIFY(!page->form().editingEngine());
        QVERIFY(!page->form().isFormShown());
        QTRY_VERIFY(testsupport::child(*page, u"engineEmptyState"_s));
    }

    // ---- secrets, saving and a damaged store ---------------------------------------------------

    // The service's credentials of a built-in engine never reach an input, not even as a step
    // that undo brings back behind the eye button.
    void builtInCredentialsNeverReachAnInput_data()
    {
        QTest::addColumn<QString>("companyId");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("ai") << u"c-openai"_s << QStringList{u"apiKeyField"_s};
        QTest::newRow("baidu") << u"c-baidu"_s << QStringList{u"appIdField"_s, u"secretKeyField"_s};
        QTest::newRow("baiduai") << u"c-baiduai"_s
                                 << QStringList{u"appIdField"_s, u"apiKeyField"_s};
    }
    void builtInCredentialsNeverReachAnInput()
    {
        QFETCH(QString, companyId);
        QFETCH(QStringList, fields);
        EnginePageFixture f;
        QVERIFY(f.ready);
        QString type;
        // The type is taken from the fake service's own company list, so the engine below matches
        // the company that the form will find under this id.
        for (const Json &company : FakeService::engineCompanies()) {
            if (json::toQString(company["id"]) == companyId)
                type = json::toQString(company["companyType"]);
        }
        Json builtIn = f.engineJson(u"b1"_s);
        builtIn["company"] = Json{{"id", companyId.toStdString()},
                                  {"companyCode", type.toStdString()},
                                  {"companyName", "Vendor"},
                                  {"companyType", type.toStdString()}};
        builtIn["apiKey"] = "sk-service-key";
        builtIn["appId"] = "service-app-id";
        builtIn["secretKey"] = "service-secret";
        f.listEngines(Json::array({builtIn}));
        const QString own = f.addPrivate(u"Own"_s);
        auto page = f.page(0);
        page->show();
        QTRY_COMPARE(page->form().companies().size(), 4);
        QTRY_VERIFY(!f.engines.isLoading());
        // The user's own engine first, then the built-in one.
        page->form().editEngine(f.engines.getEngine(own).value());
        page->form().editEngine(f.engines.getEngine(u"b1"_s).value());
        // All three service credentials contain the word service, and the own engine's key is
        // sk-Own. One pass over the inputs thus finds a value from either engine.
        const auto leaks = [&page] {
            for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
                if (edit->text().contains(u"service"_s) || edit->text().contains(u"sk-Own"_s))
                    return true;
            }
            return false;
        };
        for (const QString &name : fields) {
            auto *field = testsupport::child<QLineEdit>(*page, name);
            QVERIFY(testsupport::shown(field, *page));
            QAction *eye = field->findChild<QAction *>(name + u"Eye"_s);
            QVERIFY(eye);
            // The eye switches the input to readable text. The undo keys are then tried in that
            // state, where a value that came back could be read.
            eye->trigger();
            QCOMPARE(field->echoMode(), QLineEdit::Normal);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(field->text(), QString());
        }
        // Goes over the inputs that this company type does not show as well, since they too may
        // hold steps from the engine opened before.
        for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
            edit->undo();
            edit->undo();
        }
        QVERIFY(!leaks());
    }

    // A store that refuses the save, or never answers (a locked keyring), is told with its cause;
    // the form keeps what was typed.
    void saveFailuresAreShown()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        const QString id = f.addPrivate(u"Mine"_s);
        auto page = f.page(0);
        page->show();
        QTRY_VERIFY(!f.engines.isLoading());
        QTRY_COMPARE(page->form().companies().size(), 4);
        // Only now: the page's own requests keep their usual time limits.
        const ScaledIntervals quick(0.01); // the keyring's 30 s limit becomes 300 ms
        page->showNewForm();
        page->form().chooseCustom();
        testsupport::child<QLineEdit>(*page, u"nameField"_s)->setText(u"Locked out"_s);
        testsupport::child<QLineEdit>(*page, u"baseUrlField"_s)
                ->setText(u"https://custom.example/v1"_s);
        testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->setText(u"sk-typed"_s);
        testsupport::child<QLineEdit>(*page, u"customModelField"_s)->setText(u"model-x"_s);
        // From here the secret store does not answer, so the save can end just by its time limit.
        f.storeSecrets.setMode(FakeSecretStore::Mode::Hang);
        Finished finished(page.get());
        QTest::mouseClick(visibleButton(*page, u"saveEngineButton"_s), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        QCOMPARE(f.notifier.toasts.size(), 1);
        // The message starts with the translated text and a colon, and the cause follows. The
        // cause is checked separately, as its exact wording is not fixed here.
        QVERIFY(f.notifier.toasts.first().startsWith(localizedText(u"create_failed"_s) + u": "_s));
        QVERIFY(f.notifier.toasts.first().contains(u"timed out"_s));
        QCOMPARE(testsupport::child<QLineEdit>(*page, u"nameField"_s)->text(), u"Locked out"_s);
        // The save button was disabled or busy during the attempt and has to be usable again, so
        // that the user can retry with the values still in the form.
        QVERIFY(visibleButton(*page, u"saveEngineButton"_s)->isEnabled());

        f.notifier.toasts.clear();
        // The second kind of failure: the store answers at once with an error. This time an
        // existing engine is edited, which leads to the message for updating.
        f.storeSecrets.setMode(FakeSecretStore::Mode::Fail);
        page->form().editEngine(f.engines.getEngine(id).value());
        testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->setText(u"sk-new"_s);
        page->form().createEngine();
        QVERIFY(finished.wait(10000));
        QCOMPARE(f.notifier.toasts.size(), 1);
        QVERIFY(f.notifier.toasts.first().startsWith(localizedText(u"update_failed"_s) + u": "_s));
        QVERIFY(f.notifier.toasts.first().contains(u"store failed"_s));
        f.storeSecrets.setMode(FakeSecretStore::Mode::Normal);
        // The new key was refused by the store, so the engine keeps the old one, sk-Mine.
        QCOMPARE(f.engines.getEngine(id)->apiKey, std::optional<QString>(u"sk-Mine"_s));
    }

    // A double click on the save button creates one engine.
    void aSaveRunsOnce()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        auto page = f.page(0);
        page->show();
        QTRY_VERIFY(!f.engines.isLoading());
        page->showNewForm();
        page->form().chooseCustom();
        testsupport::child<QLineEdit>(*page, u"nameField"_s)->setText(u"Once"_s);
        testsupport::child<QLineEdit>(*page, u"baseUrlField"_s)
                ->setText(u"https://custom.example/v1"_s);
        testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->setText(u"sk-once"_s);
        testsupport::child<QLineEdit>(*page, u"customModelField"_s)->setText(u"model-x"_s);
        Finished finished(page.get());
        // The pointer is kept for both clicks, because both have to land on the very same button
        // without a turn of the test in between.
        QPushButton *save = visibleButton(*page, u"saveEngineButton"_s);
        QTest::mouseClick(save, Qt::LeftButton);
        QTest::mouseClick(save, Qt::LeftButton); // a double click's second click: the save runs
        QVERIFY(finished.wait(10000));
        QTest::qWait(200); // a second save would have ended by now
        int named = 0;
        for (const Engine &engine : f.engines.engines())
            named += engine.name == u"Once"_s ? 1 : 0;
        QCOMPARE(named, 1);
        // The engine and its message are counted apart. A second save could fail after its message
        // or succeed without one.
        QCOMPARE(f.notifier.toasts.count(localizedText(u"create_success"_s)), 1);
    }

    // A store file that cannot be read is shown as such, over the service's engines, and is left
    // as it is.
    void damagedStoreIsShown()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        // The text has 16 characters, so 256 copies make 4096 bytes that are no database. It is
        // written after the fixture is ready and before a page loads the engines.
        const QByteArray damaged = QByteArray("not a database, ").repeated(256);
        QFile file(f.dir.filePath(u"private_engines.db"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        auto page = f.page(0);
        page->show();
        QTRY_VERIFY(!f.engines.isLoading());
        // The two engines are the fake service's default ones. They are still listed although the
        // private store cannot be read.
        QTRY_COMPARE(cards(*page).size(), 2);
        QWidget *banner = testsupport::child(*page, u"storeErrorBanner"_s);
        QVERIFY(testsupport::shown(banner, *page));
        QVERIFY(!testsupport::shown(testsupport::child(*page, u"noEnginesLabel"_s), *page));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte as written: opening the store must neither repair nor replace the file, so
        // that its content can still be rescued.
        QCOMPARE(file.readAll(), damaged);
        file.close();

        // Without service engines either, the banner stands where the placeholder would.
        f.listEngines(Json::array());
        QTRY_COMPARE(cards(*page).size(), 0);
        // The banner found earlier is used again, so it has to stay the same widget while the list
        // beneath it changes.
        QVERIFY(testsupport::shown(banner, *page));
        QVERIFY(!testsupport::shown(testsupport::child(*page, u"noEnginesLabel"_s), *page));
    }

    // ---- import and export --------------------------------------------------------------------

    void exportMessages_data()
    {
        QTest::addColumn<bool>("withEngine");
        QTest::addColumn<QString>("password"); // empty: the dialog was cancelled
        QTest::addColumn<QString>("savePath"); // "-": cancel; "bad": a folder that is not there
        QTest::addColumn<QString>("toastKey"); // empty: no toast
        QTest::newRow("written") << true << u"pw123456"_s << u"ok"_s << u"export_success"_s;
        QTest::newRow("no private engines")
                << false << u"pw123456"_s << u"ok"_s << u"export_failed_no_engines"_s;
        QTest::newRow("save dialog cancelled") << true << u"pw123456"_s << u"-"_s << QString();
        QTest::newRow("write failed") << true << u"pw123456"_s << u"bad"_s << u"export_failed"_s;
        QTest::newRow("password cancelled") << true << QString() << u"ok"_s << QString();
    }
    void exportMessages()
    {
        QFETCH(bool, withEngine);
        QFETCH(QString, password);
        QFETCH(QString, savePath);
        QFETCH(QString, toastKey);
        EnginePageFixture f;
        QVERIFY(f.ready);
        if (withEngine)
            QVERIFY(!f.addPrivate(u"Exported"_s).isEmpty());
        QTemporaryDir out;
        const QString path = out.filePath(u"engines.json"_s);
        // Three answers of the save dialog: a usable path, a path in a folder that does not exist,
        // so that the writing fails, and an empty one for cancelling.
        f.dialogs.saveAnswer = savePath == u"ok"_s ? path
                : savePath == u"bad"_s             ? out.filePath(u"missing/engines.json"_s)
                                                   : QString();
        f.password = password.isEmpty() ? std::nullopt : std::optional<QString>(password);
        auto page = f.page(0);
        // Put there to see that it is cleared. Where the action has a message of its own, just
        // that one may be left at the end.
        f.notifier.toasts.append(u"an older toast"_s);
        Finished finished(page.get());
        page->exportEngines();
        QVERIFY(finished.wait(5000));
        // With nothing to export no password is asked for.
        QCOMPARE(f.askedForExport, withEngine ? QList<bool>{true} : QList<bool>{});
        // Each loading display that was shown has to be taken down again, whichever way the export
        // ended.
        QCOMPARE(f.notifier.loadingDepth, 0);
        // The password comes before the save dialog, so a cancelled password means no dialog and
        // no loading display either.
        if (password.isEmpty()) {
            QCOMPARE(f.notifier.loadingShows, 0);
            QCOMPARE(f.dialogs.shown, 0);
        }
        if (toastKey.isEmpty()) {
            QVERIFY(f.notifier.toasts.size() <= 1); // the older one at most
            QVERIFY(!QFile::exists(path));
            return;
        }
        QCOMPARE(f.notifier.toasts.size(), 1);
        const QString shown = f.notifier.toasts.first();
        if (toastKey == u"export_success"_s) {
            QCOMPARE(shown, localizedText(toastKey).replace(u"@path"_s, path));
            QVERIFY(shown.contains(u'\n'));
            QVERIFY(QFile::exists(path));
        } else if (toastKey == u"export_failed"_s) {
            // The reason is told, not the "no engines" text.
            QVERIFY(shown.startsWith(localizedText(toastKey).replace(u"@error"_s, QString())));
            // With the reason left empty, the template gives the fixed beginning of the message.
            // The shown text has to be longer, which means that a reason follows it.
            QVERIFY(shown.size() > localizedText(toastKey).replace(u"@error"_s, QString()).size());
        } else {
            QCOMPARE(shown, localizedText(toastKey));
        }
    }

    void importMessages_data()
    {
        QTest::addColumn<QString>("file"); // "-": no file chosen; "exported"; "garbage"
        QTest::addColumn<QString>("password"); // empty: cancelled
        QTest::addColumn<QString>("toastKey");
        QTest::newRow("file cancelled") << u"-"_s << u"pw123456"_s << QString();
        QTest::newRow("password cancelled") << u"exported"_s << QString() << QString();
        QTest::newRow("not JSON") << u"garbage"_s << u"pw123456"_s
                                  << u"import_failed_password_or_format"_s;
        QTest::newRow("wrong password")
                << u"exported"_s << u"wrong-pw"_s << u"import_failed_password_or_format"_s;
        QTest::newRow("imported") << u"exported"_s << u"pw123456"_s << u"import_success"_s;
    }
    void importMessages()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, toastKey);
        EnginePageFixture f;
        QVERIFY(f.ready);
        QTemporaryDir out;
        const QString exported = out.filePath(u"engines.json"_s);
        const QString id = f.addPrivate(u"Roundtrip"_s);
        f.dialogs.saveAnswer = exported;
        QCOMPARE(QCoro::waitFor(f.exporter->exportEngines(u"pw123456"_s)).outcome,
                 EngineExportService::ExportOutcome::Written);
        // The engine is exported and then removed, so that the import can bring it back. While it
        // was stored, the file would count as a duplicate.
        QVERIFY(QCoro::waitFor(f.engines.deleteLocalEngine(id)));
        const QString garbage = out.filePath(u"garbage.json"_s);
        QFile bad(garbage);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not json");
        bad.close();

        // The three answers of the open dialog: cancelled, the real export, and a file that is not
        // JSON.
        f.dialogs.openAnswer = file == u"-"_s ? QString()
                : file == u"exported"_s       ? exported
                                              : garbage;
        f.password = password.isEmpty() ? std::nullopt : std::optional<QString>(password);
        auto page = f.page(0);
        QTRY_VERIFY(!f.engines.isLoading());
        Finished finished(page.get());
        page->importEngines();
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.notifier.loadingDepth, 0);
        // The file is chosen before the password is asked for. A cancelled file dialog therefore
        // leaves this list empty, and otherwise it holds one false, for an import.
        QCOMPARE(f.askedForExport, file == u"-"_s ? QList<bool>{} : QList<bool>{false});
        if (toastKey.isEmpty()) {
            QVERIFY(f.notifier.toasts.isEmpty());
            QCOMPARE(f.notifier.loadingShows, 0);
            return;
        }
        if (toastKey == u"import_success"_s) {
            QCOMPARE(f.notifier.toasts,
                     QStringList{localizedText(toastKey).replace(u"@count"_s, u"1"_s) + u'\n'
                                 + localizedText(u"import_engines_arrive_off"_s)});
            // The engine is back under the id it had when it was exported, not under a new one.
            QVERIFY(f.engines.getEngine(id));
        } else {
            // A file that cannot be read and a wrong password give the same message, and nothing
            // is stored in either case.
            QCOMPARE(f.notifier.toasts, QStringList{localizedText(toastKey)});
            QVERIFY(!f.engines.getEngine(id));
        }
    }

    // The message says that the imported engines arrive switched off, and how many duplicates,
    // stored already or twice in the file, were skipped.
    void importSaysWhatArrives()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        QTemporaryDir out;
        const QString kept = f.addPrivate(u"Kept"_s);
        const QString gone = f.addPrivate(u"Gone"_s);
        const QString path = exportOne(f, out.filePath(u"engines.json"_s));
        QVERIFY(QCoro::waitFor(f.engines.deleteLocalEngine(gone)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        Json document = *json::parse(file.readAll());
        file.close();
        // The file now has three entries for two engines. Whichever engine comes first in it, one
        // is new and two are skipped: Kept twice and Gone once, or Kept once and Gone twice with
        // one of those stored.
        document["engines"].push_back(document["engines"][0]); // one engine twice
        // Truncate makes sure that nothing of the former text stays behind the new one.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json::dumpUtf8(document));
        file.close();
        QCOMPARE(importThroughThePage(f, path),
                 QStringList{localizedText(u"import_success"_s).replace(u"@count"_s, u"1"_s) + u'\n'
                             + localizedText(u"import_engines_arrive_off"_s) + u'\n'
                             + localizedText(u"import_duplicates_skipped"_s)
                                       .replace(u"@count"_s, u"2"_s)});
        QVERIFY(f.engines.getEngine(gone));
        // Read with false as the default, so an engine without an entry counts as off, as does one
        // that was stored as off.
        QVERIFY(!f.engines.localEngineStates().value(gone, false));
    }

    // Importing engines that are stored already says so.
    void reimportSaysTheEnginesExist()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        QTemporaryDir out;
        QVERIFY(!f.addPrivate(u"Kept"_s).isEmpty());
        QVERIFY(!f.addPrivate(u"Also kept"_s).isEmpty());
        const QString path = exportOne(f, out.filePath(u"engines.json"_s));
        QVERIFY(!path.isEmpty());
        QCOMPARE(importThroughThePage(f, path),
                 QStringList{localizedText(u"import_failed_engines_exist"_s)
                                     .replace(u"@count"_s, u"2"_s)});
    }

    // A file far larger than any export is refused unread.
    void oversizedImportIsRefused()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        QTemporaryDir out;
        const QString id = f.addPrivate(u"Big"_s);
        const QString path = exportOne(f, out.filePath(u"engines.json"_s));
        QVERIFY(QCoro::waitFor(f.engines.deleteLocalEngine(id)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // White space after the value is allowed in JSON. The refusal is therefore due to the 5
        // MiB of filling and not to a broken document.
        file.write(QByteArray(5 * 1024 * 1024, ' ')); // still one valid JSON document
        file.close();
        QCOMPARE(importThroughThePage(f, path),
                 QStringList{localizedText(u"import_failed_file_too_large"_s)
                                     .replace(u"@size"_s, u"4"_s)
                                     .replace(u"@count"_s, u"1000"_s)});
        QVERIFY(!f.engines.getEngine(id));
    }

    // Every element of a hostile file costs key derivations: the interface keeps running while
    // they are made.
    void importKeepsTheInterfaceRunning()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        QTemporaryDir out;
        // Encrypted with another password than the one the fixture gives, so each of the 300
        // entries takes a derivation and then fails to open. One cipher text can serve them all.
        const QString cipher = *EngineExportService::encryptField(u"sk"_s, u"another"_s);
        Json engines = Json::array();
        for (int i = 0; i < 300; ++i)
            engines.push_back(Json{{"id", "hostile-" + std::to_string(i)},
                                   {"name", "H"},
                                   {"encryptedApiKey", cipher.toStdString()}});
        const Json document{{"version", "1.0"}, {"engines", engines}};
        const QString path = out.filePath(u"hostile.json"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json::dumpUtf8(document));
        file.close();
        f.dialogs.openAnswer = path;
        f.password = u"pw123456"_s;
        auto page = f.page(0);
        QTRY_VERIFY(!f.engines.isLoading());
        Finished finished(page.get());
        bool ticked = false;
        bool tickedBeforeTheEnd = false;
        // A timer of zero length fires on the next turn of the event loop. Its flag is read when
        // the action ends, so it is set by then just if the loop ran during the import.
        QTimer::singleShot(0, page.get(), [&ticked] { ticked = true; });
        connect(page.get(), &TranslateSettingsPage::actionFinished, page.get(),
                [&] { tickedBeforeTheEnd = ticked; });
        page->importEngines();
        QVERIFY(finished.wait(60000));
        QVERIFY(tickedBeforeTheEnd);
        QCOMPARE(f.notifier.toasts,
                 QStringList{localizedText(u"import_failed_password_or_format"_s)});
    }

    // Exporting derives a key for every credential: off the interface thread, so the page
    // answers a click before the save dialog comes, and the file is the one it always was.
    void exportKeepsThePageUsable()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        // The service lists nothing, so the 12 cards on the page are exactly the private engines
        // that the export will contain.
        f.service.setEngines(Json::array());
        for (int i = 0; i < 12; ++i)
            QVERIFY(!f.addPrivate(u"Own "_s + QString::number(i)).isEmpty());
        QTemporaryDir out;
        const QString path = out.filePath(u"engines.json"_s);
        f.dialogs.saveAnswer = path;
        f.password = u"pw123456"_s;
        auto page = f.page(0);
        page->show();
        QTRY_COMPARE(cards(*page).size(), 12);
        QTRY_VERIFY(!f.engines.isLoading());
        QFrame *card = cardOf(*page, f.engines.engines().at(3).id);
        QVERIFY(card);
        std::optional<QString> openAtDialog;
        // Records which engine is open at the moment the save dialog comes. The export has done
        // its key work by then, so an engine found here was opened while that work was going on.
        f.dialogs.onSave = [&] {
            if (page->form().editingEngine())
                openAtDialog = page->form().editingEngine()->id;
        };
        Finished finished(page.get());
        QTest::mouseClick(testsupport::child<QPushButton>(*page, u"exportButton"_s),
                          Qt::LeftButton);
        // The user's click, on the next turn of the interface thread.
        QTimer::singleShot(0, card,
                           [card] { QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8)); });
        QVERIFY(finished.wait(30000));
        // The engine at index 3, whose card was clicked after the export had started. Had the
        // export held the interface thread, the click would have been handled after the dialog and
        // the value would be empty.
        QCOMPARE(openAtDialog, std::optional<QString>(f.engines.engines().at(3).id));
        QCOMPARE(f.notifier.toasts.last(),
                 localizedText(u"export_success"_s).replace(u"@path"_s, path));

        // Every engine in the store's order, each key opened by the password.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<Json> document = json::parse(file.readAll());
        QVERIFY(document && document->is_object());
        QCOMPARE(json::toQString(document->at("version")), u"1.0"_s);
        QCOMPARE(document->at("enginesCount").get<int>(), 12);
        // Read from the store and not from the page, because the file is meant to follow the
        // store's order.
        const QList<PrivateEngine> rows = QCoro::waitFor(f.store.getAllEngines()).value();
        QCOMPARE(rows.size(), 12);
        const Json &engines = document->at("engines");
        QCOMPARE(engines.size(), size_t(12));
        for (int i = 0; i < 12; ++i) {
            const Json &engine = engines.at(size_t(i));
            QCOMPARE(json::toQString(engine.at("id")), rows[i].id);
            const Result<QString> key = EngineExportService::decryptField(
                    json::toQString(engine.at("encryptedApiKey")), u"pw123456"_s);
            QVERIFY(key);
            // The key was derived from the name when the engine was added: Own 3 has the key
            // sk-Own 3. This ties each decrypted key to its own engine and not just to some
            // engine.
            QCOMPARE(*key, u"sk-"_s + json::toQString(engine.at("name")));
        }
    }

    // An import that lasts gives the interface back once the loading overlay's moment is over:
    // while the engines are being stored, the page says how far the storing is, a click at a
    // card opens it, the page follows the window's new size, and the close takes the page back
    // at once. The import then ends with every engine of the file stored as it was exported, in
    // the same order, and its message.
    void longImportKeepsThePageAnswering()
    {
        constexpr int kImported = 150;
        QTemporaryDir out;
        const QString path = out.filePath(u"engines.json"_s);
        QList<PrivateEngine> exported;
        {
            // The exporting side has a fixture of its own in an inner scope. It is gone before the
            // importing one is made, and just the file and the copied rows remain.
            EnginePageFixture source;
            QVERIFY(source.ready);
            for (int i = 0; i < kImported; ++i) {
                QVERIFY(!source.addPrivate(u"Own "_s + QString::number(i)).isEmpty());
                source.clock.advance(1000); // the store lists by creation, to the second
            }
            QCOMPARE(exportOne(source, path), path);
            exported = QCoro::waitFor(source.store.getAllEngines()).value();
            QCOMPARE(exported.size(), kImported);
        }

        EnginePageFixture f;
        QVERIFY(f.ready);
        f.service.setEngines(Json::array());
        const QString kept = f.addPrivate(u"Kept"_s);
        QVERIFY(!kept.isEmpty());
        // Kept has already put its key into the store. The progress of the import is measured from
        // this count on.
        const qsizetype itemsBefore = f.storeSecrets.items().size();
        // Each item written on a later turn, as the desktop's keyring answers: the storing
        // takes turns of its own.
        f.storeSecrets.setAnswersLater(true);
        f.dialogs.openAnswer = path;
        f.password = u"pw123456"_s;
        // The stand-alone page in a window with the program's overlays.
        OverlaidWindow window;
        auto page = f.page(0, false);
        OverlayNotifier *overlays = window.hold(page.get());
        window.resize(1100, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(cards(*page).size(), 1);
        QTRY_VERIFY(!f.engines.isLoading());
        // The card is looked up once and used during the import, so it must survive until the list
        // changes.
        QFrame *card = cardOf(*page, kept);
        QVERIFY(card);

        // Every turn of the interface thread looks at how far the storing is. The first turn
        // that comes while it is half done clicks where the card is and makes the window
        // narrower; a later one sees whether the page followed, then closes the window.
        enum class Step {
            Click,
            Close,
            Done
        };
        Step step = Step::Click;
        QWidget *clicked = nullptr;
        QString progressShown;
        std::optional<QString> opened;
        bool followed = false;
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, page.get(), [&] {
            const qsizetype items = f.storeSecrets.items().size();
            // Acts just while the storing is under way. An imported engine adds one secret, so the
            // window runs from one new item to 149 of the 150.
            if (items <= itemsBefore || items >= itemsBefore + kImported)
                return;
            const EngineImportRun *run = EngineImportRun::current();
            if (step == Step::Click && run && run->inBackground()) {
                const auto *progress = testsupport::child<QWidget>(*page, u"importProgress"_s);
                // The text is read only if the display is visible. Otherwise it stays empty, and
                // the pattern check at the end fails.
                if (progress->isVisibleTo(page.get()))
                    progressShown =
                            testsupport::child<QLabel>(*page, u"importProgressText"_s)->text();
                const QPoint at = card->mapTo(&window, QPoint(8, 8));
                // Notes which widget lies at that point before clicking. If an overlay still
                // covered the page, it would be found here instead of the card.
                clicked = window.childAt(at);
                // Sent to the window and not to the card, so Qt has to work out the receiver by
                // itself. A click given to the card directly would also reach it under an overlay.
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
                if (page->form().editingEngine())
                    opened = page->form().editingEngine()->id;
                window.resize(900, 700);
                step = Step::Close;
            } else if (step == Step::Close && page->width() == 900) {
                followed = true;
                page->onWindowClose();
                step = Step::Done;
            }
        });
        Finished finished(page.get());
        turns.start();
        page->importEngines();
        QVERIFY(finished.wait(120000));
        turns.stop();
        QCOMPARE(step, Step::Done);
        QVERIFY(clicked);
        QVERIFY(card == clicked || card->isAncestorOf(clicked));
        QCOMPARE(opened, std::optional<QString>(kept));
        // Matches the Chinese progress text for storing the engines and their keys, with the
        // number done and the total. The number is captured to see that it was still below the
        // total.
        static const QRegularExpression storing(
                u"^正在保存引擎及其密钥：(\\d+) / %1$"_s.arg(kImported));
        const QRegularExpressionMatch told = storing.match(progressShown);
        QVERIFY2(told.hasMatch(), qPrintable(progressShown));
        QVERIFY(told.captured(1).toInt() < kImported);
        QVERIFY(followed);
        QCOMPARE(f.backs, 1);
        QVERIFY(!overlays->loadingOverlay()->isLoading());
        // Just the first line of the toast is compared; the lines after it are further notes on
        // the import.
        QCOMPARE(overlays->toastOverlay()->texts().value(0).section(u'\n', 0, 0),
                 localizedText(u"import_success"_s)
                         .replace(u"@count"_s, QString::number(kImported)));

        QList<PrivateEngine> stored = QCoro::waitFor(f.store.getAllEngines()).value();
        // Kept was there before and is not part of the file, so it is taken out before the two
        // lists are compared.
        stored.removeIf([&kept](const PrivateEngine &row) { return row.id == kept; });
        QStringList storedIds;
        QStringList exportedIds;
        for (const PrivateEngine &row : std::as_const(stored))
            storedIds.append(row.id);
        for (const PrivateEngine &row : std::as_const(exported))
            exportedIds.append(row.id);
        // The ids are compared first, because a difference in order prints readably there. The
        // rows are then compared whole, with their keys.
        QCOMPARE(storedIds, exportedIds);
        QVERIFY(stored == exported);
        // The window's notifier goes away with the window, so the fixture's own is made the
        // current one again.
        Notifier::setCurrent(&f.notifier);
    }

    // The page, and with it its exporter, may go while an import runs (the window closed under
    // the loading overlay): the import runs to its end without them.
    void importOutlivesItsPage()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        QTemporaryDir out;
        const QString id = f.addPrivate(u"Carried"_s);
        const QString path = exportOne(f, out.filePath(u"engines.json"_s));
        QVERIFY(QCoro::waitFor(f.engines.deleteLocalEngine(id)));
        f.dialogs.openAnswer = path;
        f.password = u"pw123456"_s;
        auto page = f.page(0);
        // This page's own exporter, as the route gives each page.
        page.reset();
        // The exporter is made in place and moved into the page's services. No one here keeps a
        // share of it, so the page's end also releases the page's hold on it.
        TranslateSettingsServices services{
                f.engines, f.services.apiClient(),
                std::make_shared<EngineExportService>(
                        f.store, f.dialogs, [&f] { return f.engines.fetchEngines(); }, f.clock),
                &f.polish, &f.recognition};
        TranslateSettingsHooks hooks;
        hooks.isLoggedIn = [] {
            return true;
        };
        hooks.askPassword = [&f](bool) {
            return passwordAnswer(f.password);
        };
        page = std::make_unique<TranslateSettingsPage>(0, std::move(services), std::move(hooks),
                                                       true);
        QTRY_VERIFY(!f.engines.isLoading());
        page->importEngines();
        // The loading display is up, so the import has passed its dialogs and is running when the
        // page is destroyed in the next step.
        QTRY_COMPARE(f.notifier.loadingDepth, 1);
        page.reset();
        QTRY_VERIFY(f.engines.getEngine(id));
        // The display was raised while the page lived, and it has to be taken down although the
        // page is gone.
        QTRY_COMPARE(f.notifier.loadingDepth, 0);
        // What was imported is said without the page.
        QTRY_COMPARE(f.notifier.toasts,
                     QStringList{localizedText(u"import_success"_s).replace(u"@count"_s, u"1"_s)
                                 + u'\n' + localizedText(u"import_engines_arrive_off"_s)});
    }

    // An import that lasts gives the interface back and says how far it is (the engines
    // decrypted, then stored with their keys) on every engine page shown while it runs; the user
    // may leave, and what it imported is said at its end.
    void importGoesOnInTheBackground()
    {
        constexpr int kImported = 12;
        EnginePageFixture f;
        QVERIFY(f.ready);
        f.service.setEngines(Json::array());
        QTemporaryDir out;
        QStringList ids;
        for (int i = 0; i < kImported; ++i)
            ids.append(f.addPrivate(u"Own "_s + QString::number(i)));
        const QString path = exportOne(f, out.filePath(u"engines.json"_s));
        QVERIFY(!path.isEmpty());
        // The same engines are imported again below, and those still stored would be skipped as
        // duplicates.
        for (const QString &id : std::as_const(ids))
            QVERIFY(QCoro::waitFor(f.engines.deleteLocalEngine(id)));
        f.dialogs.openAnswer = path;
        f.password = u"pw123456"_s;
        // Each item of the secure store takes a while, as the desktop's keyring does; the
        // overlay's moment is short.
        f.storeSecrets.setDelay(std::chrono::milliseconds(30));
        intervals::setScale(0.01);
        // Sets the scale back however the test ends. A failed check returns early, and later tests
        // would otherwise run with limits a hundred times too short.
        const auto unscale = qScopeGuard([] { intervals::setScale(1.0); });

        auto page = f.page(0);
        page->show();
        QTRY_VERIFY(!f.engines.isLoading());
        page->importEngines();
        // There is a current run just while an import goes on. It starts under the loading display
        // and moves to the background after the overlay's moment, which the scale has made short.
        QTRY_VERIFY(EngineImportRun::current() && EngineImportRun::current()->inBackground());
        QCOMPARE(f.notifier.loadingDepth, 0);
        // A second import cannot be started while one runs. The button is usable again at the end,
        // as checked below on the other page.
        QVERIFY(!testsupport::child<QPushButton>(*page, u"importButton"_s)->isEnabled());
        QTRY_VERIFY(testsupport::child<QWidget>(*page, u"importProgress"_s)->isVisible());

        // The user goes elsewhere, then to another engine page: it shows the same import.
        page.reset();
        // A polish page, although the import was started from a translation page that no longer
        // exists. The run belongs to neither of them.
        auto other = f.page(1);
        other->show();
        auto *progress = testsupport::child<QWidget>(*other, u"importProgress"_s);
        QVERIFY(progress->isVisible());
        QVERIFY(!testsupport::saveScreenshot(*other, u"engine-import-in-background"_s,
                                             QSize(1100, 760))
                         .isEmpty());
        QStringList told;
        // The other page is given as the context, so the connection ends with it. Each change of
        // the run adds the text that the page shows at that moment.
        connect(EngineImportRun::current(), &EngineImportRun::changed, other.get(), [&] {
            told.append(testsupport::child<QLabel>(*other, u"importProgressText"_s)->text());
        });
        QTRY_VERIFY_WITH_TIMEOUT(!EngineImportRun::current(), 60000);
        QCOMPARE(f.notifier.toasts,
                 QStringList{localizedText(u"import_success"_s)
                                     .replace(u"@count"_s, QString::number(kImported))
                             + u'\n' + localizedText(u"import_engines_arrive_off"_s)});
        QVERIFY(!progress->isVisible());
        QVERIFY(testsupport::child<QPushButton>(*other, u"importButton"_s)->isEnabled());
        // The storing counted its engines up to all of them, the keys' writes included.
        QVERIFY(!told.isEmpty());
        // The placeholder stands twice and arg replaces both, which gives 12 / 12. The last text
        // shown is thus the complete count.
        QCOMPARE(told.last(), u"正在保存引擎及其密钥：%1 / %1"_s.arg(kImported));
        for (const QString &id : std::as_const(ids))
            QVERIFY(f.engines.getEngine(id));
    }

    // ---- the window -------------------------------------------------------------------------

    void standAloneOwnsTheWindow()
    {
        auto window = std::make_shared<ClosableWindow>();
        // Set before a page is made, because a stand-alone page takes hold of the window when it
        // is created.
        WindowManagerSetting::setWindowControl(window);
        EnginePageFixture f;
        QVERIFY(f.ready);
        {
            auto embedded = f.page(0, true);
            QCOMPARE(window->currentSize, QSizeF(800, 600));
            // An embedded page leaves both the window's size and its close button to its
            // surroundings, so the press neither closes it nor goes back.
            window->pressClose();
            QVERIFY(!embedded->isClosing());
            QCOMPARE(f.backs, 0);
        }
        auto page = f.page(0, false);
        // The stand-alone page reacts to the close button as the page currently shown, so the test
        // has to register it as such.
        CurrentPageWindow shown; // the page's route is the one shown
        shown.setPage(page.get());
        QCOMPARE(window->currentSize, QSizeF(1200, 800));
        QCOMPARE(window->minimumSize, QSizeF(420, 400));
        QCOMPARE(window->maximumSize, QSizeF(2000, 2000));
        QVERIFY(!window->skipTaskbar);
        QVERIFY(window->preventClose);
        QVERIFY(window->calls.contains(u"show"_s));
        // With the window's own closing prevented, the press is turned into leaving the page: it
        // is marked as closing and goes back once.
        window->pressClose();
        QVERIFY(page->isClosing());
        QCOMPARE(f.backs, 1);
        // The page stopped listening: a later close is not its business.
        window->pressClose();
        QCOMPARE(f.backs, 1);
        page.reset();
        // A listener left registered by the destroyed page would be called here and touch freed
        // memory.
        window->pressClose(); // no listener left behind
        WindowManagerSetting::setWindowControl(nullptr);
    }

    // Pushed over the translate or polish page, the page has a way back: its back button and
    // Escape. Inside the settings window, which has its own navigation, it has neither.
    void standAloneGoesBack_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("back button") << false << false;
        QTest::newRow("escape") << false << true;
        QTest::newRow("embedded, escape") << true << true;
    }
    void standAloneGoesBack()
    {
        QFETCH(bool, embedded);
        QFETCH(bool, byEscape);
        EnginePageFixture f;
        QVERIFY(f.ready);
        auto page = f.page(0, embedded);
        page->show();
        QApplication::setActiveWindow(page.get());
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        if (byEscape) {
            // From a field of the form too.
            page->showNewForm();
            page->form().chooseCustom();
            auto *name = testsupport::child<QLineEdit>(*page, u"nameField"_s);
            // The focus is in an input, which sees the key first. Escape has to travel on from
            // there to the page.
            name->setFocus();
            QTRY_VERIFY(name->hasFocus());
            QTest::keyClick(name, Qt::Key_Escape);
        } else {
            QPushButton *back = visibleButton(*page, u"backButton"_s);
            // The one row that comes here is not embedded, so the button must exist.
            QCOMPARE(back != nullptr, !embedded);
            QTest::mouseClick(back, Qt::LeftButton);
        }
        QCOMPARE(f.backs, embedded ? 0 : 1);
        QCOMPARE(page->isClosing(), !embedded);
    }

    void routeArgument_data()
    {
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<int>("type");
        QTest::newRow("none") << QVariant() << 0;
        QTest::newRow("polish") << QVariant(QVariantMap{{u"settingType"_s, 1}}) << 1;
        QTest::newRow("image") << QVariant(QVariantMap{{u"settingType"_s, 2}}) << 2;
        // Only known values are taken from the arguments. A number outside the range, a missing
        // key and missing arguments all lead to translation.
        QTest::newRow("out of range") << QVariant(QVariantMap{{u"settingType"_s, 7}}) << 0;
        QTest::newRow("other keys") << QVariant(QVariantMap{{u"x"_s, 2}}) << 0;
    }
    void routeArgument()
    {
        QFETCH(QVariant, arguments);
        QFETCH(int, type);
        QCOMPARE(translateSettingsType(arguments), type);
    }

    // ---- the real stores over the desktop keyring ---------------------------------------------

    void keyringRoundTrip()
    {
        EnginePageFixture f;
        QVERIFY(f.ready);
        // The name is new in each run, so the entries can neither meet those of the real program
        // nor those left by an earlier run.
        KeychainSecretStore keyring(u"tavolune-test-"_s
                                    + QUuid::createUuid().toString(QUuid::Id128));
        QTemporaryDir dir;
        const QString dbPath = dir.filePath(u"private_engines.db"_s);
        // A second set of store, holder and exporter over the real keyring and a real file. From
        // the fixture come just the service, the settings database, the clock and the notifier.
        PrivateEnginesDatabase store(keyring, dbPath, f.clock);
        EnginesProvider engines(f.services.engineService(), store, f.settingDb, f.clock);
        ScriptedFileDialogs dialogs;
        auto exporter = std::make_shared<EngineExportService>(
                store, dialogs, [&engines] { return engines.fetchEngines(); }, f.clock);
        TranslateSettingsHooks hooks;
        hooks.isLoggedIn = [] {
            return true;
        };
        // Changed later to try a wrong password. The hook holds a reference to it, so it is
        // declared before the page that owns the hook.
        std::optional<QString> password = u"export-pass"_s;
        hooks.askPassword = [&password](bool) {
            return passwordAnswer(password);
        };
        // The polish and recognition holders are passed as null: a translation page works without
        // them.
        TranslateSettingsPage page(0, {engines, f.services.apiClient(), exporter, nullptr, nullptr},
                                   std::move(hooks), true);
        QTRY_COMPARE(page.form().companies().size(), 4);
        Finished finished(&page);

        // Two engines through the form: a custom one and a Baidu one.
        page.showNewForm();
        page.form().chooseCustom();
        testsupport::child<QLineEdit>(page, u"nameField"_s)->setText(u"Custom one"_s);
        testsupport::child<QLineEdit>(page, u"baseUrlField"_s)
                ->setText(u"https://custom.example/v1"_s);
        // The key has characters outside ASCII, so its way through encryption, the file and the
        // keyring is checked for the encoding too.
        testsupport::child<QLineEdit>(page, u"apiKeyField"_s)->setText(u"sk-custom-密钥"_s);
        testsupport::child<QLineEdit>(page, u"customModelField"_s)->setText(u"model-x"_s);
        page.form().createEngine();
        QVERIFY(finished.wait(10000));
        page.showNewForm();
        page.form().chooseCompany(u"c-baidu"_s);
        testsupport::child<QLineEdit>(page, u"nameField"_s)->setText(u"Baidu one"_s);
        testsupport::child<QLineEdit>(page, u"appIdField"_s)->setText(u"app-12345"_s);
        testsupport::child<QLineEdit>(page, u"secretKeyField"_s)->setText(u"baidu-secret"_s);
        page.form().createEngine();
        QVERIFY(finished.wait(10000));
        QCOMPARE(f.notifier.toasts.count(localizedText(u"create_success"_s)), 2);
        // Sorted, so that the lists before and after the import can be compared without regard to
        // order.
        const auto privateIds = [&engines] {
            QStringList ids;
            for (const Engine &engine : engines.engines()) {
                if (!engine.isBuiltIn.value_or(false))
                    ids.append(engine.id);
            }
            ids.sort();
            return ids;
        };
        const QStringList ids = privateIds();
        QCOMPARE(ids.size(), 2);

        // Export, then delete both.
        const QString exportPath = dir.filePath(u"export.json"_s);
        dialogs.saveAnswer = exportPath;
        page.exportEngines();
        QVERIFY(finished.wait(10000));
        QCOMPARE(f.notifier.toasts.last(),
                 localizedText(u"export_success"_s).replace(u"@path"_s, exportPath));
        QFile exported(dialogs.saveAnswer);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray exportedText = exported.readAll();
        // The file is searched for the readable beginnings of both secrets, which must not appear
        // in it.
        QVERIFY(!exportedText.contains("sk-custom") && !exportedText.contains("baidu-secret"));
        for (const QString &id : ids)
            QVERIFY(QCoro::waitFor(engines.deleteLocalEngine(id)));
        QVERIFY(privateIds().isEmpty());

        // A wrong password imports nothing.
        dialogs.openAnswer = dialogs.saveAnswer;
        password = u"not-the-pass"_s;
        page.importEngines();
        QVERIFY(finished.wait(10000));
        // The whole list of toasts is compared, not just the last one. The earlier messages for
        // creating and exporting must have been cleared by the import.
        QCOMPARE(f.notifier.toasts,
                 QStringList{localizedText(u"import_failed_password_or_format"_s)});
        QVERIFY(privateIds().isEmpty());

        // The right one brings both back under their ids, keys in the keyring only.
        password = u"export-pass"_s;
        page.importEngines();
        QVERIFY(finished.wait(10000));
        QCOMPARE(f.notifier.toasts,
                 QStringList{localizedText(u"import_success"_s).replace(u"@count"_s, u"2"_s) + u'\n'
                             + localizedText(u"import_engines_arrive_off"_s)});
        QTRY_COMPARE(privateIds(), ids);
        for (const Engine &engine : engines.engines()) {
            if (engine.name == u"Custom one"_s)
                QCOMPARE(engine.apiKey, std::optional<QString>(u"sk-custom-密钥"_s));
            if (engine.name == u"Baidu one"_s)
                QCOMPARE(engine.secretKey, std::optional<QString>(u"baidu-secret"_s));
        }
        QFile database(dbPath);
        QVERIFY(database.open(QIODevice::ReadOnly));
        // The raw bytes of the file are searched instead of asking the database, so a secret in
        // some unexpected column would be found as well.
        const QByteArray bytes = database.readAll();
        QVERIFY(!bytes.contains("sk-custom") && !bytes.contains("baidu-secret"));
        QVERIFY(!bytes.contains(QString(u"密钥"_s).toUtf8()));
        bool inKeyring = false;
        for (const QString &id : ids) {
            // Asks the keyring directly, under the name that the store uses for this engine and
            // field. One of the two engines has a secret key, so one match is enough.
            const SecretResult item = QCoro::waitFor(
                    keyring.read(PrivateEnginesDatabase::secretKeyName(id, u"secret_key"_s)));
            inKeyring = inKeyring || (item.ok() && item.value == u"baidu-secret"_s);
        }
        QVERIFY(inKeyring);
        // Removes the engines again and with them their entries in the desktop's keyring, which
        // would otherwise outlast the test.
        for (const QString &id : ids)
            QVERIFY(QCoro::waitFor(engines.deleteLocalEngine(id)));
    }

    // ---- screenshots -------------------------------------------------------------------------

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        EnginePageFixture f;
        QVERIFY(f.ready);
        const QString icon = u"/icons/"_s + QUuid::createUuid().toString(QUuid::Id128) + u".png"_s;
        f.service.script(
                icon,
                FakeService::Reply::text(pngOf(QColor(0x4D6BFE), QSize(64, 64)), 200, "image/png"));
        Json builtIn = f.engineJson(u"b1"_s, true);
        builtIn["name"] = "DeepSeek";
        builtIn["type"] = "openai";
        // The path starts with a slash and the base address ends in one, so the first character is
        // dropped before joining.
        builtIn["icon"] = QString(f.service.baseUrl().toString() + icon.mid(1)).toStdString();
        Json second = f.engineJson(u"b2"_s);
        second["name"] = "Baidu Translate";
        second["type"] = "baidu";
        f.listEngines(Json::array({builtIn, second}));
        f.addPrivate(u"My custom engine"_s);
        QCoro::waitFor(f.polish.loadLocalSettings());
        const QSize size(1100, 760);
        QElapsedTimer shown;
        for (int type : {0, 1, 2}) {
            auto page = f.page(type);
            page->show();
            shown.start();
            QTRY_VERIFY(pageSettled(*page, shown));
            // Waits for the real icon too, as a page can be settled while its icons still show
            // their letter discs.
            QTRY_VERIFY(!showsDisc(static_cast<EngineIcon *>(iconOfCard(*page, u"b1"_s))));
            QVERIFY(!testsupport::saveScreenshot(
                             *page, u"engine-settings-"_s + QString::number(type), size)
                             .isEmpty());
        }
        auto page = f.page(0);
        page->show();
        shown.start();
        QTRY_COMPARE(page->form().companies().size(), 4);
        QTRY_VERIFY(pageSettled(*page, shown));
        page->showNewForm();
        QVERIFY(!testsupport::saveScreenshot(*page, u"engine-settings-companies"_s, size)
                         .isEmpty());
        const QList<std::pair<QString, QString>> forms{{u"c-openai"_s, u"ai"_s},
                                                       {u"c-baidu"_s, u"baidu"_s},
                                                       {u"c-baiduai"_s, u"baiduai"_s},
                                                       {QString(), u"custom"_s}};
        // The same page goes through the four forms one after the other, so the values typed for
        // one form are still there when the next is opened.
        for (const auto &[companyId, name] : forms) {
            page->showNewForm();
            if (companyId.isEmpty())
                page->form().chooseCustom();
            else
                page->form().chooseCompany(companyId);
            if (companyId == u"c-openai"_s)
                QTRY_VERIFY(!page->form().companyModels(companyId).isEmpty());
            // All inputs are filled whether the form shows them or not; the hidden ones do not
            // appear in the picture.
            testsupport::child<QLineEdit>(*page, u"nameField"_s)->setText(u"Engine "_s + name);
            testsupport::child<QLineEdit>(*page, u"apiKeyField"_s)->setText(u"sk-123456"_s);
            testsupport::child<QLineEdit>(*page, u"appIdField"_s)->setText(u"20240101"_s);
            testsupport::child<QLineEdit>(*page, u"secretKeyField"_s)->setText(u"secret"_s);
            testsupport::child<QLineEdit>(*page, u"baseUrlField"_s)
                    ->setText(u"https://api.example/v1"_s);
            testsupport::child<QLineEdit>(*page, u"customModelField"_s)->setText(u"gpt-4o-mini"_s);
            QVERIFY(!testsupport::saveScreenshot(*page, u"engine-form-"_s + name, size).isEmpty());
        }

        // A save waiting for a locked keyring.
        {
            const ScaledIntervals quick(0.01);
            // The custom form was the last one filled in the loop. Its values are still there and
            // pass the checks, so the save really starts and then waits for the store.
            page->form().chooseCustom();
            f.storeSecrets.setMode(FakeSecretStore::Mode::Hang);
            Finished finished(page.get());
            page->form().createEngine();
            // The picture is meant to show the waiting state, so it is taken before the shortened
            // time limit ends the save.
            QVERIFY(page->form().isSaving());
            QVERIFY(!testsupport::saveScreenshot(*page, u"engine-form-saving"_s, size).isEmpty());
            QVERIFY(finished.wait(10000));
            f.storeSecrets.setMode(FakeSecretStore::Mode::Normal);
        }

        // A built-in engine open in the form, its key shown in clear: there is none to show.
        page->form().editEngine(f.engines.getEngine(u"b1"_s).value());
        auto *key = testsupport::child<QLineEdit>(*page, u"apiKeyField"_s);
        QVERIFY(testsupport::shown(key, *page));
        key->findChild<QAction *>(u"apiKeyFieldEye"_s)->trigger();
        QCOMPARE(key->echoMode(), QLineEdit::Normal);
        QVERIFY(!testsupport::saveScreenshot(*page, u"engine-form-built-in"_s, size).isEmpty());

        // Pushed over the translate page: its back button, a long name cut on its card, and the
        // message of an import.
        Json longName = f.engineJson(u"b3"_s);
        longName["name"] = std::string(300, 'N');
        f.listEngines(Json::array({builtIn, longName}));
        OverlaidWindow window;
        auto standAlone = f.page(0, false);
        OverlayNotifier *overlays = window.hold(standAlone.get());
        window.show();
        shown.start();
        QTRY_VERIFY(pageSettled(*standAlone, shown));
        // Shown directly through the overlay with made-up counts, as no import runs here.
        overlays->showToast(
                localizedText(u"import_success"_s).replace(u"@count"_s, u"2"_s) + u'\n'
                + localizedText(u"import_engines_arrive_off"_s) + u'\n'
                + localizedText(u"import_duplicates_skipped"_s).replace(u"@count"_s, u"1"_s));
        QVERIFY(!testsupport::saveScreenshot(window, u"engine-settings-stand-alone"_s, size)
                         .isEmpty());
        // The page goes before the window that holds it, and the fixture's notifier takes over
        // again from the window's.
        standAlone.reset();
        Notifier::setCurrent(&f.notifier);
        testsupport::setLocale(u"zh_CN"_s);
    }

    // Uses the same two locale rows as the other screenshots.
    void damagedStoreScreenshots_data() { screenshots_data(); }
    void damagedStoreScreenshots()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        EnginePageFixture f;
        QVERIFY(f.ready);
        // Damaged in the same way as in damagedStoreIsShown, before the page is made and loads the
        // engines.
        QFile file(f.dir.filePath(u"private_engines.db"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("not a database, ").repeated(256));
        file.close();
        auto page = f.page(0);
        page->show();
        QElapsedTimer shown;
        shown.start();
        QTRY_VERIFY(testsupport::shown(testsupport::child(*page, u"storeErrorBanner"_s), *page));
        // The two engines of the service have to be listed next to the banner, so that the picture
        // shows both together.
        QTRY_VERIFY(cards(*page).size() == 2 && pageSettled(*page, shown));
        QVERIFY(!testsupport::saveScreenshot(*page, u"engine-settings-damaged-store"_s,
                                             QSize(1100, 760))
                         .isEmpty());
        testsupport::setLocale(u"zh_CN"_s);
    }
};

// Registers the class with the shared test registry. The moc file is included after it because a
// class with Q_OBJECT defined in a source file needs its generated code in the same unit; without
// it the test slots could not be found.
TAVOLUNE_TEST(TestUiEngineSettings)
#include "tst_ui_engine_settings.moc"
