#include "pages/qr_code/qr_renderer.h"
#include "pages/qr_code/qr_style.h"
#include "support/test_registry.h"
#include "widgets/qt_speech.h"
#include "widgets/speech_engine.h"
#include "widgets/speech_module.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Whether this process has a library of that file name (without its version suffix) mapped.
bool mapped(const QString &library)
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(u"/"_s.append(library).toUtf8());
}

} // namespace

// Speech and the QR encoder are modules beside the program, opened on their first use so that
// start-up loads neither Qt TextToSpeech nor ZXing.
class TestUiStartModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void speechModuleMakesEngines()
    {
        QString error;
        SpeechEngineFactory *factory = loadSpeechModule(error);
        QVERIFY2(factory, qPrintable(error));
        QVERIFY(mapped(u"libtavolune_speech.so"_s));
        QVERIFY(mapped(u"libQt6TextToSpeech.so"_s));
        // Opened once: a second call hands out the same factory.
        QCOMPARE(loadSpeechModule(error), factory);
    }

    void speechWithoutAnEngineStaysQuiet()
    {
        QtSpeech speech;
        speech.setLanguage(u"zh-CN"_s);
        speech.stop();
        QVERIFY(!speech.isEngineCreated());
    }

    void qrEncoderModuleEncodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ecl");
        QTest::addColumn<int>("size");
        // Version 1 (21 modules) holds 17 bytes at L, version 2 (25) 32; version 2 holds 14 at H.
        QTest::newRow("short at L") << u"hello"_s << QrStyle::kLevelL << 21;
        QTest::newRow("40 bytes at L") << QString(40, u'x') << QrStyle::kLevelL << 29;
        QTest::newRow("UTF-8 at H") << u"你好，世界"_s << QrStyle::kLevelH << 29; // 15 bytes
    }
    void qrEncoderModuleEncodes()
    {
        QFETCH(QString, text);
        QFETCH(int, ecl);
        QFETCH(int, size);
        const std::optional<QrMatrix> matrix = qrrender::encode(text, ecl);
        QVERIFY(matrix);
        QCOMPARE(matrix->size, size);
        QCOMPARE(matrix->cells.size(), qsizetype(size) * size);
        // The finder pattern's corner is dark, its inner ring light.
        QVERIFY(matrix->dark(0, 0));
        QVERIFY(!matrix->dark(1, 1));
        QVERIFY(mapped(u"libtavolune_qr_encoder.so"_s));
    }
};

TAVOLUNE_TEST(TestUiStartModules)
#include "tst_ui_start_modules.moc"
