// The real program on the test desktop as a process: a second start hands over to the running
// one, an unreadable box is named in a dialog before the program ends, a copy made just before
// the program is told to end is kept, and copies of many files reach the history in their order.
#include "support/app_process.h"
#include "support/desktop_driver.h"
#include "support/e2e_values.h"
#include "support/fake_service.h"
#include "support/test_registry.h"
#include "support/x_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

#include <csignal>

using namespace Qt::StringLiterals;
using testsupport::AppProcess;
using testsupport::XClient;

namespace {

// One value of the program's clipboard store, opened read-only for each look so that the
// program's writes are never held up; -1 while the store cannot be read.
qint64 storedCount(const QString &file, const QString &where, const QVariantList &values = {})
{
    if (!QFile::exists(file))
        return -1;
    qint64 count = -1;
    const QString name = u"e2e-process"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(file);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"_s);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(u"SELECT count(*) FROM clipboard_items WHERE "_s + where);
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (query.exec() && query.next())
                count = query.value(0).toLongLong();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// The texts and paths of the program's clipboard store in the order its page lists them.
QStringList storedOrder(const QString &file)
{
    QStringList order;
    if (!QFile::exists(file))
        return order;
    const QString name = u"e2e-process-order"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(file);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"_s);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(u"SELECT coalesce(text_content, file_path) FROM clipboard_items "
                           "ORDER BY is_pinned DESC, updated_at DESC, rowid DESC"_s)) {
                while (query.next())
                    order << query.value(0).toString();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return order;
}

} // namespace

class TestE2eProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        qputenv("TAVOLUNE_PAYLOAD_KEY", e2e::kPayloadKey);
        QVERIFY(m_service.listen());
        QVERIFY(m_x.ok());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_app)
            qWarning().noquote() << u"program output:\n"_s + m_app->tail(60);
        if (m_second.state() != QProcess::NotRunning) {
            m_second.kill();
            m_second.waitForFinished(5000);
        }
        m_app.reset();
    }

    void aSecondStartHandsOverToTheRunningOne_data()
    {
        QTest::addColumn<bool>("pageOpened");
        QTest::addColumn<bool>("shows");
        // Closing the welcome page dismisses it: like the show-window hotkey, a second start
        // then leaves the window hidden.
        QTest::newRow("welcome page dismissed") << false << false;
        QTest::newRow("a feature's page left") << true << true;
    }
    // The first start owns the profile; a second one hands over to the first one and ends, so
    // that copies are recorded once and the hotkeys stay with one program. The first one shows
    // its window as the show-window hotkey would.
    void aSecondStartHandsOverToTheRunningOne()
    {
        QFETCH(bool, pageOpened);
        QFETCH(bool, shows);
        QVERIFY(startAndWaitForWindow());
        QVERIFY(closeWindow());
        if (pageOpened) {
            QVERIFY(testsupport::pressUntil(
                    u"ctrl+alt+h"_s,
                    [this] { return m_app->hasLine(u"路由变化: /clipboard-history"_s); },
                    e2e::kEventTimeout));
            QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kEventTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"ClipboardHistoryPage: 页面已激活"_s),
                                     e2e::kEventTimeout);
            QVERIFY(closeWindow());
        }

        m_second.setProgram(m_app->process().program());
        m_second.setProcessEnvironment(m_app->process().processEnvironment());
        m_second.setWorkingDirectory(m_app->homeDirectory());
        m_second.setProcessChannelMode(QProcess::MergedChannels);
        m_second.start();
        QVERIFY(m_second.waitForStarted(10000));
        QVERIFY2(m_second.waitForFinished(e2e::kStartTimeout), "the second start keeps running");
        QCOMPARE(m_second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_second.exitCode(), 0);
        if (shows) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kEventTimeout);
        } else {
            // The second start ended once the first one had answered the handover.
            QTest::qWait(2000);
            QVERIFY2(!shown(), qPrintable(m_x.describeWindowsOf(m_app->pid())));
        }
        QVERIFY(m_app->isRunning());
    }

    // A box that is not one: the program says so in a dialog naming the file, in the language
    // chosen before, leaves the file alone and ends once the dialog is closed, instead of staying
    // on without a window.
    void anUnreadableBoxIsNamedAndTheProgramEnds_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::newRow("zh_CN") << u"zh"_s << u"CN"_s;
        QTest::newRow("en_US") << u"en"_s << u"US"_s;
    }
    void anUnreadableBoxIsNamedAndTheProgramEnds()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);
        m_app = std::make_unique<AppProcess>();
        {
            QSettings preferences(m_app->homeDirectory() + u"/.config/tavolune/preferences.ini"_s,
                                  QSettings::IniFormat);
            preferences.setValue(u"locale_languageCode"_s, language);
            preferences.setValue(u"locale_countryCode"_s, country);
        }
        const QString box = m_app->dataDirectory() + u"/box"_s;
        QVERIFY(QDir().mkpath(box));
        const QString dataFile = box + u"/data.mdb"_s;
        const QByteArray damaged = QByteArray("not a key-value box\n").repeated(512);
        {
            QFile file(dataFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(damaged), damaged.size());
        }
        QVERIFY(m_app->start(m_service.baseUrl()));

        xcb_window_t dialog = 0;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_x.shownWindowOf(m_app->pid())) != 0,
                                 e2e::kStartTimeout);
        QCOMPARE(m_x.title(dialog), u"Quenby"_s);
        QVERIFY2(m_app->hasLine(dataFile), qPrintable(m_app->tail()));
        const bool english = language == u"en"_s;
        QVERIFY2(m_app->hasLine(english ? u"The data file cannot be opened"_s
                                        : u"无法打开数据文件"_s),
                 qPrintable(m_app->tail()));
        QVERIFY(m_app->isRunning());
        // For review, beside the screens' screenshots.
        QTest::qWait(500); // painted
        const QDir shots(QCoreApplication::applicationDirPath() + u"/../screenshots"_s);
        QVERIFY(shots.mkpath(u"."_s));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(dialog).save(
                shots.filePath(u"start-failure-box-%1_%2.png"_s.arg(language, country))));

        m_x.sendDeleteWindow(dialog);
        QVERIFY2(m_app->process().waitForFinished(e2e::kEventTimeout), qPrintable(m_app->tail()));
        QCOMPARE(m_app->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->process().exitCode(), 1);
        QFile file(dataFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
    }

    // Told to end right after a copy (a logout, `kill`), the program keeps that copy: it does
    // not wait out the store's debounce, and ends with success.
    void aCopyJustBeforeTheEndIsKept()
    {
        QVERIFY(startAndWaitForWindow());
        const QString store = m_app->dataDirectory() + u"/clipboard_history.db"_s;
        // The history is up: a first copy lands.
        QVERIFY(copyWithXclip(u"UTF8_STRING"_s, "the copy before"));
        QTRY_VERIFY_WITH_TIMEOUT(storedCount(store, u"text_content = ?"_s, {u"the copy before"_s})
                                         == 1,
                                 e2e::kEventTimeout);

        QVERIFY(copyWithXclip(u"UTF8_STRING"_s, "the last words"));
        ::kill(pid_t(m_app->pid()), SIGTERM);
        QVERIFY(m_app->process().waitForFinished(e2e::kEventTimeout));
        QCOMPARE(m_app->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->process().exitCode(), 0);
        QCOMPARE(storedCount(store, u"text_content = ?"_s, {u"the last words"_s}), 1);
    }

    // Files copied at once, as one list, and a text after them: the text is the first card of the
    // history page and the files follow in their own order; every one of them lands. Twenty files
    // with the text 0.6 s later, then two thousand with the text copied while they are stored.
    void copiesOfFilesListTheTextAfterThemFirst()
    {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); // the page's cards are found by name
        const bool started = startAndWaitForWindow();
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        QVERIFY(started);
        QVERIFY(closeWindow());
        const QString store = m_app->dataDirectory() + u"/clipboard_history.db"_s;

        const QString first = u"a text copied after twenty files"_s;
        QVERIFY(copyWithXclip(u"text/uri-list"_s, uriList(u"twenty %1.jpeg"_s, 20)));
        QTest::qWait(600);
        QVERIFY(copyWithXclip(u"UTF8_STRING"_s, first.toUtf8()));
        const QStringList twenty = QStringList{first} + storedPaths(u"twenty %1.jpeg"_s, 20);
        QTRY_COMPARE_WITH_TIMEOUT(storedOrder(store).mid(0, 21), twenty, e2e::kEventTimeout);
        QVERIFY(cardsInOrder({first, u"twenty 0.jpeg"_s, u"twenty 1.jpeg"_s}));
        QVERIFY(closeWindow());

        constexpr int kFiles = 2000;
        const QString second = u"a text copied after two thousand files"_s;
        QVERIFY(copyWithXclip(u"text/uri-list"_s, uriList(u"picture %1.jpeg"_s, kFiles)));
        QTRY_VERIFY_WITH_TIMEOUT(storedCount(store, u"file_path LIKE '%/picture%'"_s) > 0,
                                 e2e::kStartTimeout);
        QVERIFY(copyWithXclip(u"UTF8_STRING"_s, second.toUtf8()));
        QTRY_VERIFY_WITH_TIMEOUT(storedCount(store, u"file_path LIKE '%/picture%'"_s) == kFiles
                                         && storedCount(store, u"text_content = ?"_s, {second})
                                                 == 1,
                                 e2e::kStartTimeout);
        QCOMPARE(storedOrder(store).mid(0, kFiles + 22),
                 QStringList{second} + storedPaths(u"picture %1.jpeg"_s, kFiles) + twenty);
        QVERIFY(cardsInOrder({second, u"picture 0.jpeg"_s, u"picture 1.jpeg"_s}));
        QVERIFY(m_app->isRunning());
    }

private:
    // The list of `count` files in the program's home, as a file manager copies it.
    QByteArray uriList(const QString &name, int count) const
    {
        QByteArray list;
        for (int i = 0; i < count; ++i)
            list += file(name.arg(i)).toEncoded() + "\r\n";
        return list;
    }
    // Their paths as the store keeps them.
    QStringList storedPaths(const QString &name, int count) const
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << file(name.arg(i)).path(QUrl::FullyEncoded);
        return paths;
    }
    QUrl file(const QString &name) const
    {
        return QUrl::fromLocalFile(m_app->homeDirectory() + u"/photos/"_s + name);
    }

    // Opens the history page with its hotkey; the cards with these texts show top to bottom.
    bool cardsInOrder(const QStringList &texts)
    {
        // The route stays the page's once it was opened: the window shows it again.
        const auto onThePage = [this] {
            const QStringList lines = m_app->lines();
            const auto last = std::find_if(lines.crbegin(), lines.crend(), [](const QString &line) {
                return line.contains(u"路由变化: "_s);
            });
            return shown() && last != lines.crend()
                    && last->contains(u"路由变化: /clipboard-history"_s);
        };
        const bool opened = testsupport::pressUntil(u"ctrl+alt+h"_s, onThePage, e2e::kEventTimeout);
        if (!opened)
            return false;
        int top = -1;
        for (const QString &text : texts) {
            const QRect area =
                    testsupport::waitForAccessible(m_app->pid(), text, e2e::kEventTimeout);
            if (area.isEmpty() || area.top() <= top) {
                qWarning().noquote() << text << u"is not below the card before it:"_s << area;
                return false;
            }
            top = area.top();
        }
        return true;
    }

    bool startAndWaitForWindow()
    {
        m_app = std::make_unique<AppProcess>();
        if (!m_app->start(m_service.baseUrl()))
            return false;
        // The first start shows the welcome page; once the tray menu is built the start is over
        // and nothing shows the window again after a close.
        return QTest::qWaitFor(
                [this] { return shown() && !testsupport::lastTrayMenu(*m_app).isEmpty(); },
                e2e::kStartTimeout);
    }

    bool shown() { return m_x.shownWindowOf(m_app->pid()) != 0; }

    // The window manager's close button; a page still setting itself up may show the window
    // once more after an early close.
    bool closeWindow()
    {
        for (int attempt = 0; attempt < 3 && shown(); ++attempt) {
            m_x.sendDeleteWindow(m_x.shownWindowOf(m_app->pid()));
            (void)QTest::qWaitFor([this] { return !shown(); }, e2e::kEventTimeout);
            QTest::qWait(300);
        }
        return !shown();
    }

    // xclip takes the clipboard; true once it owns it.
    bool copyWithXclip(const QString &type, const QByteArray &bytes)
    {
        const xcb_window_t before = m_x.selectionOwner("CLIPBOARD");
        QProcess xclip;
        // Its background half keeps the pipes: leave its output alone.
        xclip.setStandardOutputFile(QProcess::nullDevice());
        xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, type});
        if (!xclip.waitForStarted(10000))
            return false;
        xclip.write(bytes);
        xclip.closeWriteChannel();
        if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; },
                             e2e::kEventTimeout))
            return false;
        return QTest::qWaitFor(
                [&] {
                    const xcb_window_t owner = m_x.selectionOwner("CLIPBOARD");
                    return owner != 0 && owner != before;
                },
                e2e::kEventTimeout);
    }

    FakeService m_service;
    XClient m_x;
    std::unique_ptr<AppProcess> m_app;
    QProcess m_second;
};
TAVOLUNE_TEST(TestE2eProcess)

#include "tst_e2e_process.moc"
