/*
 * Times three kinds of text work: recognition of text in a drawn screenshot, language detection on
 * short texts, and four classifiers on one long text. Each benchmark builds its input before its
 * timed loop, so only the calls themselves are measured. Recognition goes through a messenger and
 * its registered channel, with the wait for the result included, while the detector and the
 * classifiers are called directly. The application object is created before the benchmarks run,
 * because drawing text with a font needs it.
 */
#include "channels/macos_language_channel.h"
#include "channels/native_ocr_channel.h"
#include "desktop/helper.h"
#include "host_api/method_channel.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <qcorotask.h>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Draws 20 lines, Chinese on even rows and English on odd ones, and returns them as PNG bytes.
// Baselines run from 80 to 80 + 19 * 48 = 992, so the last line still fits the height of 1080.
QByteArray screenshotWithText()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(0xF5, 0xF5, 0xF5));
    QPainter painter(&image);
    QFont font(u"WenQuanYi Micro Hei"_s);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int row = 0; row < 20; ++row) {
        painter.drawText(
                80, 80 + row * 48,
                row % 2 ? u"The settings window lists every engine with its switch and model."_s
                        : u"设置窗口列出了每个引擎及其开关和模型，点击即可切换。"_s);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_RecognizeScreenshot(benchmark::State &state)
{
    BinaryMessenger messenger;
    auto ocr = std::make_shared<NativeOcrChannel>();
    NativeOcrChannel::registerChannel(messenger, ocr);
    const QVariantMap arguments{{u"imageBytes"_s, screenshotWithText()}};
    // The first call loads the engine; the benchmark measures the warm engine.
    const MethodResult warm =
            QCoro::waitFor(messenger.invoke(u"native_ocr"_s, u"recognizeText"_s, arguments));
    if (!warm.isSuccess()) {
        state.SkipWithError("text recognition is not available");
        return;
    }
    for (auto _ : state) {
        const MethodResult result =
                QCoro::waitFor(messenger.invoke(u"native_ocr"_s, u"recognizeText"_s, arguments));
        if (!result.isSuccess()) {
            // Marking the run as failed does not leave the loop by itself, hence the break.
            state.SkipWithError("text recognition failed");
            break;
        }
        benchmark::DoNotOptimize(result.value());
    }
}
// The work happens on the recognition thread: wall time is what counts.
BENCHMARK(BM_RecognizeScreenshot)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DetectLanguage(benchmark::State &state)
{
    const QStringList texts = {u"Hello world, this is a test of the language detector."_s,
                               u"今天天气很好，我们去公园散步吧。"_s, u"ありがとう"_s,
                               u"Guten Morgen, wie geht es Ihnen heute?"_s};
    const QHash<QString, double> hints = macos_language::builtInHints();
    // Counts on across iterations, so the four texts take turns and the reported time is an
    // average over them.
    qsizetype i = 0;
    for (auto _ : state) {
        const macos_language::Detection detection =
                macos_language::detect(texts.at(i++ % texts.size()), hints, 4);
        benchmark::DoNotOptimize(detection.dominant);
    }
}
BENCHMARK(BM_DetectLanguage)->Unit(benchmark::kMicrosecond);

QString hundredKilobytesOfText()
{
    const QString code = u"function add(a, b) {\n    return a + b;\n}\n"_s;
    const QString prose =
            u"这是一段普通的文字，用来测量分类器在长文本上的速度。Plain words follow here.\n"_s;
    // Mostly code, so that the classifier runs every pattern instead of stopping at the gate.
    QString text;
    // The size counts UTF-16 units of two bytes, so the text grows until it holds at least 51,200
    // units, which is 100 KB in memory; the last round may overshoot.
    while (text.size() * 2 < 100 * 1024)
        text += code + code + code + prose;
    return text;
}

// One figure a classifier, so that a slower one shows on its own.
void BM_Classifier(benchmark::State &state, bool (*classify)(const QString &))
{
    const QString text = hundredKilobytesOfText();
    for (auto _ : state)
        benchmark::DoNotOptimize(classify(text));
}
BENCHMARK_CAPTURE(BM_Classifier, isCode, &Helper::isCode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Classifier, isUrl, &Helper::isUrl)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Classifier, isEncodedUrl, &Helper::isEncodedUrl)
        ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Classifier, isNumber, &Helper::isNumber)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application is constructed, which is when Qt picks its platform
    // plugin; no display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
