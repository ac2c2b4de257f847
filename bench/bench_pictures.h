#pragma once

// Pictures handed to the image compressor's page by the web payload benchmarks: written to disk,
// picked through its dialogs, and the resident memory the process adds meanwhile.
#include "pages/local_html_page/local_html_handlers.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>

namespace bench {

// As file managers count: 3 x 17 MB stays under 50 MiB.
inline constexpr qint64 kMegabyte = 1000 * 1000;

// Resident memory now, in bytes.
inline qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// Pictures of the given sizes in megabytes, every byte its own (nothing compresses them away).
inline QStringList writePictures(const QTemporaryDir &dir, const QList<int> &megabytes)
{
    QStringList paths;
    for (qsizetype i = 0; i < megabytes.size(); ++i) {
        QFile file(dir.filePath(QStringLiteral("picture-%1.jpg").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QByteArray bytes(megabytes[i] * kMegabyte, Qt::Uninitialized);
        for (qsizetype at = 0; at < bytes.size(); ++at)
            bytes[at] = char((at * 131 + i) >> 3);
        file.write(bytes);
        paths.append(file.fileName());
    }
    return paths;
}

// The chooser's answer: the pictures set beforehand.
class PickedDialogs final : public LocalHtmlDialogs
{
public:
    QStringList images;
    QCoro::Task<QStringList> openImages() override { co_return QStringList(images); }
    QCoro::Task<QString> chooseDirectory() override { co_return QString(); }
    QCoro::Task<QString> saveFile(QString, QString, QString) override { co_return QString(); }
};

// The resident memory from where it stood when made, sampled every 2 ms while started for its
// peak.
class ResidentPeak
{
public:
    ResidentPeak()
    {
        m_sampler.setInterval(2);
        QObject::connect(&m_sampler, &QTimer::timeout, &m_sampler,
                         [this] { m_peak = std::max(m_peak, residentBytes()); });
    }
    void start() { m_sampler.start(); }
    void stop() { m_sampler.stop(); }

    // The counters of a hand-over of `pictureBytes`: its longest stall, the memory added at the
    // peak and still kept now as multiples of the pictures' size, and whether it was refused.
    void report(benchmark::State &state, qint64 stallMs, qint64 pictureBytes, bool refused) const
    {
        const qint64 after = residentBytes();
        state.counters["longest_stall_ms"] = double(stallMs);
        state.counters["peak_added_x_pictures"] = double(m_peak - m_before) / double(pictureBytes);
        state.counters["kept_x_pictures"] =
                double(std::max<qint64>(0, after - m_before)) / double(pictureBytes);
        state.counters["refused"] = refused ? 1 : 0;
    }

private:
    const qint64 m_before = residentBytes();
    qint64 m_peak = m_before;
    QTimer m_sampler;
};

// droppedPictures and pickedPictures: `handOver` with the pictures dropped or picked, for one
// picture of 20 MB, three of 17 MB and one of 100 MB, each handed over once. Registered where the
// caller's benchmarks are, so they run in the order they are written.
inline bool registerHandOvers(void (*handOver)(benchmark::State &, bool dropped))
{
    for (const bool dropped : {true, false}) {
        benchmark::RegisterBenchmark(dropped ? "droppedPictures" : "pickedPictures", handOver,
                                     dropped)
                ->Args({1, 20})
                ->Args({3, 17})
                ->Args({1, 100})
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseRealTime();
    }
    return true;
}

} // namespace bench
