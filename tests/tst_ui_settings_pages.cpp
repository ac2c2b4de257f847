#include "core/app_paths.h"
#include "core/clock.h"
#include "core/window_manager_setting.h"
#include "db/preference_store.h"
#include "db/setting_db.h"
#include "features/default_features.h"
#include "features/feature_manager.h"
#include "host_api/method_channel.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/general_settings_page.h"
#include "pages/settings/language_settings_page.h"
#include "pages/settings/menu_bar_settings_page.h"
#include "pages/settings/settings_layout.h"
#include "pages/settings/side_navigation_item.h"
#include "pages/settings/zephora_order_page.h"
#include "providers/setting_provider.h"
#include "support/fake_window_control.h"
#include "support/fresh_box.h"
#include "support/held_work_pool.h"
#include "support/message_capture.h"
#include "support/recording_notifier.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "theme/app_theme.h"
#include "utils/cache_size.h"
#include "widgets/page_window.h"
#include "widgets/reorderable_list.h"
#include "widgets/unified_settings_controls.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

#include <memory>
#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the translator, so feature texts stay equal to their keys and no test result hangs
// on the wording of a language.
QString identity(const QString &key)
{
    return key;
}

// Creates missing parent folders first, so callers can name a deep path straight away. A failed
// QVERIFY returns from this helper only: the test is marked as failed, but its caller runs on.
void writeFile(const QString &path, qsizetype bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// Counts the direct entries, folders and links included. Hidden and System are asked for too, so
// that dot files and dangling links count and 0 means nothing is left; a folder that does not
// exist also gives 0.
qint64 fileCount(const QString &folder)
{
    return QDir(folder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .size();
}

// Root reads every folder; for as long as it lives, file access on this thread is checked as
// the ordinary user 65534's, so that a folder without permissions is unreadable.
class OrdinaryFileAccess
{
public:
    // setfsuid changes the identity used for file access on the calling thread alone, and the
    // kernel drops root's power to override file permissions with it. Work on another thread would
    // keep root's access. For a user other than root nothing changes.
    OrdinaryFileAccess()
    {
        if (geteuid() == 0)
            setfsuid(65534);
    }
    ~OrdinaryFileAccess()
    {
        // The effective user id was never changed, so this test is true exactly when the
        // constructor switched, and root's file access comes back.
        if (geteuid() == 0)
            setfsuid(0);
    }
};

// A feature registry whose pending saves have ended before it goes.
struct TestFeatures
{
    // Tests compare keys; screenshots show the texts a user reads.
    explicit TestFeatures(features::Translate translate = identity)
        : manager(settingDb(), std::move(translate))
    {
        // Blocks until the features are loaded, so a test can use manager on its next line. The
        // settings box must be open by then, which init() sees to.
        QCoro::waitFor(manager.initFeatures());
    }
    ~TestFeatures()
    {
        // The box writes in call order: once this save is through, the earlier ones are too.
        QCoro::waitFor(manager.saveFeatureConfig());
        // Delivers what the finished saves have queued while manager still exists, as the member
        // is destroyed only after this body.
        QCoreApplication::processEvents();
    }

    FeatureManager manager;
};

// The host side of "launch_at_startup" as a test scripts it.
struct FakeLaunchHost
{
    // Accepts changes registered and answers with success. Refuses gives the same success but
    // leaves registered alone. Fails answers with an error, also without a change.
    enum class Behaviour {
        Accepts,
        Refuses,
        Fails
    };

    explicit FakeLaunchHost(Behaviour behaviour)
    {
        // The handler keeps this, so the object must stay where it was built and outlive any page
        // that calls through its messenger.
        messenger.setHandler(
                u"launch_at_startup"_s,
                [this, behaviour](const MethodCall &call, MethodReply reply) {
                    calls.append(call.method);
                    // Answered from registered and not from the last request, so a page that asks
                    // again after a change learns what the host really did.
                    if (call.method == u"launchAtStartupIsEnabled"_s) {
                        reply.success(registered);
                        return;
                    }
                    // Every method other than the query is taken as a request to set the state. An
                    // absent or ill-typed argument reads as false, which would show up in
                    // requests.
                    const bool wanted = call.arguments.toMap().value(u"setEnabledValue"_s).toBool();
                    requests.append(wanted);
                    if (behaviour == Behaviour::Fails) {
                        reply.error(u"REGISTER_FAILED"_s, u"not allowed"_s);
                        return;
                    }
                    // A refusing host logs and answers empty; nothing changes.
                    if (behaviour == Behaviour::Accepts)
                        registered = wanted;
                    // Accepting and refusing hosts send this same empty answer, so a caller can
                    // tell them apart only by querying the state afterwards.
                    reply.success();
                });
    }

    BinaryMessenger messenger;
    bool registered = false;
    // Holds every method name in call order, queries included, while requests holds just the
    // wanted states.
    QStringList calls;
    QList<bool> requests;
};

// A dialog that was closed but not yet deleted counts as none, so a null result means the user has
// nothing to answer. The page keeps ownership of the dialog.
UnifiedDialog *confirmDialogOf(GeneralSettingsPage &page)
{
    UnifiedDialog *dialog = page.openDialog();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Presses the dialog's confirming button (the last one).
void confirm(UnifiedDialog *dialog)
{
    // Relies on the buttons being created in the order Cancel, OK; screenshots() checks that order
    // by their texts. An added button after OK would be pressed here instead.
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    QVERIFY(!buttons.isEmpty());
    QTest::mouseClick(buttons.last(), Qt::LeftButton);
}

// Drags the list's item `from` down by `places` items, in small steps as a hand would.
void dragDown(ReorderableList &list, int from, int places)
{
    // The list needs at least two items, since the row distance is taken from the first two.
    // Positions are item geometry used as list coordinates.
    QWidget *item = list.items().at(from);
    const QPoint start = item->geometry().center();
    const int step = list.items().at(1)->y() - list.items().at(0)->y();
    // The extra 4 pixels carry the pointer just past the centre of the target row. With rows 60
    // pixels apart and places 1, the end lies 64 pixels below the start and the loop moves there
    // in eight steps of 8.
    const QPoint end = start + QPoint(0, places * step + 4);
    QTest::mousePress(&list, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(&list, start + (end - start) * i / 8);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, end);
}

// Keeps the order of the features, so an index in the result is also an index in the list passed
// in.
QList<FeatureKey> keysOf(const QList<Feature> &features)
{
    QList<FeatureKey> keys;
    for (const Feature &feature : features)
        keys.append(feature.key);
    return keys;
}

// Reads the numbers from the widgets on screen, not from the feature data, so it shows whether the
// rows were rebuilt. Each row must have a label named rankBadge.
QStringList rankBadges(const ZephoraPage &page)
{
    QStringList ranks;
    for (QWidget *item : page.list()->items())
        ranks.append(item->findChild<QLabel *>(u"rankBadge"_s)->text());
    return ranks;
}

// Hooks with no folders whose restart succeeds and counts itself in restarts.
GeneralSettingsHooks countingRestarts(int &restarts)
{
    // The counter is captured by reference, so it has to outlive the page that receives these
    // hooks. Tests declare it before the page for that reason.
    GeneralSettingsHooks hooks;
    hooks.folders = {};
    hooks.restartApp = [&restarts]() -> QCoro::Task<Result<void>> {
        ++restarts;
        co_return Result<void>();
    };
    return hooks;
}

} // namespace

class TestUiSettingsPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests. The texts are installed with Chinese as the current language,
    // which the expected strings in most tests rest on.
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // The theme was built on qApp, so it is released here, while the application object still
    // exists, and not left to the destructor of the test object.
    void cleanupTestCase() { m_theme.reset(); }
    void init()
    {
        // Runs before each data row, so rows of one test do not see each other's settings. If the
        // box cannot be opened, QTest skips the test body.
        QVERIFY(openFreshBox());
        PreferenceStore().clear();
        // This flag is global, and a language test that fails half way could leave it false for
        // the tests after it.
        allowAutoHide = true;
    }
    void cleanup()
    {
        // Done here and not at the end of the language tests, because a failed check returns early
        // from a test while cleanup() still runs.
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
    }

    // The rows sit on the edges: nothing and negative sizes both read 0 B, 1023 stays in bytes and
    // 1024 moves up a unit. TB is the last unit, so 2^51 bytes become 2^51 / 2^40 = 2048.00 TB and
    // not a larger unit.
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << u"0 B"_s;
        QTest::newRow("negative") << qint64(-5) << u"0 B"_s;
        QTest::newRow("bytes") << qint64(500) << u"500.00 B"_s;
        QTest::newRow("just below a KB") << qint64(1023) << u"1023.00 B"_s;
        QTest::newRow("one KB") << qint64(1024) << u"1.00 KB"_s;
        QTest::newRow("one and a half KB") << qint64(1536) << u"1.50 KB"_s;
        QTest::newRow("one MB") << qint64(1048576) << u"1.00 MB"_s;
        // Multiplied before it is divided, all in 64 bits: five times 1024^3, halved, is exactly
        // 2.5 GB.
        QTest::newRow("GB") << qint64(5) * 1024 * 1024 * 1024 / 2 << u"2.50 GB"_s;
        QTest::newRow("TB") << (qint64(1) << 40) << u"1.00 TB"_s;
        QTest::newRow("beyond the units") << (qint64(1) << 51) << u"2048.00 TB"_s;
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(utils::formatSize(bytes), text);
    }

    // Builds a small tree with each thing that could make a walk count wrongly, and measures it as
    // an ordinary user. The sizes 100, 200, 400 and 800 differ so that a wrong total tells which
    // file was counted or missed.
    void measuringEndsWithAPartialTotalOverLinksAndUnreadableFolders()
    {
        // Outside the test's private home, so that an ordinary user can enter it.
        const mode_t mask = umask(022);
        QTemporaryDir fixture(u"/tmp/tavolune-walk-XXXXXX"_s);
        QVERIFY(fixture.isValid());
        // QTemporaryDir makes its folder accessible to the owner alone. Others need read and
        // execute here to get in and list it; the umask of 022 gives the folders made below the
        // same openness.
        QVERIFY(QFile::setPermissions(fixture.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther));
        const QString root = fixture.path() + u"/cache"_s;
        writeFile(root + u"/a.bin"_s, 100);
        writeFile(root + u"/sub/b.bin"_s, 200);
        writeFile(root + u"/locked/c.bin"_s, 400);
        // Lies beside the measured root and is reached from inside by a link only, so a walk that
        // follows links would be 800 bytes too high.
        writeFile(fixture.path() + u"/outside.bin"_s, 800);
        // A loop back to the top, a link to a file outside and a second name of a.bin.
        QVERIFY(QFile::link(root, root + u"/sub/loop"_s));
        QVERIFY(QFile::link(fixture.path() + u"/outside.bin"_s, root + u"/outside"_s));
        // A hard link, not a symbolic one: both names stand for one file, whose 100 bytes must be
        // counted once.
        QCOMPARE(::link(QFile::encodeName(root + u"/a.bin"_s).constData(),
                        QFile::encodeName(root + u"/sub/again.bin"_s).constData()),
                 0);
        // Done after c.bin is written, and the folder itself stays listed in its parent, so the
        // walk meets it and fails on entering it.
        QCOMPARE(::chmod(QFile::encodeName(root + u"/locked"_s).constData(), 0), 0);
        // Root reads every folder: the walk below runs as the tree's owner without that power.
        if (geteuid() == 0) {
            // Collects all paths while root can still read the locked folder. The iterator is not
            // told to follow links, so the loop back to the top does not trap it.
            QDirIterator it(fixture.path(),
                            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            QStringList paths{fixture.path()};
            while (it.hasNext())
                paths.append(it.next());
            // lchown changes a link itself and not its target. After this the user that
            // OrdinaryFileAccess switches to owns the whole tree, and even the owner cannot enter
            // a folder of mode 0.
            for (const QString &path : paths)
                QCOMPARE(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }

        utils::CacheSize size;
        {
            // The block ends the switch right after the walk: the checks and the removal of the
            // tree run with the usual rights again. The measuring has to happen on this thread to
            // be affected.
            OrdinaryFileAccess ordinary;
            // The nested root and the missing one add nothing.
            size = utils::measureFolders({root, root + u"/sub"_s, fixture.path() + u"/missing"_s});
        }
        ::chmod(QFile::encodeName(root + u"/locked"_s).constData(), 0700);
        // The folder's mode and the umask are restored before the first check, because a failed
        // check returns at once and would leave a tree that cannot be removed and a changed umask
        // for later tests.
        umask(mask);
        // Exactly one error: the locked folder is reported, the missing root is not.
        QVERIFY2(size.errors.size() == 1, qPrintable(size.errors.join(u'\n')));
        // a.bin gives 100 and sub/b.bin gives 200. Counting the second name would add 100, walking
        // the nested root again 200, and following the outside link 800.
        QCOMPARE(size.bytes, qint64(300));
        QVERIFY2(size.errors.first().startsWith(root + u"/locked: "_s),
                 qPrintable(size.errors.first()));
    }

    // The size shown is what clearing can free: after a clear it reads 0 though the data folder
    // (the settings box, the databases) holds files.
    void theShownSizeIsWhatClearingFrees()
    {
        // These are the application's real folder lists, not test ones, so the test guards the
        // choice of folders as well as the measuring.
        const utils::CacheFolders folders = utils::CacheFolders::ofApplication();
        const QString store = app_paths::documentsDirectory() + u"/store/history.db"_s;
        writeFile(store, 3000);
        writeFile(app_paths::temporaryDirectory() + u"/shot.png"_s, 1000);
        // A lower bound only, since other files may already lie in the measured folders.
        QVERIFY(utils::measureFolders(folders.measured).bytes >= 1000);
        for (const QString &folder : folders.cleared)
            QVERIFY(utils::clearFolder(folder));
        // Reaches 0 only if each measured folder is also covered by the cleared ones; a folder
        // added to the measured list alone would break this.
        QCOMPARE(utils::measureFolders(folders.measured).bytes, qint64(0));
        QCOMPARE(QFileInfo(store).size(), 3000);
    }

    void clearingEmptiesTempAndCacheButLeavesTheData()
    {
        // Created before the page so that it is in place for every toast the page sends.
        RecordingNotifier notifier;
        QTemporaryDir fixture;
        const QString temp = fixture.path() + u"/tmp"_s;
        const QString cache = fixture.path() + u"/cache"_s;
        const QString data = fixture.path() + u"/data"_s;
        writeFile(temp + u"/shot.png"_s, 1000);
        writeFile(cache + u"/images/deep/thumb.png"_s, 2000);
        writeFile(data + u"/box/data.mdb"_s, 3000);
        writeFile(fixture.path() + u"/keep.txt"_s, 10);
        // A link inside a cleared subfolder goes, the file it points to stays.
        QVERIFY(QFile::link(fixture.path() + u"/keep.txt"_s, cache + u"/images/keep"_s));

        GeneralSettingsHooks hooks;
        // The first list is measured, the second is cleared. Here data is deliberately in the
        // first only, to tell the two apart in the size shown afterwards.
        hooks.folders = {{temp, cache, data}, {temp, cache}};
        GeneralSettingsPage page(settingDb(), std::move(hooks));
        // Building the page starts the measuring, which ends later; the size is meaningful only
        // once this flag has dropped.
        QTRY_VERIFY(!page.isCalculatingCache());
        // 1000 + 2000 + 3000. The link to keep.txt adds nothing, and the label below shows 6000 /
        // 1024 = 5.859 rounded to 5.86 KB.
        QCOMPARE(page.cacheSize(), qint64(6000));
        QCOMPARE(page.sizeLabel()->text(), u"5.86 KB"_s);

        page.clearButton()->click();
        UnifiedDialog *dialog = confirmDialogOf(page);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"清理缓存"_s);
        confirm(dialog);
        QTRY_COMPARE(notifier.toasts, QStringList{u"缓存清理完成"_s});
        // The toast alone does not mark the end. The page stays busy until the clear has fully
        // ended, and only then are the folders and the new size compared.
        QTRY_VERIFY(!page.isBusy());
        QCOMPARE(fileCount(temp), 0);
        QCOMPARE(fileCount(cache), 0);
        QVERIFY(QFile::exists(fixture.path() + u"/keep.txt"_s));
        QCOMPARE(QFileInfo(data + u"/box/data.mdb"_s).size(), 3000);
        // What remains is the data folder: still measured, never cleared.
        QCOMPARE(page.cacheSize(), qint64(3000));
    }

    void clearingThatCannotRemoveEverythingSaysSo()
    {
        RecordingNotifier notifier;
        MessageCapture capture;
        QTemporaryDir fixture;
        const QString temp = fixture.path() + u"/tmp"_s;
        // A plain file where a folder is expected, which makes clearing this entry fail without
        // any play with permissions.
        const QString notAFolder = fixture.path() + u"/cache"_s;
        writeFile(temp + u"/shot.png"_s, 1000);
        writeFile(notAFolder, 50);

        GeneralSettingsHooks hooks;
        // The failing entry comes first in the cleared list, so the emptied temp folder proves
        // that the clear goes on after an error.
        hooks.folders = {{temp, notAFolder}, {notAFolder, temp}};
        GeneralSettingsPage page(settingDb(), std::move(hooks));
        QTRY_VERIFY(!page.isCalculatingCache());
        page.showClearCacheDialog();
        confirm(confirmDialogOf(page));
        QTRY_VERIFY(!page.isBusy());
        // The failure is the only toast: the message of a complete clear must not follow it.
        QCOMPARE(notifier.toasts.size(), 1);
        QVERIFY2(notifier.toasts.first().startsWith(u"清理缓存失败: "_s + notAFolder + u": "_s),
                 qPrintable(notifier.toasts.first()));
        // The other folder is emptied all the same.
        QCOMPARE(fileCount(temp), 0);
        QVERIFY(!page.clearButton()->isLoading());
    }

    // The settings window closes while the page measures or empties the cache folders aside:
    // the work runs to its end, and its end touches nothing of the page.
    void pageGoneWhileItsFoldersAreWorkedOn_data()
    {
        QTest::addColumn<bool>("clearing");
        QTest::newRow("measuring") << false;
        QTest::newRow("clearing") << true;
    }
    // Both rows hold the background work at a known point, destroy the page, and let the work go
    // on. A callback that still used the page would then run after its destruction.
    void pageGoneWhileItsFoldersAreWorkedOn()
    {
        QFETCH(bool, clearing);
        RecordingNotifier notifier;
        QTemporaryDir fixture;
        const QString temp = fixture.path() + u"/tmp"_s;
        writeFile(temp + u"/shot.png"_s, 1000);
        GeneralSettingsHooks hooks;
        hooks.folders = {{temp}, {temp}};
        // Optional because the hold has to begin at different moments: before the page is built
        // when measuring is to be caught, but after the first measuring when it is the clearing.
        std::optional<testsupport::HeldWorkPool> held;
        if (!clearing)
            held.emplace();
        auto page = std::make_unique<GeneralSettingsPage>(settingDb(), std::move(hooks));
        if (clearing) {
            QTRY_VERIFY(!page->isCalculatingCache());
            // Held any earlier, the wait above could not end, as the first measuring would be
            // stuck in the pool.
            held.emplace();
            QVERIFY(held->holding());
            page->showClearCacheDialog();
            confirm(confirmDialogOf(*page));
            QVERIFY(page->isBusy());
        } else {
            QVERIFY(held->holding());
            QVERIFY(page->isCalculatingCache());
        }
        // Destroyed while the work is still held, so the work certainly ends after the page.
        // workDrained() then waits for that end before the results are read.
        page.reset();
        held->release();
        QVERIFY(testsupport::workDrained());
        // The clear has emptied the folder although nobody was waiting for it; measuring has left
        // the one file. Neither end may raise a toast.
        QCOMPARE(fileCount(temp), clearing ? 0 : 1);
        QVERIFY(notifier.toasts.isEmpty());
    }

    // In each row the user switches on. The host's state decides what is shown and stored: a
    // refusal stores false although true was asked for, and an error stores nothing, so an earlier
    // value would not be overwritten.
    void launchAtLoginStoresWhatTheHostDid_data()
    {
        QTest::addColumn<FakeLaunchHost::Behaviour>("behaviour");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("stored"); // -1 nothing stored
        QTest::newRow("accepted") << FakeLaunchHost::Behaviour::Accepts << true
                                  << u"已开启开机自启动"_s << 1;
        QTest::newRow("refused: off, stored off, said so")
                << FakeLaunchHost::Behaviour::Refuses << false << u"已关闭开机自启动"_s << 0;
        QTest::newRow("failed") << FakeLaunchHost::Behaviour::Fails << false
                                << u"切换失败: PlatformException(REGISTER_FAILED, not allowed)"_s
                                << -1;
    }
    void launchAtLoginStoresWhatTheHostDid()
    {
        QFETCH(FakeLaunchHost::Behaviour, behaviour);
        QFETCH(bool, shown);
        QFETCH(QString, toast);
        QFETCH(int, stored);
        RecordingNotifier notifier;
        MessageCapture capture;
        FakeLaunchHost host(behaviour);
        GeneralSettingsHooks hooks;
        hooks.folders = {};
        hooks.messenger = &host.messenger;
        GeneralSettingsPage page(settingDb(), std::move(hooks));
        // The page asks for the present state by itself. Waiting for that call keeps its answer
        // apart from the one that follows the click.
        QTRY_VERIFY(host.calls.contains(u"launchAtStartupIsEnabled"_s));
        QVERIFY(!page.autoLaunchEnabled());

        page.show();
        QTest::mouseClick(page.autoLaunchSwitch(), Qt::LeftButton);
        // Checked without waiting: the loading state has to begin within the click itself, before
        // the host's answer arrives.
        QVERIFY(page.isAutoLaunchLoading());
        QVERIFY(page.autoLaunchSwitch()->isLoading());
        QTRY_VERIFY(!page.isAutoLaunchLoading());
        // One request, with the value the user wanted. A refusal must lead neither to a repeat nor
        // to a request to switch off.
        QCOMPARE(host.requests, QList<bool>{true});
        QCOMPARE(page.autoLaunchEnabled(), shown);
        QCOMPARE(page.autoLaunchSwitch()->value(), shown);
        QCOMPARE(notifier.toasts, QStringList{toast});
        // Read back from the box and not from the page. An absent value becomes -1, which keeps
        // "nothing stored" apart from a stored false, 0.
        const std::optional<bool> saved = QCoro::waitFor(settingDb().getAutoLaunchEnabled());
        QCOMPARE(saved ? int(*saved) : -1, stored);
    }

    void resetKeepsTheUsersDataAndRestarts_data()
    {
        QTest::addColumn<bool>("restartFails");
        QTest::newRow("restarted") << false;
        QTest::newRow("restart failed") << true;
    }
    // Fills both stores with entries of two kinds, the user's data and settings, then resets and
    // checks each. The restart may fail, but the reset before it stands either way.
    void resetKeepsTheUsersDataAndRestarts()
    {
        QFETCH(bool, restartFails);
        RecordingNotifier notifier;
        MessageCapture capture;
        SettingDb &db = settingDb();
        // These three entries must survive the reset, while the two saved after them, the launch
        // flag and the feature list, must go.
        QVERIFY(QCoro::waitFor(db.put(u"user-info"_s, Json{{"id", 7}, {"name", "Li"}})));
        QVERIFY(QCoro::waitFor(db.put(u"favorite_translations_1"_s, Json{{"id", "1"}})));
        QVERIFY(QCoro::waitFor(db.put(u"qr-code-history"_s, Json::array())));
        QCoro::waitFor(db.saveAutoLaunchEnabled(false));
        QCoro::waitFor(db.saveFeatureRecords({Json{{"key", 1}}}));
        {
            // The block closes this store after sync, so the page works on preferences that are
            // already written out.
            PreferenceStore store;
            store.setString(PreferenceStore::kDeviceId, u"device-42"_s);
            store.setString(PreferenceStore::kLocaleLanguageCode, u"en"_s);
            store.setBoolean(PreferenceStore::kLogToFileEnabled, true);
            QVERIFY(store.sync());
        }

        int restarts = 0;
        GeneralSettingsHooks hooks;
        hooks.folders = {};
        hooks.restartApp = [&restarts, restartFails]() -> QCoro::Task<Result<void>> {
            // Counted before the outcome is decided, so a failed restart counts as an attempt too.
            ++restarts;
            if (restartFails)
                co_return fail(ErrorKind::Failed, u"no executable"_s);
            co_return Result<void>();
        };
        GeneralSettingsPage page(db, std::move(hooks));
        page.resetButton()->click();
        QVERIFY(confirmDialogOf(page));
        QCOMPARE(confirmDialogOf(page)->windowTitle(), u"重置所有设置"_s);
        confirm(confirmDialogOf(page));
        // Checked straight after the click: the page must lock itself at once, so that no second
        // reset can be started meanwhile. isVisibleTo is used because the page itself is never
        // shown here.
        QVERIFY(page.isBusy());
        QVERIFY(!page.resetButton()->isEnabled());
        QVERIFY(page.busyLayer()->isVisibleTo(&page));
        QTRY_VERIFY(!page.isBusy());
        QCOMPARE(restarts, 1);

        // The reset is announced before the restart is tried, so this toast comes in both rows and
        // a failed restart adds a second one after it.
        QStringList expected{u"已恢复初始化设置，正在重启应用..."_s};
        if (restartFails)
            expected.append(u"重启应用失败: no executable"_s);
        QCOMPARE(notifier.toasts, expected);
        QVERIFY(db.get(u"user-info"_s)->has_value());
        QVERIFY(db.get(u"favorite_translations_1"_s)->has_value());
        QVERIFY(db.get(u"qr-code-history"_s)->has_value());
        QVERIFY(!db.get(u"auto-launch-enabled"_s)->has_value());
        QVERIFY(!db.get(u"feature-list"_s)->has_value());
        // A new store reads what the reset left behind. The device id is the one preference of the
        // three that stays; the language and the logging flag go back to unset.
        PreferenceStore store;
        QCOMPARE(store.string(PreferenceStore::kDeviceId), std::optional(u"device-42"_s));
        QCOMPARE(store.string(PreferenceStore::kLocaleLanguageCode), std::nullopt);
        QCOMPARE(store.boolean(PreferenceStore::kLogToFileEnabled), std::nullopt);
    }

    // The reset runs on when its page goes: leaving through the side navigation or closing the
    // settings window must not leave the settings deleted and the application not restarted.
    void resetRestartsAfterTheGeneralPageIsLeft_data()
    {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("side navigation") << false;
        QTest::newRow("window closed") << true;
    }
    // Starts the reset on a page inside the real settings layout, leaves it in one of two ways,
    // and expects the restart all the same.
    void resetRestartsAfterTheGeneralPageIsLeft()
    {
        QFETCH(bool, closeWindow);
        RecordingNotifier notifier;
        SettingDb &db = settingDb();
        QCoro::waitFor(db.saveAutoLaunchEnabled(false));
        auto window = std::make_shared<FakeWindowControl>();
        // Shared by the whole process, so it is taken out again at the end of the test.
        WindowManagerSetting::setWindowControl(window);
        int restarts = 0;
        SettingsPages pages;
        pages.general = [&db, &restarts](const QVariant &) -> QWidget * {
            GeneralSettingsHooks hooks = countingRestarts(restarts);
            return new GeneralSettingsPage(db, std::move(hooks));
        };
        pages.about = [](const QVariant &) -> QWidget * {
            return new QLabel(u"about"_s);
        };
        SettingsLayoutHooks layoutHooks;
        layoutHooks.currentVersion = []() -> QCoro::Task<QString> {
            co_return u"1.0.0"_s;
        };
        std::unique_ptr<SettingsLayout> layout;
        // Captures the pointer by reference because the layout is created only after its hooks.
        // Running it destroys the layout, and the general page inside it.
        layoutHooks.goBack = [&layout] {
            layout.reset(); // the route stack frees the page it leaves
        };
        layout = std::make_unique<SettingsLayout>(std::move(pages), std::move(layoutHooks));
        CurrentPageWindow shown; // the settings route is the one shown: it gets the close
        shown.setPage(layout.get());
        layout->resize(SettingsLayout::kWindowSize);
        layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
        // Finds a navigation row by its visible title, so it depends on the Chinese texts; null
        // when no row has the title.
        const auto row = [&layout](const QString &title) -> SideNavigationItem * {
            for (SideNavigationItem *item : layout->navigationItems()) {
                if (item->title() == title)
                    return item;
            }
            return nullptr;
        };
        QTest::mouseClick(row(u"通用设置"_s), Qt::LeftButton);
        // Turns null by itself when the page is deleted, which lets the test see the page go
        // without touching freed memory.
        QPointer<GeneralSettingsPage> page =
                qobject_cast<GeneralSettingsPage *>(layout->shownPage());
        QVERIFY(page);

        page->resetButton()->click();
        confirm(confirmDialogOf(*page));
        QVERIFY(page->isBusy());
        if (closeWindow) {
            // The close is acted on at once: goBack has already freed the layout when pressClose()
            // returns.
            window->visible = true;
            window->pressClose();
            QVERIFY(!layout);
        } else {
            QTest::mouseClick(row(u"关于"_s), Qt::LeftButton);
        }
        // The side navigation deletes the page later, from the event loop, so this waits. Only a
        // restart with the page already gone proves that the reset does not depend on it.
        QTRY_VERIFY(!page);
        QTRY_COMPARE(restarts, 1);
        QCOMPARE(notifier.toasts, QStringList{u"已恢复初始化设置，正在重启应用..."_s});
        QVERIFY(!db.get(u"auto-launch-enabled"_s)->has_value());
        // Still alive in the row that used the side navigation, and already null in the other. It
        // goes before the window control is taken away.
        layout.reset();
        WindowManagerSetting::setWindowControl(nullptr);
    }

    // A stray key while the reset confirmation is open cancels it: nothing is reset.
    void resetConfirmationCancelsOnAStrayKey_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
        QTest::newRow("Space") << Qt::Key_Space;
    }
    // A focused or default OK button would turn these keys into a confirmation, and a reset cannot
    // be undone.
    void resetConfirmationCancelsOnAStrayKey()
    {
        QFETCH(Qt::Key, key);
        SettingDb &db = settingDb();
        QCoro::waitFor(db.saveAutoLaunchEnabled(false));
        int restarts = 0;
        GeneralSettingsHooks hooks = countingRestarts(restarts);
        GeneralSettingsPage page(db, std::move(hooks));
        page.show();
        // Activation and keyboard focus need a window that is really on screen, unlike in the
        // tests that only click.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.resetButton()->click();
        // Guarded because a closed dialog is deleted later, possibly while the test still waits.
        QPointer<UnifiedDialog> dialog = confirmDialogOf(page);
        QVERIFY(dialog);
        // As the window manager does with a new dialog.
        dialog->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
        // Keys go where the active dialog has its focus, or to the dialog itself.
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused && dialog->isAncestorOf(focused) ? focused : dialog.data(), key);
        QTRY_VERIFY(!confirmDialogOf(page));
        QVERIFY(!page.isBusy());
        QCOMPARE(restarts, 0);
        // The stored setting is the proof that nothing was reset; a closed dialog and a restart
        // count of 0 would not show that alone.
        QVERIFY(db.get(u"auto-launch-enabled"_s)->has_value());
    }

    // A reset that deleted nothing says so and does not restart.
    void resetThatFailsSaysSoAndKeepsRunning()
    {
        RecordingNotifier notifier;
        MessageCapture capture;
        {
            PreferenceStore store;
            store.setString(PreferenceStore::kLocaleLanguageCode, u"en"_s);
            QVERIFY(store.sync());
        }
        int restarts = 0;
        // The restart hook would succeed, so a count of 0 below means that it was not called.
        GeneralSettingsHooks hooks = countingRestarts(restarts);
        GeneralSettingsPage page(settingDb(), std::move(hooks));
        // Closed after the page is built and before the reset begins, so deleting the settings is
        // the step that fails.
        BaseDb::closeBoxForTesting(); // the settings can no longer be deleted
        page.resetButton()->click();
        confirm(confirmDialogOf(page));
        QTRY_VERIFY(!page.isBusy());
        QCOMPARE(restarts, 0);
        QCOMPARE(notifier.toasts, QStringList{u"重置设置失败: the settings box is not open"_s});
        QCOMPARE(capture.count(u"重置设置失败: the settings box is not open"_s), 2);
        // The preferences must be untouched when the box fails, otherwise the user would be left
        // with half a reset.
        QCOMPARE(PreferenceStore().string(PreferenceStore::kLocaleLanguageCode),
                 std::optional(u"en"_s));
        QVERIFY(page.resetButton()->isEnabled());
    }

    // Qt's own dialogs and calendars speak the interface language, and switch with it.
    void qtsOwnTextsFollowTheLanguage()
    {
        // Builds a new dialog on each call, so the text is looked up in the language of that
        // moment. The native dialog is turned off because only Qt's own has child widgets to
        // search, this label among them.
        const auto lookInLabel = [] {
            QFileDialog dialog(nullptr, u"t"_s);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            auto *label = dialog.findChild<QLabel *>(u"lookInLabel"_s);
            return label ? label->text() : QString();
        };
        QCOMPARE(lookInLabel(), u"查找范围："_s);
        QCalendarWidget chinese;
        QCOMPARE(chinese.locale().language(), QLocale::Chinese);

        // The second supported locale is English, as the texts below show. No widget is told about
        // the change: new ones pick up the language on their own.
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::supportedLocales().at(1));
        QCOMPARE(lookInLabel(), u"Look in:"_s);
        QCalendarWidget english;
        QCOMPARE(english.locale().language(), QLocale::English);
    }

    void languageSwitchGuardsAutoHide_data()
    {
        QTest::addColumn<bool>("switchFails");
        QTest::newRow("switched") << false;
        QTest::newRow("switch failed") << true;
    }
    void languageSwitchGuardsAutoHide()
    {
        QFETCH(bool, switchFails);
        MessageCapture capture;
        QList<bool> autoHideDuringSwitch;
        // Notes the value of the flag at the moment the switch runs, which cannot be seen from
        // outside afterwards. The failing row returns before the locale changes.
        auto change = [&autoHideDuringSwitch,
                       switchFails](AppLocale locale) -> QCoro::Task<Result<void>> {
            autoHideDuringSwitch.append(allowAutoHide);
            if (switchFails)
                co_return fail(ErrorKind::Storage, u"the preferences cannot be written"_s);
            TranslationLookup::instance().setCurrentLocale(locale);
            co_return Result<void>();
        };
        LanguageSettingsPage page(change);
        QVERIFY(page.options().at(0)->isSelected());
        QVERIFY(!page.options().at(1)->isSelected());

        QTest::mouseClick(page.options().at(1), Qt::LeftButton);
        // The single false shows two things: the flag was lowered before the switch was called,
        // and one click called it once.
        QCOMPARE(autoHideDuringSwitch, QList<bool>{false});
        // Still guarded right after the switch, set again 300 ms later.
        QVERIFY(!allowAutoHide);
        // Holds in the failing row as well: an error must not leave the window unable to hide.
        QTRY_VERIFY(allowAutoHide);
        // The selection and the page's texts follow the real locale, not the click, so after a
        // failure the first option is still chosen and the texts remain Chinese.
        QCOMPARE(page.options().at(1)->isSelected(), !switchFails);
        QCOMPARE(page.options().at(0)->isSelected(), switchFails);
        QCOMPARE(page.options().at(1)->titleLabel()->text(),
                 switchFails ? u"英语"_s : u"English"_s);
        QCOMPARE(page.findChild<UnifiedPageTitle *>()->titleLabel()->text(),
                 switchFails ? u"语言偏好设置"_s : u"Language Settings"_s);
    }

    // Choosing the current language still calls the switch; the page does not filter it out. Space
    // on a focused option has the same effect as a click.
    void languageOptionAlreadySelectedRunsTheSwitchAgain()
    {
        QList<QString> asked;
        auto change = [&asked](AppLocale locale) -> QCoro::Task<Result<void>> {
            asked.append(locale.name());
            TranslationLookup::instance().setCurrentLocale(locale);
            co_return Result<void>();
        };
        LanguageSettingsPage page(change);
        page.show();
        page.options().at(0)->setFocus();
        QTest::keyClick(page.options().at(0), Qt::Key_Space);
        QCOMPARE(asked, QList<QString>{u"zh_CN"_s});
        QVERIFY(page.options().at(0)->isSelected());
        // Waits until the guard has ended while the page still exists, so the late change does not
        // fall into the next test.
        QTRY_VERIFY(allowAutoHide);
    }

    void menuBarListsEnabledFeaturesAndReordersThem()
    {
        TestFeatures features;
        FeatureManager &manager = features.manager;
        // Two different kinds of "off": polish is disabled as a feature and leaves the list, while
        // clipboard is only out of the menu bar and keeps its row.
        manager.toggleFeatureEnabled(FeatureKey::polish, false);
        manager.toggleMenuBarShowEnabled(FeatureKey::clipboard, false);
        MenuBarPage page(manager);
        page.resize(900, 1400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // The expected rows come from the same function the page filters with, so the checks after
        // it state by name which features must be absent.
        const QList<Feature> listed = MenuBarPage::listedFeatures(manager.features());
        QVERIFY(!keysOf(listed).contains(FeatureKey::polish));
        QVERIFY(!keysOf(listed).contains(FeatureKey::zephora));
        QCOMPARE(page.list()->items().size(), listed.size());
        QCOMPARE(page.list()->items().first()->objectName(),
                 u"menu_feature_"_s + feature_key::name(listed.first().key));
        // A feature out of the tray menu stays listed with its switch off.
        const qsizetype clipboardAt = keysOf(listed).indexOf(FeatureKey::clipboard);
        QVERIFY(clipboardAt >= 0);
        QVERIFY(!page.list()->items().at(clipboardAt)->findChild<UnifiedSwitch *>()->value());

        // Places in the full registry list, where the two hidden features are present. The drag
        // works on the shorter visible list and must not shift them.
        const QList<int> zephoraAndPolishSlots{
                int(keysOf(manager.features()).indexOf(FeatureKey::zephora)),
                int(keysOf(manager.features()).indexOf(FeatureKey::polish))};
        QSignalSpy reordered(page.list(), &ReorderableList::reordered);
        dragDown(*page.list(), 0, 1);
        QCOMPARE(reordered.count(), 1);
        // The second number is the gap the item is dropped into, counted while the item is still
        // in the list. Moving row 0 down one place means gap 2, and the item ends at index 1.
        QCOMPARE(reordered.first(), (QVariantList{0, 2}));
        const QList<Feature> after = MenuBarPage::listedFeatures(manager.features());
        QCOMPARE(after.at(0).key, listed.at(1).key);
        QCOMPARE(after.at(1).key, listed.at(0).key);
        QCOMPARE(page.list()->items().at(1)->objectName(),
                 u"menu_feature_"_s + feature_key::name(listed.first().key));
        // Disabled features and Zephora keep their places in the full list.
        QCOMPARE(int(keysOf(manager.features()).indexOf(FeatureKey::zephora)),
                 zephoraAndPolishSlots.at(0));
        QCOMPARE(int(keysOf(manager.features()).indexOf(FeatureKey::polish)),
                 zephoraAndPolishSlots.at(1));

        // The switch changes the registry, which the page then shows.
        QTest::mouseClick(page.list()->items().at(clipboardAt)->findChild<UnifiedSwitch *>(),
                          Qt::LeftButton);
        // clipboardAt was taken before the drag. It is still right because the drag swapped only
        // the first two rows, so it must not be one of those.
        QVERIFY(manager.getFeature(FeatureKey::clipboard)->isShowInMenuBar);
    }

    void menuBarWithoutFeaturesSaysSoAndRestoreBringsThemBack()
    {
        TestFeatures features;
        FeatureManager &manager = features.manager;
        // Every default feature is disabled, which leaves the menu bar page with no row to show.
        for (const Feature &feature : manager.defaultFeatures())
            manager.toggleFeatureEnabled(feature.key, false);
        MenuBarPage page(manager);
        QVERIFY(page.emptyLabel()->isVisibleTo(&page));
        QVERIFY(!page.list()->isVisibleTo(&page));
        QCOMPARE(page.emptyLabel()->text(), u"没有可用的功能"_s);

        page.restoreButton()->click();
        QTRY_VERIFY(page.list()->isVisibleTo(&page));
        // Compared with the defaults passed through the page's own filter, since not every default
        // feature belongs in this list.
        QCOMPARE(page.list()->items().size(),
                 MenuBarPage::listedFeatures(manager.defaultFeatures()).size());
    }

    void zephoraListsByPriorityAndReportsDropsAsTheListCounts()
    {
        TestFeatures features;
        FeatureManager &manager = features.manager;
        using K = FeatureKey;
        // The order by default priority. Other checks count on it: index 4 is urlEncodeDecode
        // here, and the next test uses indexes 1, 5 and 6.
        const QList<FeatureKey> defaultOrder{K::jsonFormatter,
                                             K::screenText,
                                             K::clipboardHistory,
                                             K::qrCodeTool,
                                             K::urlEncodeDecode,
                                             K::clipboard,
                                             K::polish,
                                             K::explain,
                                             K::screenshotTranslate,
                                             K::imageTextRecognition,
                                             K::contentCompare,
                                             K::imageCompress};
        // Declared before the page, so it outlives the connection that appends to it by reference.
        QList<std::pair<int, int>> drops;
        ZephoraPage page(manager);
        connect(page.list(), &ReorderableList::reordered, this,
                [&drops](int oldIndex, int newIndex) {
                    drops.append({oldIndex, newIndex});
                });
        page.resize(900, 1400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(keysOf(page.zephoraFeatures()), defaultOrder);
        QCOMPARE(rankBadges(page).first(), u"1"_s);
        QCOMPARE(rankBadges(page).last(), u"12"_s);

        // Switched off: stays listed with its switch off until the next drop.
        auto *urlSwitch = page.list()->items().at(4)->findChild<UnifiedSwitch *>();
        QTest::mouseClick(urlSwitch, Qt::LeftButton);
        QVERIFY(!manager.getFeature(K::urlEncodeDecode)->isZephoraEnabled);
        // Still 12 rows: the page does not drop a row under the pointer, so a switch pressed by
        // mistake can be pressed again in place.
        QCOMPARE(page.zephoraFeatures().size(), 12);
        QVERIFY(!page.list()->items().at(4)->findChild<UnifiedSwitch *>()->value());

        dragDown(*page.list(), 0, 1);
        QCOMPARE(drops, (QList<std::pair<int, int>>{{0, 2}}));
        // The drop rebuilds the list from the registry, and the feature switched off earlier
        // leaves it now.
        QCOMPARE(page.zephoraFeatures().size(), 11);
        QCOMPARE(page.zephoraFeatures().at(0).key, K::screenText);
        QCOMPARE(page.zephoraFeatures().at(1).key, K::jsonFormatter);
        QVERIFY(!keysOf(page.zephoraFeatures()).contains(K::urlEncodeDecode));
        // Ranks are counted anew from 1 to 11, without a gap where the missing feature stood.
        QCOMPARE(rankBadges(page),
                 (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s,
                              u"9"_s, u"10"_s, u"11"_s}));
    }

    // After a switch-off the page still lists the feature: a drop further down moves the
    // feature the user dragged, counted in the list on screen, not in the registry's new list.
    void zephoraDropAfterASwitchMovesTheDraggedFeature()
    {
        TestFeatures features;
        FeatureManager &manager = features.manager;
        using K = FeatureKey;
        ZephoraPage page(manager);
        page.resize(900, 1400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.zephoraFeatures().at(1).key, K::screenText);
        QCOMPARE(page.zephoraFeatures().at(5).key, K::clipboard);
        QCOMPARE(page.zephoraFeatures().at(6).key, K::polish);
        // Takes out the second feature in the registry while its row remains, so from here on each
        // later row is one index further down on screen than in the registry.
        QTest::mouseClick(page.list()->items().at(1)->findChild<UnifiedSwitch *>(), Qt::LeftButton);
        QVERIFY(!manager.getFeature(K::screenText)->isZephoraEnabled);

        // The clipboard feature (sixth) dragged one place down, onto polish.
        dragDown(*page.list(), 5, 1);
        // On screen clipboard has index 5, but in the registry's remaining list index 5 is polish.
        // Used unconverted, the index would move the wrong feature. The right result, counted from
        // 1, is jsonFormatter, clipboardHistory, qrCodeTool, urlEncodeDecode, polish at 5 and
        // clipboard at 6.
        QCOMPARE(manager.getFeature(K::clipboard)->zephoraPriority, 6);
        QCOMPARE(manager.getFeature(K::polish)->zephoraPriority, 5);
        QList<FeatureKey> shown = keysOf(page.zephoraFeatures());
        QVERIFY(!shown.contains(K::screenText));
        QVERIFY(shown.indexOf(K::polish) < shown.indexOf(K::clipboard));
        QCOMPARE(rankBadges(page).size(), 11);
    }

    void zephoraWithoutFeaturesShowsTheEmptyState()
    {
        TestFeatures features;
        FeatureManager &manager = features.manager;
        for (const Feature &feature : manager.defaultFeatures())
            manager.toggleZephoraEnabled(feature.key, false);
        ZephoraPage page(manager, {});
        QVERIFY(page.zephoraFeatures().isEmpty());
        QVERIFY(page.emptyState()->isVisibleTo(&page));
        // Collects the text of every label in the empty state, so the test does not depend on how
        // the two messages are laid out.
        const QStringList texts = [&page] {
            QStringList all;
            for (QLabel *label : page.emptyState()->findChildren<QLabel *>())
                all.append(label->text());
            return all;
        }();
        QVERIFY(texts.contains(u"暂无Zephora功能"_s));
        QVERIFY(texts.contains(u"请前往功能管理页面，将需要的功能加入Zephora"_s));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh"_s;
        QTest::newRow("en") << u"en"_s;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        // Set before any page is built, so that all texts are made in the row's language.
        // cleanup() puts Chinese back.
        TranslationLookup::instance().setCurrentLocale(
                locale == u"en"_s ? AppLocale{u"en"_s, u"US"_s}
                                  : TranslationLookup::chineseLocale());
        const QSize size(980, 900);
        QTemporaryDir fixture;
        writeFile(fixture.path() + u"/cache/a.bin"_s, 123456);
        FakeLaunchHost host(FakeLaunchHost::Behaviour::Accepts);
        // The host reports the start at login as active, so the picture has the switch on; the
        // test waits for that answer as well as for the measured size before it is taken.
        host.registered = true;
        GeneralSettingsHooks hooks;
        hooks.folders = {{fixture.path() + u"/cache"_s}, {}};
        hooks.messenger = &host.messenger;
        GeneralSettingsPage general(settingDb(), std::move(hooks));
        QTRY_VERIFY(!general.isCalculatingCache());
        QTRY_VERIFY(general.autoLaunchEnabled());
        QVERIFY(!testsupport::saveScreenshot(general, u"settings-general"_s, size).isEmpty());
        general.showResetSettingsDialog();
        QVERIFY(confirmDialogOf(general));
        QVERIFY(!testsupport::saveScreenshot(*general.openDialog(),
                                             u"settings-general-reset-dialog"_s)
                         .isEmpty());
        general.openDialog()->reject();
        // The page must have let go of the first dialog, otherwise the next openDialog() could
        // still give the reset dialog instead of the clearing one.
        QTRY_VERIFY(!general.openDialog()); // gone with the deferred deletes
        general.clearButton()->click();
        QVERIFY(confirmDialogOf(general));
        QStringList actions;
        // Compares the order as well as the texts, and confirm() depends on that order when it
        // presses the last button.
        for (const QPushButton *button : general.openDialog()->findChildren<QPushButton *>())
            actions.append(button->text());
        // Both buttons in the interface's language.
        const QStringList expected = locale == u"en"_s ? QStringList{u"Cancel"_s, u"OK"_s}
                                                       : QStringList{u"取消"_s, u"确定"_s};
        QCOMPARE(actions, expected);
        QVERIFY(!testsupport::saveScreenshot(*general.openDialog(),
                                             u"settings-general-clear-dialog"_s)
                         .isEmpty());
        general.openDialog()->reject();

        // Built without a switch function, which is enough because no option is pressed here.
        LanguageSettingsPage language({});
        QVERIFY(!testsupport::saveScreenshot(language, u"settings-language"_s, size).isEmpty());

        // Real translations here, in place of the keys the other tests compare, as the pictures
        // should show what a user reads.
        TestFeatures features(localizedText);
        FeatureManager &manager = features.manager;
        manager.toggleMenuBarShowEnabled(FeatureKey::clipboard, false);
        MenuBarPage menuBar(manager);
        QVERIFY(!testsupport::saveScreenshot(menuBar, u"settings-menuBar"_s, size).isEmpty());
        ZephoraPage zephora(manager, {});
        QVERIFY(!testsupport::saveScreenshot(zephora, u"settings-zephora"_s, size).isEmpty());
        // Done after the filled page was pictured. A new page is then built, so it starts out with
        // the empty state.
        for (const Feature &feature : manager.defaultFeatures())
            manager.toggleZephoraEnabled(feature.key, false);
        ZephoraPage empty(manager, {});
        QVERIFY(!testsupport::saveScreenshot(empty, u"settings-zephora-empty"_s, size).isEmpty());
    }

private:
    // Lives from initTestCase() to cleanupTestCase(), so all tests run under one theme.
    std::unique_ptr<AppTheme> m_theme;
};

TAVOLUNE_TEST(TestUiSettingsPages)

#include "tst_ui_settings_pages.moc"
