// The real program on the test desktop as a process: a second start hands over to the running
// one (or says in a dialog that a frozen one does not answer), an unreadable box is named in a
// dialog before the program ends however the dialog is closed, a copy made just before
// the program is told to end is kept, and copies of many files reach the history in their order.
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

#include <csignal>

using namespace Qt::StringLiterals;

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

class TestE2eProcess : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(setUpDesktop()); }

    void cleanup()
    {
        if (m_second.state() != QProcess::NotRunning) {
            m_second.kill();
            m_second.waitForFinished(5000);
        }
        endProgram();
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
            QVERIFY(pressHotkey(u"ctrl+alt+h"_s));
            QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /clipboard-history"_s) && shown(),
                                     e2e::kEventTimeout);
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
        QVERIFY(secondStartClean(m_second.readAll()));
        QCOMPARE(m_second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_second.exitCode(), 0);
        if (shows) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kEventTimeout);
        } else {
            // The second start ended once the first one had answered the handover, and the first
            // has handled all of it by the end of a later round trip.
            QVERIFY(roundTrip());
            QVERIFY2(!shown(), qPrintable(m_x.describeWindowsOf(m_app->pid())));
        }
        QVERIFY(m_app->isRunning());
    }

    // A box that is not one: the program says so in a dialog naming the file, in the language
    // chosen before, and leaves the file alone. However the user closes the dialog (its button,
    // Return, Escape, the window manager's close), the program ends with code 1 instead of staying
    // on without a window; once the file is mended the next start runs.
    void anUnreadableBoxIsNamedAndTheProgramEnds_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("way");
        for (const auto &[language, country] : {std::pair(u"zh"_s, u"CN"_s), {u"en"_s, u"US"_s}}) {
            for (const QString &way : {u"button"_s, u"Return"_s, u"Escape"_s, u"close"_s})
                QTest::addRow("%s %s", qPrintable(language), qPrintable(way))
                        << language << country << way;
        }
    }
    void anUnreadableBoxIsNamedAndTheProgramEnds()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);
        QFETCH(QString, way);
        newProgram();
        chooseLanguage(language, country);
        const QString box = m_app->dataDirectory() + u"/box"_s;
        QVERIFY(QDir().mkpath(box));
        const QString dataFile = box + u"/data.mdb"_s;
        const QByteArray damaged = QByteArray("not a key-value box\n").repeated(512);
        {
            QFile file(dataFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(damaged), damaged.size());
        }
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); // the box's button is found by name
        const bool started = m_app->start(m_service.baseUrl());
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        QVERIFY(started);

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
        if (way == u"button") {
            // For review, beside the screens' screenshots.
            QTest::qWait(500); // painted
            const QDir shots(QCoreApplication::applicationDirPath() + u"/../screenshots"_s);
            QVERIFY(shots.mkpath(u"."_s));
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(dialog).save(
                    shots.filePath(u"start-failure-box-%1_%2.png"_s.arg(language, country))));
        }

        QVERIFY(closeBox(m_app->pid(), dialog, way, english));
        QVERIFY2(m_app->process().waitForFinished(e2e::kEventTimeout),
                 qPrintable(u"still running after "_s + way + u":\n"_s + m_app->tail()));
        QCOMPARE(m_app->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->process().exitCode(), 1);
        QFile file(dataFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
        file.close();

        if (way == u"button") {
            // Mended: the next start is the program, not a hand-over to one that stayed behind.
            QVERIFY(QFile::remove(dataFile));
            QVERIFY(m_app->start(m_service.baseUrl()));
            QTRY_VERIFY_WITH_TIMEOUT(shown(), e2e::kStartTimeout);
            QVERIFY(m_app->isRunning());
        }
    }

    // A second start while the running program does not answer (frozen) says so in a dialog,
    // in the user's language, and ends with code 1 once the dialog is closed.
    void aSecondStartAgainstAFrozenOneSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::newRow("zh_CN") << u"zh"_s << u"CN"_s;
        QTest::newRow("en_US") << u"en"_s << u"US"_s;
    }
    void aSecondStartAgainstAFrozenOneSaysSo()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);
        newProgram();
        chooseLanguage(language, country);
        QVERIFY(m_app->start(m_service.baseUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(shown() && !testsupport::lastTrayMenu(*m_app).isEmpty(),
                                 e2e::kStartTimeout);
        QVERIFY(::kill(pid_t(m_app->pid()), SIGSTOP) == 0);
        const auto thaw = qScopeGuard([this] { ::kill(pid_t(m_app->pid()), SIGCONT); });

        QProcessEnvironment environment = m_app->process().processEnvironment();
        environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        m_second.setProgram(m_app->process().program());
        m_second.setProcessEnvironment(environment);
        m_second.setWorkingDirectory(m_app->homeDirectory());
        m_second.setProcessChannelMode(QProcess::MergedChannels);
        m_second.start();
        QVERIFY(m_second.waitForStarted(10000));

        xcb_window_t dialog = 0;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_x.shownWindowOf(m_second.processId())) != 0
                                         || m_second.state() == QProcess::NotRunning,
                                 e2e::kStartTimeout);
        QByteArray output = m_second.readAll();
        QVERIFY2(dialog != 0, output.constData());
        QCOMPARE(m_x.title(dialog), u"Quenby"_s);
        const bool english = language == u"en"_s;
        QTRY_VERIFY_WITH_TIMEOUT(
                (output += m_second.readAll())
                        .contains(english ? "Quenby is already running but does not respond"
                                          : "Quenby 已在运行，但没有响应"),
                e2e::kEventTimeout);
        QTest::qWait(500); // painted
        const QDir shots(QCoreApplication::applicationDirPath() + u"/../screenshots"_s);
        QVERIFY(shots.mkpath(u"."_s));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(dialog).save(
                shots.filePath(u"second-start-unanswered-%1_%2.png"_s.arg(language, country))));

        QVERIFY(closeBox(m_second.processId(), dialog, u"button"_s, english));
        QVERIFY2(m_second.waitForFinished(e2e::kEventTimeout), m_second.readAll().constData());
        QVERIFY(secondStartClean(output + m_second.readAll()));
        QCOMPARE(m_second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_second.exitCode(), 1);
        QVERIFY(m_app->isRunning());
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

    // A Tavolune the suite did not start (a user's own: no mark of the suite in its environment)
    // keeps running through a whole end-to-end class, which starts and ends programs of its own.
    // It runs on a desktop of its own (offscreen), so that it holds no hotkey or clipboard of the
    // class's.
    void aTavoluneTheSuiteDidNotStartKeepsRunning()
    {
        testsupport::AppProcess foreign;
        foreign.leaveUnmarked();
        foreign.setEnvironment(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        QVERIFY(foreign.start(m_service.baseUrl()));
        QTRY_VERIFY2_WITH_TIMEOUT(!testsupport::lastTrayMenu(foreign).isEmpty(),
                                  qPrintable(foreign.tail()), e2e::kStartTimeout);
        QVERIFY(testsupport::runningPrograms().isEmpty());

        QProcess suite;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TAVOLUNE_TEST_CLASS"_s, u"TestE2eHotkeysTray"_s);
        suite.setProcessEnvironment(environment);
        suite.setProcessChannelMode(QProcess::MergedChannels);
        suite.start(QCoreApplication::applicationFilePath(),
                    {u"closeHidesAndTheHotkeyShowsTheWindow"_s});
        QVERIFY(suite.waitForStarted(10000));
        // The class's own programs may ask this process nothing; its events go on all the same.
        const bool ended = QTest::qWaitFor(
                [&suite] { return suite.state() == QProcess::NotRunning; }, 5 * e2e::kStartTimeout);
        const QByteArray output = suite.readAll();
        QVERIFY2(ended, output.constData());
        QVERIFY2(suite.exitStatus() == QProcess::NormalExit && suite.exitCode() == 0,
                 output.constData());

        QVERIFY2(foreign.isRunning() && testsupport::processAlive(foreign.pid()),
                 qPrintable(foreign.tail()));
        QVERIFY(foreign.roundTrip(e2e::kEventTimeout));
        foreign.stop();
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
        if (!pressHotkey(u"ctrl+alt+h"_s) || !QTest::qWaitFor(onThePage, e2e::kEventTimeout))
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

    // The first start shows the welcome page; once the tray menu is built the start is over and
    // nothing shows the window again after a close.
    bool startAndWaitForWindow()
    {
        return startProgram(
                [this] { return shown() && !testsupport::lastTrayMenu(*m_app).isEmpty(); });
    }

    // Closes a start-failure box of the program `pid` the way a user does: a click on its button
    // ("确定" or "OK"), Return or Escape on the focused box, or the window manager's close.
    bool closeBox(qint64 pid, xcb_window_t box, const QString &way, bool english)
    {
        if (way == u"close") {
            m_x.sendDeleteWindow(box);
            return true;
        }
        if (way == u"button") {
            // The box may not be on the accessibility bus yet when it first shows.
            testsupport::AccessibleSearch button;
            (void)QTest::qWaitFor(
                    [&] {
                        button = testsupport::findAccessible(pid, english ? u"OK"_s : u"确定"_s,
                                                             testsupport::AccessibleKind::Button,
                                                             std::chrono::seconds(10));
                        return !button.area.isEmpty();
                    },
                    e2e::kEventTimeout);
            if (button.area.isEmpty()) {
                qWarning().noquote() << u"no button:"_s << button.trace;
                return false;
            }
            testsupport::clickAt(button.area.center());
            return true;
        }
        // The keys go where the keyboard is: the box, once the window manager has focused it.
        testsupport::runTool(u"xdotool"_s,
                             {u"windowactivate"_s, u"--sync"_s, QString::number(box)});
        testsupport::pressKeys(way);
        return true;
    }

    QProcess m_second;

    // The second start's output holds no sanitizer report (it ends by itself, and LeakSanitizer
    // reports then); a report is printed whole.
    static bool secondStartClean(const QByteArray &output)
    {
        const QString report = testsupport::sanitizerReport(QString::fromUtf8(output));
        if (!report.isEmpty())
            qWarning().noquote() << u"sanitizer report of the second start:\n"_s + report;
        return report.isEmpty();
    }
};
TAVOLUNE_TEST(TestE2eProcess)

#include "tst_e2e_process.moc"
