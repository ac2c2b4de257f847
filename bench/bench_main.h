#pragma once

// What every benchmark program's main() ends with, once it has made its application.
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace bench {

// Drops Qt's messages: their lines would be timed with the work and bury the figures.
inline void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Runs the benchmarks the command line asks for with Qt's messages dropped; 1 when it names an
// argument nobody knows.
inline int runQuietly(int &argc, char **argv)
{
    qInstallMessageHandler(quiet);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
