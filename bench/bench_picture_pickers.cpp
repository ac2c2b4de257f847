// A picture picked from disk for the QR page (its recognise and logo pickers, as the route table
// builds the page) and for text recognition (its holder's picker): one of 100 MB until it is
// refused, one of 20 MB until it has been read. For each, the time from the dialog's answer, the
// longest the interface thread went without turning meanwhile (a 5 ms timer's widest gap), and
// the message a refusal shows (the label). Figures for comparison, not pass/fail limits.
#include "bench_event_loop.h"
#include "bench_main.h"
#include "core/host.h"
#include "db/qr_code_db.h"
#include "host_api/file_dialogs.h"
#include "host_api/host_context.h"
#include "host_api/plugin_registry.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "polish_workspace_fixture.h"
#include "providers/image_recognition_provider.h"
#include "providers/qr_code_provider.h"
#include "recognition/recognition_cache_manager.h"
#include "router/my_router.h"
#include "support/fresh_box.h"
#include "support/temp_environment.h"
#include "theme/app_theme.h"
#include "utils/picture_file.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;

// A file of that many megabytes, every byte written (a sparse file would read as nothing).
QString writeFile(const QTemporaryDir &dir, const QString &name, qint64 megabytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QByteArray block(kMegabyte, 'p');
    for (qint64 i = 0; i < megabytes; ++i)
        file.write(block);
    return file.fileName();
}

class AnsweringDialogs final : public FileDialogs
{
public:
    QString file;
    QElapsedTimer *answered = nullptr; // started as the dialog answers

    QCoro::Task<QString> openFile(QString, QString) override
    {
        if (answered)
            answered->start();
        co_return QString(file);
    }
    QCoro::Task<QString> saveFile(QString, QString, QString) override { co_return QString(); }
};

QCoro::Task<std::optional<QString>> decodeInto(QList<QByteArray> *decoded, QByteArray image)
{
    decoded->append(std::move(image));
    co_return std::nullopt;
}

QCoro::Task<Result<std::optional<QString>>> pickPath(QString path)
{
    co_return std::optional<QString>(path);
}

struct Outcome
{
    qint64 ms = -1;
    qint64 stallMs = 0;
    QString toast;
};

// The QR page as the router builds it, on `tab`, shown; its pickers answer `path`, and the
// pictures its recognizer is handed land in `decoded`. No page when the box or route is missing.
struct QrRoutePage
{
    QrRoutePage(const QString &path, int tab)
    {
        dialogs->file = path;
        registry.add<FileDialogs>(dialogs);
        host::setContext(&context);
        if (!openFreshBox())
            return;
        settings.emplace(settingDb(), std::make_shared<ScriptedPermissionFacility>());
        qr.emplace(QrCodeDb::instance(), caches, Clock::system(),
                   [this](QByteArray image) { return decodeInto(&decoded, image); });
        const QList<RoutePage> pages = MyRouter::getPages();
        const auto route = std::find_if(pages.cbegin(), pages.cend(), [](const RoutePage &page) {
            return page.name == u"/qr-code";
        });
        if (route == pages.cend() || !route->build)
            return;
        page.reset(route->build(RouteArgs{}));
        page->resize(1100, 720);
        page->show();
        qr->setCurrentTab(tab);
        bench::runUntil([] { return false; }, 100, 10);
    }
    ~QrRoutePage()
    {
        page.reset();
        host::setContext(nullptr);
    }

    std::shared_ptr<AnsweringDialogs> dialogs = std::make_shared<AnsweringDialogs>();
    PluginRegistry registry;
    HostContext context{nullptr, nullptr, &registry};
    RecordingNotifier notifier;
    std::optional<SettingProvider> settings;
    RecognitionCacheManager caches;
    QList<QByteArray> decoded;
    std::optional<QrCodeProvider> qr;
    std::unique_ptr<QWidget> page;
};

// The QR page's "qrUploadImage" or "qrLogoButton" pressed until the picture is refused or
// reaches the decoder.
Outcome qrPick(const QString &path, const QString &button, int tab)
{
    QrRoutePage p(path, tab);
    Outcome outcome;
    if (!p.page)
        return outcome;
    QElapsedTimer since;
    p.dialogs->answered = &since;
    bench::StallMeter meter;
    p.page->findChild<QPushButton *>(button)->click();
    const bool done = bench::runUntil(
            [&] { return !p.notifier.toasts.isEmpty() || !p.decoded.isEmpty(); }, 60000, 1);
    outcome.ms = done && since.isValid() ? since.elapsed() : -1;
    outcome.stallMs = meter.widestMs();
    outcome.toast = p.notifier.toasts.value(0);
    return outcome;
}

// The recognition holder's picker until the picture is refused or held.
Outcome recognitionPick(const QString &path)
{
    PolishWorkspaceFixture f;
    RecognitionCacheManager caches{f.clock};
    ImageRecognitionProvider holder(f.services, f.engines, f.settings, f.settingDb, f.prompts,
                                    caches, f.clock);
    QElapsedTimer since;
    holder.setImagePicker([path, &since] {
        since.start();
        return pickPath(path);
    });
    RecordingNotifier notifier;
    Outcome outcome;
    bench::StallMeter meter;
    QCoro::Task<> picking = holder.pickImage();
    const bool done = bench::runUntil(
            [&] { return !notifier.toasts.isEmpty() || holder.imageBytes().has_value(); }, 60000,
            1);
    outcome.ms = done && since.isValid() ? since.elapsed() : -1;
    outcome.stallMs = meter.widestMs();
    outcome.toast = notifier.toasts.value(0);
    QCoro::waitFor(std::move(picking));
    return outcome;
}

void report(benchmark::State &state, const Outcome &outcome, bool refusalExpected)
{
    if (outcome.ms < 0)
        state.SkipWithError("the pick never ended");
    else if (refusalExpected == outcome.toast.isEmpty())
        state.SkipWithError(qPrintable(u"unexpected: "_s + outcome.toast));
    state.counters["to_outcome_ms"] = double(outcome.ms);
    state.counters["longest_stall_ms"] = double(outcome.stallMs);
    state.SetLabel(outcome.toast.toStdString());
}

// range(0): megabytes; range(1): 0 the QR recognise picker, 1 the QR logo picker, 2 recognition.
void pickedPicture(benchmark::State &state)
{
    const qint64 megabytes = state.range(0);
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"picked.png"_s, megabytes);
    if (path.isEmpty()) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    Outcome outcome;
    for (auto _ : state) {
        switch (state.range(1)) {
        case 0:
            outcome = qrPick(path, u"qrUploadImage"_s, QrCodeProvider::kRecognizeTab);
            break;
        case 1:
            outcome = qrPick(path, u"qrLogoButton"_s, QrCodeProvider::kGenerateTab);
            break;
        default:
            outcome = recognitionPick(path);
            break;
        }
    }
    report(state, outcome, megabytes > 20);
}
BENCHMARK(pickedPicture)
        ->ArgNames({"MB", "picker"})
        ->Args({100, 0})
        ->Args({100, 1})
        ->Args({100, 2})
        ->Args({20, 0})
        ->Args({20, 2})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

// A photo of noise as a JPEG just under `limit` bytes: a logo as large as the picker takes.
QByteArray photoUnder(qint64 limit)
{
    QRandomGenerator random(7);
    for (int side = 4200; side > 500; side -= 200) {
        QImage image(side, side * 3 / 4, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = random.generate() | 0xFF000000u;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 100);
        if (bytes.size() <= limit)
            return bytes;
    }
    return {};
}

// Typing into the QR page's text with a logo of nearly 20 MB (the picker's largest) taken: for
// each of 40 keys, the time from the key to the preview drawn anew; the mean and the slowest
// (the goal: 20 ms a key), and the longest stall of the interface thread around taking the logo.
void qrTypingWithLogo(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray photo = photoUnder(picture_file::kMaxBytes);
    QFile file(dir.filePath(u"logo.jpg"_s));
    if (photo.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size()) {
        state.SkipWithError("the logo could not be written");
        return;
    }
    file.close();
    QrRoutePage p(file.fileName(), QrCodeProvider::kGenerateTab);
    auto *preview = p.page ? p.page->findChild<QWidget *>(u"qrPreview"_s) : nullptr;
    auto *input = p.page ? p.page->findChild<QWidget *>(u"qrTextInput"_s) : nullptr;
    auto *ratio = p.page ? p.page->findChild<QWidget *>(u"qrLogoRatioSlider"_s) : nullptr;
    if (!preview || !input || !ratio) {
        state.SkipWithError("no QR page");
        return;
    }
    bench::StallMeter pickMeter;
    p.page->findChild<QPushButton *>(u"qrLogoButton"_s)->click();
    const bool taken = bench::runUntil([&] { return ratio->isVisibleTo(p.page.get()); }, 60000, 1);
    const qint64 pickStall = pickMeter.widestMs();

    double meanMs = 0;
    qint64 slowestMs = 0;
    constexpr int kKeys = 40;
    for (auto _ : state) {
        qint64 total = 0;
        input->setFocus();
        for (int key = 0; key < kKeys; ++key) {
            QElapsedTimer since;
            since.start();
            QTest::keyClick(input, char('a' + key % 26));
            QCoreApplication::sendPostedEvents();
            preview->repaint();
            const qint64 ms = since.elapsed();
            total += ms;
            slowestMs = std::max(slowestMs, ms);
        }
        meanMs = double(total) / kKeys;
    }
    if (!taken)
        state.SkipWithError(
                qPrintable(u"the logo was not taken: "_s + p.notifier.toasts.join(u", "_s)));
    state.counters["logo_mb"] = double(photo.size()) / (1024.0 * 1024.0);
    state.counters["key_mean_ms"] = meanMs;
    state.counters["key_slowest_ms"] = double(slowestMs);
    state.counters["logo_pick_longest_stall_ms"] = double(pickStall);
}
BENCHMARK(qrTypingWithLogo)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    testsupport::TempEnvironment environment;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TranslationLookup::instance().install(AppTranslations().keys(),
                                          TranslationLookup::chineseLocale());
    AppTheme theme(application);
    return bench::runQuietly(argc, argv);
}
