#pragma once

#include <QString>
#include <qcorotask.h>

#include <chrono>
#include <optional>

class Clock;

// The application's diagnostic log: every line goes to the console (development builds only)
// and, while file logging is on, into the day's file "logs/zephora_yyyy-MM-dd.log" of the
// application-support directory, appended in batches. Static only; UI thread only. Logging
// never fails its caller: the log's own failures are printed to the console.
class LogService
{
public:
    // Entries wait at most this long (scaled in tests), or until this many are waiting.
    static constexpr std::chrono::milliseconds kFlushInterval{500};
    static constexpr int kFlushThreshold = 20;

    LogService() = delete;

    static QCoro::Task<> init(bool logToFileEnabled);
    static void i(const QString &message, std::optional<QString> error = std::nullopt,
                  std::optional<QString> stackTrace = std::nullopt);
    static void logPermission(const QString &message, std::optional<QString> error = std::nullopt,
                              std::optional<QString> stackTrace = std::nullopt);
    static void logZephora(const QString &message, std::optional<QString> error = std::nullopt,
                           std::optional<QString> stackTrace = std::nullopt);

    static QCoro::Task<> setLogToFileEnabled(bool enabled);
    // The log file's path while file logging is on, nullopt while it is off.
    static QCoro::Task<std::optional<QString>> getLogFilePath();
    static QCoro::Task<std::optional<QString>> getLogDirectoryPath();

    // Tests only: where "now" comes from (the system clock by default), and a fresh start.
    static void setClockForTesting(Clock *clock);
    static void resetForTesting();
};

namespace utils {

// The process's debug console. In the optimised build only warnings and errors reach it; the
// diagnostic lines (qDebug, the "default" logging category) come back with
// QT_LOGGING_RULES="default.debug=true", named categories with their own rule. Development and
// test builds print everything. Called once, first thing at start.
void setUpDebugConsole();

} // namespace utils
