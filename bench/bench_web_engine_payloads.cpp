// The image compressor's page on the real web engine (run on the test desktop:
// scripts/desktop-session --headless -- build/bin/bench_web_engine_payloads): pictures dropped on
// it (20 MB, three of 17 MB, 100 MB) and picked through its "选择图片" (the same), each on a page
// of its own, until the page lists them. For each: the time, the longest the interface thread
// went without turning meanwhile (a 5 ms timer's widest gap; the goal is under 100 ms), and the
// resident memory of this process (the web engine's browser side; the pages run in a process of
// their own) at its peak and two seconds after the page has them, above where it was with the page
// loaded, as a multiple of the pictures' size (the goal: back within 2x). Beside bench_web_payloads,
// whose view only counts the scripts, this one pays what the web engine keeps of them.
// Figures for comparison, not pass/fail limits.
#include "bench_event_loop.h"
#include "core/localhost_server.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/local_html_page/local_html_page.h"
#include "pages/local_html_page/web_tool_view.h"
#include "pages/local_html_page/web_view_module.h"
#include "support/temp_environment.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

constexpr qint64 kMegabyte = 1000 * 1000; // as file managers count: 3 x 17 MB stays under 50 MiB

qint64 residentBytes()
{
    QFile status(u"/proc/self/statm"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

class PickedDialogs final : public LocalHtmlDialogs
{
public:
    QStringList images;
    QCoro::Task<QStringList> openImages() override { co_return QStringList(images); }
    QCoro::Task<QString> chooseDirectory() override { co_return QString(); }
    QCoro::Task<QString> saveFile(QString, QString, QString) override { co_return QString(); }
};

QStringList writePictures(const QTemporaryDir &dir, const QList<int> &megabytes)
{
    QStringList paths;
    for (qsizetype i = 0; i < megabytes.size(); ++i) {
        QFile file(dir.filePath(u"picture-%1.jpg"_s.arg(i)));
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

LocalhostServer *server()
{
    static LocalhostServer *shared = [] {
        auto *made = new LocalhostServer(
                QCoreApplication::applicationDirPath() + u"/assets/web-modules"_s, 0, qApp);
        return made->start().has_value() ? made : nullptr;
    }();
    return shared;
}

// The image compressor's page on the real view, loaded.
struct CompressorPage
{
    CompressorPage()
    {
        LocalHtmlEnvironment environment;
        environment.serverPort = server()->port();
        environment.dialogs = dialogs;
        environment.hooks.showToast = [this](const QString &text) {
            toasts.append(text);
        };
        environment.loadModule = &loadWebViewModule;
        page = std::make_unique<LocalHtmlPage>(
                LocalHtmlPageConfig{u"image-compressor"_s, u"图片压缩工具"_s, QString(), {}},
                std::move(environment));
        page->resize(900, 640);
        page->show();
        loaded = bench::runUntil([this] { return page->view() && !page->isLoading(); }, 60000, 10)
                && bench::runUntil([this] { return listed() == 0; }, 20000, 10);
    }

    // The pictures the page lists; -1 until it answers.
    int listed()
    {
        if (!asking) {
            asking = true;
            page->view()->evaluate(u"document.querySelectorAll('#list .item').length"_s,
                                   [this](const QVariant &value) {
                                       count = value.isValid() ? value.toInt() : -1;
                                       asking = false;
                                   });
        }
        return count;
    }

    std::shared_ptr<PickedDialogs> dialogs = std::make_shared<PickedDialogs>();
    std::unique_ptr<LocalHtmlPage> page;
    QStringList toasts;
    bool loaded = false;
    bool asking = false;
    int count = -1;
};

void handOver(benchmark::State &state, bool dropped)
{
    const int pictures = int(state.range(0));
    const int megabytes = int(state.range(1));
    QTemporaryDir dir;
    const QStringList paths = writePictures(dir, QList<int>(pictures, megabytes));
    const qint64 bytes = qint64(pictures) * megabytes * kMegabyte;
    CompressorPage p;
    if (paths.isEmpty() || !p.loaded) {
        state.SkipWithError("the pictures could not be written or the page did not load");
        return;
    }
    bench::runUntil([] { return false; }, 1000, 10); // the page's own start settles
    const qint64 before = residentBytes();
    qint64 peak = before;
    QTimer sampler;
    sampler.setInterval(2);
    QObject::connect(&sampler, &QTimer::timeout, &sampler,
                     [&peak] { peak = std::max(peak, residentBytes()); });

    qint64 stall = 0;
    for (auto _ : state) {
        sampler.start();
        bench::StallMeter meter;
        if (dropped) {
            p.page->handleNativeDrop(paths);
        } else {
            p.dialogs->images = paths;
            p.page->view()->runJavaScript(u"document.getElementById('choose').click()"_s);
        }
        const bool done = bench::runUntil(
                [&] { return !p.toasts.isEmpty() || p.listed() == pictures; }, 120000, 20);
        stall = meter.widestMs();
        sampler.stop();
        if (!done)
            state.SkipWithError("the page never listed the pictures");
        else if (!p.toasts.isEmpty() && megabytes <= 20)
            state.SkipWithError(qPrintable(u"refused: "_s + p.toasts.first()));
        else if (p.toasts.isEmpty() && megabytes > 20)
            state.SkipWithError("a picture past the limit was taken");
    }
    bench::runUntil([] { return false; }, 2000, 10);
    const qint64 after = residentBytes();
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["peak_added_x_pictures"] = double(peak - before) / double(bytes);
    state.counters["kept_x_pictures"] = double(std::max<qint64>(0, after - before)) / double(bytes);
    state.counters["refused"] = p.toasts.isEmpty() ? 0 : 1;
    state.SetLabel(p.toasts.value(0).toStdString());
}

void pictureCases(benchmark::internal::Benchmark *cases)
{
    cases->Args({1, 20})
            ->Args({3, 17})
            ->Args({1, 100})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
}
void droppedPictures(benchmark::State &state)
{
    handOver(state, true);
}
void pickedPictures(benchmark::State &state)
{
    handOver(state, false);
}
BENCHMARK(droppedPictures)->Apply(pictureCases);
BENCHMARK(pickedPictures)->Apply(pictureCases);

} // namespace

int main(int argc, char *argv[])
{
    testsupport::TempEnvironment environment;
    // The test desktop has no GPU: Chromium draws in software there.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
    if (::getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    qInstallMessageHandler(quiet);
    TranslationLookup::instance().install(AppTranslations().keys(),
                                          TranslationLookup::chineseLocale());
    if (!server()) {
        fprintf(stderr, "bench_web_engine_payloads: the local server did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
