/*
 * Drives the desktop channels for language detection and picture reading the way a caller does, by
 * channel name, method name and a map of arguments, and checks the exact answers and error codes.
 * Pictures are drawn or encoded in memory, turned into image bytes and sent through the messenger,
 * so the recognisers really run. One messenger and one recognition channel, registered before the
 * first test, serve the tests; the closing test makes a pair of its own because it destroys the
 * channel. The list of recognition languages and the URL launcher are called directly.
 */
#include "channels/macos_language_channel.h"
#include "channels/native_ocr_channel.h"
#include "host_api/method_channel.h"
#include "plugins/desktop_url_launcher.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using namespace Qt::StringLiterals;

namespace {

// Waiting runs a nested event loop until the reply comes, so an asynchronous call reads like a
// plain one in the tests and replies that need the loop still arrive.
MethodResult call(BinaryMessenger &messenger, const QString &channel, const QString &method,
                  const QVariant &arguments)
{
    return QCoro::waitFor(messenger.invoke(channel, method, arguments));
}

// PNG is lossless, so by default the recogniser gets exactly the pixels drawn. The QR test asks
// for JPG to send a lossy picture instead.
QByteArray encode(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Black text on white, one line per entry, in the installed WenQuanYi Micro Hei.
QImage renderText(const QStringList &lines, QSize size = {900, 260})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(u"WenQuanYi Micro Hei"_s);
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The text position is the baseline. Lines sit at 60, 130 and 200, so three fit the default
    // height of 260 and a fourth, at 270, would fall outside; a picture 100 high has room for one.
    int y = 60;
    for (const QString &line : lines) {
        painter.drawText(30, y, line);
        y += 70;
    }
    return image;
}

QImage qrImage(const std::string &payload)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    // The margin leaves four modules of white around the code, which readers need to find it. The
    // encoding is named because the payload holds Chinese characters.
    const ZXing::BitMatrix matrix =
            writer.setMargin(4).setEncoding(ZXing::CharacterSet::UTF8).encode(payload, 300, 300);
    // The size is taken from the matrix rather than from the 300 asked for, so the loops below
    // stay within it whatever the writer returns.
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        // A set bit is a dark module and has to be painted black; the other way round would give
        // an inverted code.
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    return image;
}

// Removes only the plain space, not line breaks or the wide space. The text is taken by value, so
// the caller's string is unchanged.
QString withoutBlanks(QString text)
{
    text.remove(u' ');
    return text;
}

} // namespace

class TestDesktopChannels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the class, not before each test, so the tests share the registrations and the
    // recognition channel.
    void initTestCase()
    {
        macos_language::registerChannel(m_messenger);
        m_ocr = std::make_shared<NativeOcrChannel>();
        NativeOcrChannel::registerChannel(m_messenger, m_ocr);
    }

    void detectsLanguages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // a prefix for short Chinese
        QTest::newRow("en") << u"Hello world, this is a test of the language detector."_s
                            << u"en"_s;
        // The answer only has to begin with the expected code. Here the whole "zh-Hans" is
        // required, while the short rows below ask for "zh" alone, which a "zh-Hant" would meet
        // too: one or two words need not settle the script.
        QTest::newRow("zh") << u"今天天气很好，我们去公园散步吧。"_s << u"zh-Hans"_s;
        QTest::newRow("ja") << u"今日はいい天気ですね。散歩に行きましょう。"_s << u"ja"_s;
        QTest::newRow("ko") << u"오늘 날씨가 좋네요. 산책하러 갑시다."_s << u"ko"_s;
        QTest::newRow("fr") << u"Bonjour tout le monde, comment allez-vous aujourd'hui ?"_s
                            << u"fr"_s;
        QTest::newRow("de") << u"Guten Morgen, wie geht es Ihnen heute?"_s << u"de"_s;
        QTest::newRow("zh one word") << u"学习"_s << u"zh"_s;
        QTest::newRow("zh two words") << u"你好 世界"_s << u"zh"_s;
        QTest::newRow("ja one word") << u"ありがとう"_s << u"ja"_s;
        QTest::newRow("ja two words") << u"東京 タワー"_s << u"ja"_s;
        QTest::newRow("ko one word") << u"사랑"_s << u"ko"_s;
        QTest::newRow("ko two words") << u"안녕 세상"_s << u"ko"_s;
        // Blanks around the text must not change the verdict: this is the one-word Japanese row
        // again with a line break, spaces and a tab.
        QTest::newRow("surrounding blanks") << u"\n  ありがとう \t"_s << u"ja"_s;
    }
    void detectsLanguages()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const MethodResult result =
                call(m_messenger, u"tavolune/macos_language"_s, u"detectLanguage"_s,
                     QVariantMap{{u"text"_s, text}, {u"max"_s, 4}});
        QVERIFY(result.isSuccess());
        const QVariantMap answer = result.value().toMap();
        QVERIFY2(answer.value(u"lang"_s).toString().startsWith(expected),
                 qPrintable(answer.value(u"lang"_s).toString()));
        QCOMPARE(answer.value(u"prob"_s).typeId(), QMetaType::Double);
        QVERIFY(answer.value(u"prob"_s).toDouble() > 0.5);
        const QVariantList topN = answer.value(u"topN"_s).toList();
        // Four candidates were asked for, but three is the most that may come back.
        QVERIFY(!topN.isEmpty() && topN.size() <= 3);
        QCOMPARE(topN.first().toMap().value(u"lang"_s), answer.value(u"lang"_s));
    }

    void hintsWeighTheCandidates()
    {
        // CLD2 splits this text about evenly between French and German.
        const QString text =
                u"Das Wetter ist heute sehr schön und wir gehen im Park spazieren, weil die Sonne "
                u"scheint. Il fait très beau aujourd'hui et nous allons nous promener dans le parc "
                u"parce que le soleil brille."_s;
        // An invalid variant leaves the "hints" key out altogether, whereas an empty map is sent
        // as it is. The two are different requests, and both are used below.
        const auto detect = [&](const QVariant &hints, const QVariant &max = 4) {
            QVariantMap arguments{{u"text"_s, text}, {u"max"_s, max}};
            if (hints.isValid())
                arguments.insert(u"hints"_s, hints);
            return call(m_messenger, u"tavolune/macos_language"_s, u"detectLanguage"_s, arguments)
                    .value()
                    .toMap();
        };
        // With the text split about evenly, the tenfold difference in weight decides, so turning
        // the weights round must turn the answer round. In the second call the weight 1 is an
        // integer, which has to count as a number just as 1.0 does.
        QCOMPARE(detect(QVariantMap{{u"de"_s, 1.0}, {u"fr"_s, 0.1}}).value(u"lang"_s).toString(),
                 u"de"_s);
        QCOMPARE(detect(QVariantMap{{u"de"_s, 0.1}, {u"fr"_s, 1}}).value(u"lang"_s).toString(),
                 u"fr"_s);

        // No hints at all: CLD2's own shares, as sent.
        const QVariantMap plain = detect(QVariantMap{});
        QCOMPARE(plain.value(u"topN"_s).toList().size(), 2);
        double sum = 0;
        for (const QVariant &candidate : plain.value(u"topN"_s).toList())
            sum += candidate.toMap().value(u"prob"_s).toDouble();
        // A range rather than exactly 1, because the two shares need not account for the whole
        // text.
        QVERIFY(sum > 0.9 && sum <= 1.0);

        // A weight that is not a number: the built-in table, which weighs both alike.
        const QVariantMap builtIn = detect(QVariantMap{{u"de"_s, u"1"_s}});
        QCOMPARE(builtIn.value(u"lang"_s), plain.value(u"lang"_s));

        // "max" caps the candidates; above three there are three at most; a fraction means 6.
        QCOMPARE(detect(QVariant(), 1).value(u"topN"_s).toList().size(), 1);
        QCOMPARE(detect(QVariant(), 10).value(u"topN"_s).toList().size(), 2);
        QCOMPARE(detect(QVariant(), 4.5).value(u"topN"_s).toList().size(), 2);
    }

    void englishRuleAndEmptyText()
    {
        const auto detect = [&](const QVariantMap &arguments) {
            return call(m_messenger, u"tavolune/macos_language"_s, u"detectLanguage"_s, arguments)
                    .value()
                    .toMap();
        };
        // English among the candidates above 0.1 wins although it is not restricted to.
        const QString mixed =
                u"This is a long English sentence about the weather and the park today. "
                u"Das Wetter ist heute sehr schön und wir gehen im Park spazieren, weil die Sonne scheint."_s;
        // The restriction applies to the list but not to the verdict: "lang" is English while the
        // list may name German only. So "lang" need not be the first candidate, as it is in
        // detectsLanguages.
        const QVariantMap english =
                detect({{u"text"_s, mixed}, {u"restrictTo"_s, QVariantList{u"de"_s}}});
        QCOMPARE(english.value(u"lang"_s).toString(), u"en"_s);
        for (const QVariant &candidate : english.value(u"topN"_s).toList())
            QCOMPARE(candidate.toMap().value(u"lang"_s).toString(), u"de"_s);

        // Text made of blanks is a valid request with a fixed answer, English at probability 0 and
        // no candidates. The error "missing text" is for a text that is absent or not a string.
        const QVariantMap blank = detect({{u"text"_s, u" \n\t "_s}});
        QCOMPARE(blank.value(u"lang"_s).toString(), u"en"_s);
        QCOMPARE(blank.value(u"prob"_s).toDouble(), 0.0);
        QVERIFY(blank.value(u"topN"_s).toList().isEmpty());
    }

    void argumentErrors_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString language = u"tavolune/macos_language"_s;
        const QString ocr = u"native_ocr"_s;
        QTest::newRow("language: no arguments") << language << u"detectLanguage"_s << QVariant()
                                                << u"bad_args"_s << u"missing text"_s;
        QTest::newRow("language: not a map")
                << language << u"detectLanguage"_s << QVariant(u"text"_s) << u"bad_args"_s
                << u"missing text"_s;
        QTest::newRow("language: no text")
                << language << u"detectLanguage"_s << QVariant(QVariantMap{{u"max"_s, 4}})
                << u"bad_args"_s << u"missing text"_s;
        QTest::newRow("language: text not a string")
                << language << u"detectLanguage"_s << QVariant(QVariantMap{{u"text"_s, 5}})
                << u"bad_args"_s << u"missing text"_s;
        // Both picture methods must refuse bad input alike, so the rows are made for each; the
        // method name in the row's title keeps the titles distinct.
        for (const QString &method : {u"recognizeText"_s, u"decodeQRCode"_s}) {
            QTest::addRow("%s: no arguments", qPrintable(method))
                    << ocr << method << QVariant() << u"INVALID_ARGUMENTS"_s
                    << u"Image bytes not provided"_s;
            // Only a byte array counts as picture data. A string or a list of numbers is treated
            // as if nothing had been sent, not converted.
            QTest::addRow("%s: bytes as a string", qPrintable(method))
                    << ocr << method << QVariant(QVariantMap{{u"imageBytes"_s, u"abc"_s}})
                    << u"INVALID_ARGUMENTS"_s << u"Image bytes not provided"_s;
            QTest::addRow("%s: bytes as a list", qPrintable(method))
                    << ocr << method
                    << QVariant(QVariantMap{{u"imageBytes"_s, QVariantList{1, 2, 3}}})
                    << u"INVALID_ARGUMENTS"_s << u"Image bytes not provided"_s;
            // Here the argument has the right type but does not decode as a picture, which is
            // reported under a code of its own.
            QTest::addRow("%s: not an image", qPrintable(method))
                    << ocr << method
                    << QVariant(QVariantMap{{u"imageBytes"_s, QByteArray("just some text")}})
                    << u"IMAGE_CONVERSION_ERROR"_s << u"Failed to convert image data"_s;
        }
    }
    void argumentErrors()
    {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const MethodResult result = call(m_messenger, channel, method, arguments);
        QVERIFY(result.isError());
        QCOMPARE(result.errorCode(), code);
        QCOMPARE(result.errorMessage(), message);
        QVERIFY(result.errorDetails().isNull());
    }

    void unknownMethodsAreNotImplemented()
    {
        QVERIFY(call(m_messenger, u"tavolune/macos_language"_s, u"detectlanguage"_s,
                     QVariantMap{{u"text"_s, u"x"_s}})
                        .isNotImplemented());
        // Method names are case-sensitive. The empty map would also be an argument error, so this
        // answer shows that the name is looked at before the arguments.
        QVERIFY(call(m_messenger, u"native_ocr"_s, u"recognizetext"_s, QVariantMap{})
                        .isNotImplemented());
    }

    void recognizesText_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("english") << QStringList{u"The quick brown fox"_s,
                                                u"jumps over the lazy dog"_s}
                                 << QStringList{u"The quick brown fox"_s,
                                                u"jumps over the lazy dog"_s};
        QTest::newRow("simplified chinese") << QStringList{u"今天天气很好"_s, u"我们去公园散步"_s}
                                            << QStringList{u"今天天气很好"_s, u"我们去公园散步"_s};
        QTest::newRow("mixed") << QStringList{u"Hello 世界 2024"_s}
                               << QStringList{u"Hello世界2024"_s};
        // No lines leave a plain white picture, the case of a valid image without any text.
        QTest::newRow("blank") << QStringList{} << QStringList{};
    }
    void recognizesText()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        const MethodResult result = call(m_messenger, u"native_ocr"_s, u"recognizeText"_s,
                                         QVariantMap{{u"imageBytes"_s, encode(renderText(lines))}});
        QVERIFY2(result.isSuccess(), qPrintable(result.errorMessage()));
        QCOMPARE(result.value().typeId(), QMetaType::QString);
        const QString text = result.value().toString();
        if (expected.isEmpty()) {
            QCOMPARE(text, QString()); // no text is an empty answer, not an error
            return;
        }
        // The count must match exactly, so a line break at the end of the answer would fail:
        // "a\nb\n" splits into three parts, the last one empty.
        const QStringList got = text.split(u'\n');
        QVERIFY2(got.size() == expected.size(), qPrintable(text));
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Blanks between Chinese characters are the recogniser's business, not the words.
            const bool latinOnly = std::all_of(expected[i].cbegin(), expected[i].cend(),
                                               [](QChar c) { return c.unicode() < 128; });
            // ASCII lines are compared with their spaces, since a lost space there joins two
            // words. A line with any other character, such as the mixed one, is compared with the
            // spaces taken out of both sides.
            if (latinOnly)
                QCOMPARE(got[i], expected[i]);
            else
                QCOMPARE(withoutBlanks(got[i]), withoutBlanks(expected[i]));
        }
    }

    void recognitionCallsQueue()
    {
        // Several calls at once share the one warm engine one after another; each is answered.
        // A small picture: the queue is the point, and each recognition costs seconds in the
        // sanitizer build.
        const QByteArray image = encode(renderText({u"Queued call"_s}, {400, 100}));
        // A QCoro task starts running when it is called, not when it is waited for, so the three
        // requests are all under way before the first wait below.
        std::vector<QCoro::Task<MethodResult>> calls;
        for (int i = 0; i < 3; ++i)
            calls.push_back(m_messenger.invoke(u"native_ocr"_s, u"recognizeText"_s,
                                               QVariantMap{{u"imageBytes"_s, image}}));
        // A task can be moved but not copied, so each is handed over to the wait and must not be
        // used again.
        for (QCoro::Task<MethodResult> &pending : calls)
            QCOMPARE(QCoro::waitFor(std::move(pending)).value().toString(), u"Queued call"_s);
    }

    void closingDropsQueuedRecognitions()
    {
        // A separate messenger and channel, so that closing this one leaves the shared channel
        // working for the other tests.
        BinaryMessenger messenger;
        auto ocr = std::make_shared<NativeOcrChannel>();
        NativeOcrChannel::registerChannel(messenger, ocr);
        const QByteArray image = encode(renderText({u"Last call"_s}, {400, 100}));
        std::vector<QCoro::Task<MethodResult>> calls;
        for (int i = 0; i < 3; ++i)
            calls.push_back(messenger.invoke(u"native_ocr"_s, u"recognizeText"_s,
                                             QVariantMap{{u"imageBytes"_s, image}}));
        ocr.reset(); // the first call is running, the others wait in the queue
        // The recognition already running is allowed to finish and still answers with success,
        // although its channel was let go. The two behind it are not started but still end, with
        // an error, so no caller waits for ever.
        const MethodResult running = QCoro::waitFor(std::move(calls[0]));
        QVERIFY2(running.isSuccess(), qPrintable(running.errorMessage()));
        for (std::size_t i = 1; i < calls.size(); ++i)
            QCOMPARE(QCoro::waitFor(std::move(calls[i])).errorCode(), u"NO_REPLY"_s);
    }

    void decodesQrCodes()
    {
        // 36 characters and 120 more make 156, or 160 bytes in UTF-8 because each of the two
        // Chinese characters takes three.
        const std::string payload =
                "WIFI:S:home;T:WPA;P:secret pass 密码;;" + std::string(120, 'x');
        QImage code = qrImage(payload);
        QImage framed(code.width() + 200, code.height() + 100, QImage::Format_RGB32);
        framed.fill(Qt::white);
        // The painter is a temporary and ends with this statement, so the picture is finished
        // before it is encoded. The offsets are half of the added 200 and 100, which centres the
        // code on the white ground.
        QPainter(&framed).drawImage(100, 50, code);
        const MethodResult result = call(m_messenger, u"native_ocr"_s, u"decodeQRCode"_s,
                                         QVariantMap{{u"imageBytes"_s, encode(framed, "JPG")}});
        QVERIFY2(result.isSuccess(), qPrintable(result.errorMessage()));
        QCOMPARE(result.value().toString(),
                 QString::fromStdString(payload)); // whole, past 100 characters

        // A picture without a code is an error, unlike one without text, which recognizeText
        // answers with an empty string.
        const MethodResult none =
                call(m_messenger, u"native_ocr"_s, u"decodeQRCode"_s,
                     QVariantMap{{u"imageBytes"_s, encode(renderText({u"no code here"_s}))}});
        QCOMPARE(none.errorCode(), u"NO_QR_FOUND"_s);
        QCOMPARE(none.errorMessage(), u"No QR code detected in image"_s);
    }

    void languageListsForTesseract()
    {
        // The codes are joined in the order given, so English first gives "eng+chi_tra". An empty
        // list and a list with only an unknown code both fall back to "chi_sim+eng", so the engine
        // is never left without a language.
        QCOMPARE(NativeOcrChannel::tesseractLanguages({}), u"chi_sim+eng"_s);
        QCOMPARE(NativeOcrChannel::tesseractLanguages({u"en-US"_s, u"zh-Hant"_s}),
                 u"eng+chi_tra"_s);
        QCOMPARE(NativeOcrChannel::tesseractLanguages({u"xx"_s}), u"chi_sim+eng"_s);
    }

    void urlLauncherRefusesProgramsAndLauncherEntries()
    {
        QTemporaryDir dir;
        // Creates an empty file and returns its URL. With no content to go by, only the name and
        // the execute permission can tell these files apart.
        const auto make = [&](const QString &name, bool executable) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            if (executable)
                file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
            return QUrl::fromLocalFile(file.fileName());
        };
        DesktopUrlLauncher launcher;
        QVERIFY(QCoro::waitFor(launcher.canLaunch(make(u"notes.txt"_s, false))));
        QVERIFY(!QCoro::waitFor(launcher.canLaunch(make(u"run.sh"_s, true))));
        // The name alone is enough to refuse this one: a launcher entry can start a program
        // without being executable itself.
        QVERIFY(!QCoro::waitFor(launcher.canLaunch(make(u"app.desktop"_s, false))));
        // Nothing was created under this name, so a local file must exist to be launched. The last
        // check refuses an address that has no scheme.
        QVERIFY(!QCoro::waitFor(
                launcher.canLaunch(QUrl::fromLocalFile(dir.filePath(u"missing.txt"_s)))));
        QVERIFY(!QCoro::waitFor(launcher.canLaunch(QUrl(u"no-scheme"_s))));
    }

private:
    BinaryMessenger m_messenger;
    // Held for the whole class, because a recognition still queued when the channel goes is
    // answered with NO_REPLY, as closingDropsQueuedRecognitions shows.
    std::shared_ptr<NativeOcrChannel> m_ocr;
};
TAVOLUNE_TEST(TestDesktopChannels)

#include "tst_desktop_channels.moc"
