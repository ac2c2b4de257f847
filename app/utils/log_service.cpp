#include "utils/log_service.h"

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/print.h"
#include "core/result.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringList>
#include <QTimer>

using namespace Qt::StringLiterals;
using core::print;

namespace {

struct State
{
    Clock *clock = &Clock::system();
    bool consoleLogger = false; // created by init()
    std::optional<QString> file;
    bool logToFile = false;
    bool initialised = false;
    QStringList buffer;
    QPointer<QTimer> flushTimer;
};

State &state()
{
    static State s;
    return s;
}

// Stack traces are not available in this build; the line keeps its place for the reader.
void printStack()
{
    print(u"堆栈: (不可用)"_s);
}

void toConsole(const QString &message, const std::optional<QString> &error)
{
#ifndef NDEBUG
    print(message);
    if (error)
        print(*error);
#else
    Q_UNUSED(message)
    Q_UNUSED(error)
#endif
}

QString logDirectory()
{
    const QString support = app_paths::supportDirectory();
    return support.isEmpty() ? QString() : support + u"/logs"_s;
}

Result<QString> todaysFilePath(bool createDirectory)
{
    const QString directory = logDirectory();
    if (directory.isEmpty())
        return fail(ErrorKind::Storage, u"no application-support directory"_s);
    if (createDirectory && !QDir().mkpath(directory))
        return fail(ErrorKind::Storage, u"cannot create "_s + directory);
    return QString(directory + u"/zephora_"_s + state().clock->now().toString(u"yyyy-MM-dd"_s)
                   + u".log"_s);
}

Result<void> append(const QString &path, const QString &text)
{
    // The entries hold the user's texts: the file is the user's alone, as every other file of
    // the program is, and one made readable to others before is closed to them.
    constexpr QFileDevice::Permissions kOwnerOnly =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly))
        return fail(ErrorKind::Storage, file.errorString());
    if ((file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        && !file.setPermissions(kOwnerOnly))
        return fail(ErrorKind::Storage, file.errorString());
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        return fail(ErrorKind::Storage, file.errorString());
    return {};
}

// Today's file in the log folder, both created when missing.
Result<QString> createTodaysFile()
{
    const Result<QString> path = todaysFilePath(true);
    if (!path)
        return path;
    const Result<void> created = append(*path, QString());
    if (!created)
        return created.error();
    return path;
}

QString marker(const QString &what)
{
    return state().clock->now().toString(u"yyyy-MM-dd HH:mm:ss"_s) + what + u'\n';
}

void flushBuffer()
{
    State &s = state();
    if (!s.file || s.buffer.isEmpty())
        return;
    const QString text = s.buffer.join(u'\n') + u'\n';
    s.buffer.clear(); // taken: lost if the append fails
    const Result<void> written = append(*s.file, text);
    if (!written)
        print(u"刷新日志缓冲区失败: "_s + written.error().message);
}

void startFlushTimer()
{
    State &s = state();
    if (!s.flushTimer) {
        // Owned by the application so that it goes before the event loop does.
        s.flushTimer = new QTimer(QCoreApplication::instance());
        QObject::connect(s.flushTimer, &QTimer::timeout, s.flushTimer, &flushBuffer);
    }
    s.flushTimer->stop();
    s.flushTimer->start(intervals::scaled(LogService::kFlushInterval));
}

void stopFlushTimer()
{
    if (QTimer *timer = state().flushTimer)
        timer->stop();
}

void writeEntry(const QString &text)
{
    State &s = state();
    if (!s.logToFile || !s.file)
        return;
    s.buffer.append(u'[' + s.clock->now().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s) + u"] "_s + text
                    + u'\n');
    if (s.buffer.size() >= LogService::kFlushThreshold)
        flushBuffer();
}

void reconfigure()
{
    State &s = state();
    if (!s.consoleLogger)
        return;
    flushBuffer(); // whatever waits goes to the open file, whatever the new switch
    if (!s.logToFile) {
        stopFlushTimer(); // the file stays remembered but is no longer written
        return;
    }
    const Result<QString> path = createTodaysFile();
    Result<void> marked = path ? append(*path, marker(u" - 日志服务更新成功"_s)) : path.error();
    if (!marked) {
        print(u"更新日志文件失败: "_s + marked.error().message);
        printStack();
        return;
    }
    s.file = *path;
    startFlushTimer();
    print(u"更新日志文件成功: "_s + *path);
}

void log(const QString &message, const std::optional<QString> &error,
         const std::optional<QString> &stackTrace)
{
    State &s = state();
    if (s.consoleLogger)
        toConsole(message, error);
    if (!s.logToFile)
        return;
    QString text = message;
    if (error)
        text += u" | Error: "_s + *error;
    if (stackTrace)
        text += u'\n' + *stackTrace;
    writeEntry(text);
}

} // namespace

QCoro::Task<> LogService::init(bool logToFileEnabled)
{
    State &s = state();
    if (s.initialised) {
        s.logToFile = logToFileEnabled;
        reconfigure();
        co_return;
    }
    s.logToFile = logToFileEnabled;
    if (s.logToFile) {
        const Result<QString> path = createTodaysFile();
        if (!path) {
            // The switch stays on; without a file nothing is written.
            print(u"初始化日志文件失败: "_s + path.error().message);
            printStack();
        } else {
            s.file = *path;
            const Result<void> marked = append(*path, marker(u" - 日志服务初始化成功"_s));
            if (marked)
                print(u"✅ 日志文件写入测试成功"_s);
            else
                print(u"❌ 测试日志文件写入失败: "_s + marked.error().message);
            startFlushTimer();
        }
    }
    s.consoleLogger = true;
    if (!s.logToFile || !s.file)
        print(u"初始化日志服务成功，文件输出已禁用"_s);
    else
        print(u"初始化日志服务成功，日志文件路径: "_s + *s.file);
    s.initialised = true;
}

void LogService::i(const QString &message, std::optional<QString> error,
                   std::optional<QString> stackTrace)
{
    log(message, error, stackTrace);
}

void LogService::logPermission(const QString &message, std::optional<QString> error,
                               std::optional<QString> stackTrace)
{
    log(u"[Permission] "_s + message, error, stackTrace);
}

void LogService::logZephora(const QString &message, std::optional<QString> error,
                            std::optional<QString> stackTrace)
{
    log(u"[Zephora] "_s + message, error, stackTrace);
}

QCoro::Task<> LogService::setLogToFileEnabled(bool enabled)
{
    State &s = state();
    if (enabled == s.logToFile)
        co_return;
    s.logToFile = enabled;
    reconfigure();
}

QCoro::Task<std::optional<QString>> LogService::getLogFilePath()
{
    State &s = state();
    if (!s.logToFile)
        co_return std::nullopt;
    if (!s.file) {
        const Result<QString> path = todaysFilePath(true);
        if (!path) {
            print(u"获取日志文件路径失败: "_s + path.error().message);
            co_return std::nullopt;
        }
        s.file = *path;
    }
    // A copy: QCoro's return_value moves from any non-const lvalue it is given.
    co_return std::optional<QString>(s.file);
}

QCoro::Task<std::optional<QString>> LogService::getLogDirectoryPath()
{
    const QString directory = logDirectory();
    if (directory.isEmpty()) {
        print(u"获取日志目录路径失败: "_s + u"no application-support directory"_s);
        co_return std::nullopt;
    }
    co_return directory;
}

void LogService::setClockForTesting(Clock *clock)
{
    state().clock = clock ? clock : &Clock::system();
}

void LogService::resetForTesting()
{
    State &s = state();
    stopFlushTimer();
    s.consoleLogger = false;
    s.file.reset();
    s.logToFile = false;
    s.initialised = false;
    s.buffer.clear();
}

void utils::setUpDebugConsole()
{
#ifdef NDEBUG
    // The environment's rules come after these and win.
    QLoggingCategory::setFilterRules(u"*.debug=false\n*.info=false"_s);
#endif
}
