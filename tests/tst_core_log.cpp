/*
 * Runs the log service against real files in the support directory, under a clock that stands
 * still, so names and contents can be compared to the byte. Each test starts from a reset service
 * and an empty place on disk, configures logging through init or the switch, writes entries and
 * reads the day's file back. Entries wait in a buffer that a timer, the twentieth entry or
 * switching off writes out, while markers reach the file at once. The service, its clock and the
 * interval scale are shared static state, so the set-up and clean-up around each test must stay
 * paired.
 */
#include "core/app_paths.h"
#include "core/clock.h"
#include "support/manual_clock.h"
#include "support/message_capture.h"
#include "support/test_registry.h"
#include "utils/log_service.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// The same moment is spelled out again in todaysFile, entry and the marker texts, so they have to
// change together. The 89 ms show that milliseconds are padded to three digits, as .089.
const QDateTime kStart(QDate(2026, 3, 4), QTime(5, 6, 7, 89));

QString logsDirectory()
{
    return app_paths::supportDirectory() + u"/logs"_s;
}

QString todaysFile()
{
    return logsDirectory() + u"/zephora_2026-03-04.log"_s;
}

// A file that cannot be opened reads as "<missing>", which keeps it apart from an empty one and
// lets the polling checks simply try again.
QString contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"<missing>"_s;
    return QString::fromUtf8(file.readAll());
}

// An entry carries milliseconds in brackets and ends with a blank line; a marker has whole
// seconds, no brackets and a single line break.
QString entry(const QString &text)
{
    return u"[2026-03-04 05:06:07.089] "_s + text + u"\n\n"_s;
}

} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The reset comes first, so nothing left by an earlier test runs on under the new clock or
        // writes into the folder removed below.
        LogService::resetForTesting();
        m_clock.set(kStart);
        LogService::setClockForTesting(&m_clock);
        intervals::setScale(0.01); // the 500 ms flush becomes 5 ms
        QDir(logsDirectory()).removeRecursively();
        // Removing a folder does not remove a plain file of that name, which is what
        // unwritableFolder leaves behind.
        QFile::remove(logsDirectory());
    }
    void cleanup()
    {
        LogService::resetForTesting();
        // The service holds a pointer to a member of this object, so it is taken away before the
        // object can go.
        LogService::setClockForTesting(nullptr);
        intervals::setScale(1.0);
    }

    void offWritesNothing()
    {
        MessageCapture capture;
        QCoro::waitFor(LogService::init(false));
        QCOMPARE(capture.startingWith(u"初始化日志服务成功，文件输出已禁用"_s).size(), 1);
        LogService::i(u"hello"_s, u"oops"_s);
        QVERIFY(!QDir(logsDirectory()).exists());
        QVERIFY(!QCoro::waitFor(LogService::getLogFilePath()));
        // The folder's path is answered even though the folder does not exist; only the file's
        // path is empty while file output is off.
        QCOMPARE(QCoro::waitFor(LogService::getLogDirectoryPath()), std::optional(logsDirectory()));
#ifndef NDEBUG
        QVERIFY(capture.lines().contains(u"hello"_s)); // the console still gets it
#endif
        // Nor was it kept for later: the flush that writes the next entry leaves it out.
        QCoro::waitFor(LogService::setLogToFileEnabled(true));
        LogService::i(u"later"_s);
        QTRY_VERIFY(contents(todaysFile()).endsWith(entry(u"later"_s)));
        QCOMPARE(contents(todaysFile()),
                 u"2026-03-04 05:06:07 - 日志服务更新成功\n"_s + entry(u"later"_s));
    }

    void entriesAndMarkers()
    {
        MessageCapture capture;
        QCoro::waitFor(LogService::init(true));
        QCOMPARE(capture.startingWith(u"✅ 日志文件写入测试成功"_s).size(), 1);
        QCOMPARE(capture.startingWith(u"初始化日志服务成功，日志文件路径: "_s).value(0),
                 u"初始化日志服务成功，日志文件路径: "_s + todaysFile());
        const QString marker = u"2026-03-04 05:06:07 - 日志服务初始化成功\n"_s;
        QCOMPARE(contents(todaysFile()), marker); // the marker is not buffered

        LogService::i(u"plain"_s);
        LogService::logPermission(u"granted"_s, u"boom"_s);
        LogService::logZephora(u"run"_s, u"err"_s, u"#0 main\n#1 start"_s);
        // Three entries are below the twenty that force a write, and no event has been handled
        // since, so even a timer of 5 ms cannot have fired.
        QCOMPARE(contents(todaysFile()), marker); // waiting for the timer
        const QString expected = marker + entry(u"plain"_s)
                + entry(u"[Permission] granted | Error: boom"_s)
                + entry(u"[Zephora] run | Error: err\n#0 main\n#1 start"_s);
        QTRY_COMPARE(contents(todaysFile()), expected);

        // The user's alone, as every file of the program.
        constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup
                | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(todaysFile()) & kOthers, QFileDevice::Permissions());

        // The date is fixed when the file is opened.
        m_clock.advance(24 * 3600 * 1000);
        LogService::i(u"next day"_s);
        QTRY_VERIFY(contents(todaysFile()).endsWith(u"] next day\n\n"_s));
        QCOMPARE(QCoro::waitFor(LogService::getLogFilePath()), std::optional(todaysFile()));
    }

    // A log file left readable to others by an earlier version is closed to them at the next
    // entry.
    void anOpenLogFileIsClosedToOthers()
    {
        // The file must exist with wide permissions before the service starts; otherwise the
        // service would create it itself and nothing would be tightened.
        QVERIFY(QDir().mkpath(logsDirectory()));
        QFile earlier(todaysFile());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        QVERIFY(earlier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QCoro::waitFor(LogService::init(true));
        // No wait is needed, since init has already written its marker to the file by the time it
        // returns.
        QCOMPARE(QFile::permissions(todaysFile())
                         & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void twentiethEntryFlushesAtOnce()
    {
        QCoro::waitFor(LogService::init(true));
        const QString marker = contents(todaysFile());
        // No event is handled between these calls, so the timer cannot flush in between.
        for (int i = 1; i <= 19; ++i)
            LogService::i(QString::number(i));
        QCOMPARE(contents(todaysFile()), marker);
        LogService::i(u"20"_s);
        QString expected = marker;
        for (int i = 1; i <= 20; ++i)
            expected += entry(QString::number(i));
        QCOMPARE(contents(todaysFile()), expected);
        // The count starts afresh after a flush: entry 21 is the first of a new batch and waits
        // for the timer.
        LogService::i(u"21"_s);
        QCOMPARE(contents(todaysFile()), expected);
        QTRY_COMPARE(contents(todaysFile()), expected + entry(u"21"_s));
    }

    void switchingFileLogging()
    {
        QCoro::waitFor(LogService::init(false));
        // The capture begins after init, so it sees only what the switch reports.
        MessageCapture capture;
        QCoro::waitFor(LogService::setLogToFileEnabled(true));
        QCOMPARE(capture.startingWith(u"更新日志文件成功: "_s).value(0),
                 u"更新日志文件成功: "_s + todaysFile());
        const QString marker = u"2026-03-04 05:06:07 - 日志服务更新成功\n"_s;
        QCOMPARE(contents(todaysFile()), marker);
        QCOMPARE(QCoro::waitFor(LogService::getLogFilePath()), std::optional(todaysFile()));

        LogService::i(u"a"_s);
        LogService::i(u"b"_s);
        QCoro::waitFor(LogService::setLogToFileEnabled(false)); // writes what waits
        const QString expected = marker + entry(u"a"_s) + entry(u"b"_s);
        QCOMPARE(contents(todaysFile()), expected);
        LogService::i(u"c"_s);
        QCOMPARE(contents(todaysFile()), expected);
        QVERIFY(!QCoro::waitFor(LogService::getLogFilePath()));

        // A repeated init reconfigures like the switch. It writes what waits before its marker:
        // the entry made while the file was off never waited.
        QCoro::waitFor(LogService::init(true));
        // A second init leaves the update marker, not the one of a first init, and appends to the
        // same file.
        QCOMPARE(contents(todaysFile()), expected + marker);
    }

    void unwritableFolder()
    {
        // A plain file in the way stops the folder from being created whatever rights the test
        // runs with, which removing write permission would not do for root.
        QFile blocker(logsDirectory()); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        MessageCapture capture;
        QCoro::waitFor(LogService::init(true));
        // The failure does not escape from init: it is reported with a stack line, and the service
        // carries on with file output off.
        QCOMPARE(capture.startingWith(u"初始化日志文件失败: "_s).size(), 1);
        QCOMPARE(capture.startingWith(u"堆栈: "_s).size(), 1);
        QCOMPARE(capture.startingWith(u"初始化日志服务成功，文件输出已禁用"_s).size(), 1);
        LogService::i(u"lost"_s);
        QVERIFY(!QCoro::waitFor(LogService::getLogFilePath()));
        QCOMPARE(capture.startingWith(u"获取日志文件路径失败: "_s).size(), 1);
    }

private:
    ManualClock m_clock;
};
TAVOLUNE_TEST(TestLog)

#include "tst_core_log.moc"
