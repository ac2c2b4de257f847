/*
 * Calls the native_ocr channel through a BinaryMessenger and checks when the recognition libraries
 * get mapped into the process, and what is answered when the module's path cannot be used. Each
 * test makes its own messenger and channel, but mapped libraries belong to the whole process. The
 * first test therefore needs a process in which no recognition has run yet, and it compares
 * /proc/self/maps before and after its calls.
 */
#include "channels/native_ocr_channel.h"
#include "host_api/method_channel.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// White and empty: it decodes as a picture but holds no code, so a working module answers
// NO_QR_FOUND rather than an image error.
QByteArray blankPng()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QStringList kRecognitionLibraries = {u"libtavolune_recognition"_s, u"libtesseract"_s,
                                           u"liblept"_s, u"libZXing"_s};

// Which of the recognition libraries this process has mapped.
QStringList mappedRecognitionLibraries()
{
    QFile maps(u"/proc/self/maps"_s);
    // This entry equals neither the empty list nor the full one, so both kinds of comparison fail
    // when the maps cannot be read.
    if (!maps.open(QIODevice::ReadOnly))
        return {u"(no /proc/self/maps)"_s};
    const QByteArray text = maps.readAll();
    QStringList found;
    for (const QString &library : kRecognitionLibraries) {
        // The slash ties the match to the start of a file name, as in /usr/lib/libtesseract.so.
        // Each name is added once, in the order of kRecognitionLibraries, so the result can be
        // compared with that list directly.
        if (text.contains(library.toUtf8().prepend('/')))
            found.append(library);
    }
    return found;
}

MethodResult callRecognition(BinaryMessenger &messenger, const QString &method,
                             const QVariant &arguments)
{
    // Runs an event loop until the coroutine has finished, so the tests can read the answer as if
    // the call were synchronous.
    return QCoro::waitFor(messenger.invoke(u"native_ocr"_s, method, arguments));
}

} // namespace

class TestHostRecognitionModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recognitionLibrariesLoadOnTheFirstCall()
    {
        BinaryMessenger messenger;
        auto ocr = std::make_shared<NativeOcrChannel>();
        NativeOcrChannel::registerChannel(messenger, ocr);
        QCOMPARE(mappedRecognitionLibraries(), QStringList());

        // A call that fails before recognition does not open the module either.
        QCOMPARE(callRecognition(messenger, u"decodeQRCode"_s, QVariantMap{}).errorCode(),
                 u"INVALID_ARGUMENTS"_s);
        QCOMPARE(mappedRecognitionLibraries(), QStringList());

        // With a picture that decodes, one QR call is expected to map all four libraries, those
        // for text included.
        const MethodResult result = callRecognition(messenger, u"decodeQRCode"_s,
                                                    QVariantMap{{u"imageBytes"_s, blankPng()}});
        QCOMPARE(result.errorCode(), u"NO_QR_FOUND"_s);
        QCOMPARE(result.errorMessage(), u"No QR code detected in image"_s);
        QCOMPARE(mappedRecognitionLibraries(), kRecognitionLibraries);
    }

    void unavailableModuleAnswersTheProcessingError_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("code");
        const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms/"_s;
        const struct
        {
            const char *name;
            QString path;
        } modules[] = {
                {"missing file", u"/nonexistent/libtavolune_recognition.so"_s},
                {"not a library", m_dir.filePath(u"libtavolune_recognition.so"_s)},
                {"another Qt plugin", platforms + u"libqoffscreen.so"_s},
        };
        // The file lies in m_dir, a member, so it is still there when the rows run. Its text is
        // flushed when the QFile closes at the end of this function, before the first row.
        QFile notALibrary(modules[1].path);
        QVERIFY(notALibrary.open(QIODevice::WriteOnly));
        notALibrary.write("not an ELF file");
        for (const auto &module : modules) {
            QTest::addRow("%s: text", module.name)
                    << module.path << u"recognizeText"_s << u"OCR_PROCESSING_ERROR"_s;
            QTest::addRow("%s: QR code", module.name)
                    << module.path << u"decodeQRCode"_s << u"QR_PROCESSING_ERROR"_s;
        }
    }
    void unavailableModuleAnswersTheProcessingError()
    {
        QFETCH(QString, module);
        QFETCH(QString, method);
        QFETCH(QString, code);
        BinaryMessenger messenger;
        auto ocr = std::make_shared<NativeOcrChannel>(module);
        NativeOcrChannel::registerChannel(messenger, ocr);
        // Every call is answered, the second one too: a failed load leaves nothing behind.
        for (int i = 0; i < 2; ++i) {
            const MethodResult result =
                    callRecognition(messenger, method, QVariantMap{{u"imageBytes"_s, blankPng()}});
            QVERIFY(result.isError());
            QCOMPARE(result.errorCode(), code);
            // Only the start is compared, as the three modules fail for different reasons.
            QVERIFY2(result.errorMessage().startsWith(u"Recognition module not available: "_s),
                     qPrintable(result.errorMessage()));
            QVERIFY(result.errorDetails().isNull());
        }
        // A picture that does not decode is said as such, before the module is needed.
        QCOMPARE(callRecognition(messenger, method,
                                 QVariantMap{{u"imageBytes"_s, QByteArray("text")}})
                         .errorCode(),
                 u"IMAGE_CONVERSION_ERROR"_s);
    }

private:
    QTemporaryDir m_dir;
};
TAVOLUNE_TEST(TestHostRecognitionModule)

#include "tst_host_recognition_module.moc"
