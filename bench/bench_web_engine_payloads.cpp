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
#include "bench_main.h"
#include "bench_pictures.h"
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

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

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

    std::shared_ptr<bench::PickedDialogs> dialogs = std::make_shared<bench::PickedDialogs>();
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
    const QStringList paths = bench::writePictures(dir, QList<int>(pictures, megabytes));
    const qint64 bytes = qint64(pictures) * megabytes * bench::kMegabyte;
    CompressorPage p;
    if (paths.isEmpty() || !p.loaded) {
        state.SkipWithError("the pictures could not be written or the page did not load");
        return;
    }
    bench::runUntil([] { return false; }, 1000, 10); // the page's own start settles
    bench::ResidentPeak resident;

    qint64 stall = 0;
    for (auto _ : state) {
        resident.start();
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
        resident.stop();
        if (!done)
            state.SkipWithError("the page never listed the pictures");
        else if (!p.toasts.isEmpty() && megabytes <= 20)
            state.SkipWithError(qPrintable(u"refused: "_s + p.toasts.first()));
        else if (p.toasts.isEmpty() && megabytes > 20)
            state.SkipWithError("a picture past the limit was taken");
    }
    bench::runUntil([] { return false; }, 2000, 10);
    resident.report(state, stall, bytes, !p.toasts.isEmpty());
    state.SetLabel(p.toasts.value(0).toStdString());
}
[[maybe_unused]] const bool handOversRegistered = bench::registerHandOvers(handOver);

// One picture of 7.3 MB picked, then the page's "清空": the resident memory this process holds
// above where it stood with the page loaded, two seconds after the page lists the picture and
// two seconds after it was cleared, in MB (the goal after clearing: about none).
void pickThenClear(benchmark::State &state)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"photo.jpg"_s));
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    QByteArray bytes(7'300'000, Qt::Uninitialized);
    for (qsizetype at = 0; at < bytes.size(); ++at)
        bytes[at] = char((at * 131) >> 3);
    file.write(bytes);
    file.close();
    CompressorPage p;
    if (!p.loaded) {
        state.SkipWithError("the page did not load");
        return;
    }
    bench::runUntil([] { return false; }, 2000, 10); // the page's own start settles
    const qint64 before = bench::residentBytes();
    qint64 listed = 0;
    qint64 cleared = 0;
    for (auto _ : state) {
        p.dialogs->images = {file.fileName()};
        p.page->view()->runJavaScript(u"document.getElementById('choose').click()"_s);
        if (!bench::runUntil([&] { return p.listed() == 1; }, 120000, 20)) {
            state.SkipWithError("the page never listed the picture");
            return;
        }
        bench::runUntil([] { return false; }, 2000, 10);
        listed = bench::residentBytes();
        p.page->view()->runJavaScript(u"document.getElementById('clear').click()"_s);
        if (!bench::runUntil([&] { return p.listed() == 0; }, 20000, 20)) {
            state.SkipWithError("the page was not cleared");
            return;
        }
        bench::runUntil([] { return false; }, 2000, 10);
        cleared = bench::residentBytes();
    }
    constexpr double kMb = 1024.0 * 1024.0;
    state.counters["listed_added_mb"] = double(listed - before) / kMb;
    state.counters["cleared_added_mb"] = double(cleared - before) / kMb;
}
BENCHMARK(pickThenClear)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    testsupport::TempEnvironment environment;
    // The test desktop has no GPU: Chromium draws in software there.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
    if (::getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // As the program's main() does: buffers of megabytes are mapped and given back when freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QApplication application(argc, argv);
    TranslationLookup::instance().install(AppTranslations().keys(),
                                          TranslationLookup::chineseLocale());
    if (!server()) {
        fprintf(stderr, "bench_web_engine_payloads: the local server did not start\n");
        return 1;
    }
    return bench::runQuietly(argc, argv);
}
