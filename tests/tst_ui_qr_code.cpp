/*
 * Drives the QR code page with real widgets and checks it from both ends: what the provider, the
 * store and the hooks record, and what an independent reader decodes from the exported PNG. A
 * fixture supplies the scripted decoder and hooks, so a test sets an answer, picture or path,
 * clicks a widget found by object name, and then compares the outcome. Most tests build the page
 * directly; those about navigation put it in a route stack beside a covering page. Stored styles
 * have to be written before the page is opened, and work that ends later is awaited with the QTRY
 * macros. Each data row starts with a fresh store, clock setting and window.
 */
#include "core/detach.h"
#include "db/qr_code_db.h"
#include "db/setting_db.h"
#include "features/feature_callbacks.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/qr_code/qr_code_page.h"
#include "pages/qr_code/qr_code_view.h"
#include "pages/qr_code/qr_history_row.h"
#include "pages/qr_code/qr_history_sheet.h"
#include "pages/qr_code/qr_renderer.h"
#include "pages/qr_code/qr_style.h"
#include "pages/qr_code/qr_style_sheet.h"
#include "providers/qr_code_provider.h"
#include "recognition/recognition_cache_manager.h"
#include "router/route_stack.h"
#include "support/fresh_box.h"
#include "support/held_work_pool.h"
#include "support/manual_clock.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "support/widget_queries.h"
#include "theme/app_theme.h"
#include "widgets/custom_button.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

using namespace Qt::StringLiterals;

namespace {

// What ZXing's reader finds in an encoded image: the payload and its level, or none.
std::optional<std::pair<QString, QString>> readBack(const QByteArray &png)
{
    // Grey with eight bits a pixel is the layout that the Lum view below expects. Bytes that are
    // no image give a null QImage, which stays null through the conversion and ends in nullopt.
    const QImage grey = QImage::fromData(png).convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return std::nullopt;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view only points into grey, so grey must live until ReadBarcode returns. The stride is
    // passed because QImage pads its rows to four bytes: an image 481 px wide has rows of 484
    // bytes, and without the stride each row would be read shifted.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return std::pair{QString::fromStdString(result.text()),
                     QString::fromStdString(result.ecLevel())};
}

// A colourful logo with detail, as users upload them.
QByteArray logoPng()
{
    // The circle covers 20 to 100 of the 120 px, so the corners stay plain red. exportReadsBack
    // relies on that when it looks for red just inside the corner of the drawn logo.
    QImage logo(120, 120, QImage::Format_ARGB32);
    logo.fill(QColor(0xE53935));
    QPainter painter(&logo);
    painter.setBrush(QColor(0xFFFFFF));
    painter.drawEllipse(QRect(20, 20, 80, 80));
    painter.setBrush(QColor(0x1E88E5));
    painter.drawRect(QRect(45, 45, 30, 30));
    // The painter has to let go of the image before save() reads it.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return png;
}

// The page over a holder with a scripted decoder, a fresh store and recording hooks.
struct QrPageFixture
{
    // The decoder lambda holds this, and the members it uses are initialised after qr. It may
    // therefore run only once the fixture is complete, and the fixture must stay at its address
    // while the provider lives.
    explicit QrPageFixture(ManualClock &clock)
        : qr(QrCodeDb::instance(), caches, clock,
             [this](QByteArray image) { return decode(std::move(image)); })
    {}

    // Ignores the bytes and returns the scripted answer, so tests can pass "png" in place of a
    // picture. An answer of nullopt plays a picture without a code, and the counter shows whether
    // decoding was reached at all.
    QCoro::Task<std::optional<QString>> decode(QByteArray)
    {
        ++decodes;
        co_return std::optional<QString>(answer);
    }

    // Copies: g++ 12 moves a member named in co_return.
    QCoro::Task<QByteArray> pickedImage() { co_return QByteArray(picked); }
    QCoro::Task<QByteArray> pickedLogo() { co_return QByteArray(logo); }
    QCoro::Task<std::optional<QByteArray>> capture()
    {
        // An empty optional plays a capture that the user cancelled, which is different from
        // captured bytes in which no code is found.
        co_return std::optional<QByteArray>(captured);
    }
    QCoro::Task<QString> chosenPath(QString name)
    {
        // Keeps the file name the page proposes, so a test can check it, and answers with the path
        // set beforehand. An empty savePath plays a cancelled dialog.
        proposed = name;
        co_return QString(savePath);
    }

    // Hooks read the fixture's members when they are called, not when they are built, so a test
    // may change picked, logo or savePath while the page is open. They capture this and are valid
    // only as long as the fixture.
    QrCodePageHooks hooks()
    {
        QrCodePageHooks h;
        h.close = [this] {
            ++closes;
        };
        h.pickImage = [this] {
            return pickedImage();
        };
        h.pickLogo = [this] {
            return pickedLogo();
        };
        h.captureScreen = [this] {
            return capture();
        };
        h.savePath = [this](QString name) {
            return chosenPath(std::move(name));
        };
        h.copyToClipboard = [this](const QString &text) {
            copied.append(text);
        };
        h.toast = [this](const QString &text) {
            toasts.append(text);
        };
        return h;
    }

    // The page has two owners, the returned pointer and its parent window, so it must be destroyed
    // first. The tests hold it in a local, which ends before cleanup() resets the window. The
    // window is shown after the page is built, so the page becomes visible together with it.
    std::unique_ptr<QrCodePage> open(QWidget &window)
    {
        auto page = std::make_unique<QrCodePage>(qr, SettingDb::instance(), hooks(), &window);
        page->resize(window.size());
        window.show();
        return page;
    }

    // Must stay above qr: members are initialised in the order of declaration, and the provider is
    // given this object in its constructor.
    RecognitionCacheManager caches;
    QrCodeProvider qr;
    std::optional<QString> answer;
    int decodes = 0;
    int closes = 0;
    QByteArray picked;
    QByteArray logo;
    std::optional<QByteArray> captured;
    QString savePath;
    QString proposed;
    QStringList copied;
    QStringList toasts;
};

// The route stack of a window: "/qr-code" shows the fixture's page, "/cover" a page of one button
// (as the settings window or the chooser cover the QR page).
struct QrRoutes
{
    // The stacked widget belongs to the window, while the route stack belongs to this object. The
    // routes are created last because they need the host.
    QrRoutes(QrPageFixture &f, QWidget &window)
        : host(new QStackedWidget(&window))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(host);
        // Each visit to the route builds a new page over the same provider, so text and history
        // held by the provider carry over from one page to the next. The fixture is captured by
        // reference and has to outlive the routes.
        const auto qrCode = [&f](const RouteArgs &args) -> QWidget * {
            return new QrCodePage(f.qr, SettingDb::instance(), f.hooks(), args.parent);
        };
        // Captures this for the click count, so the object must not be moved once the routes
        // exist.
        const auto cover = [this](const RouteArgs &args) -> QWidget * {
            auto *button = new QPushButton(u"cover"_s, args.parent);
            QObject::connect(button, &QPushButton::clicked, button, [this] { ++coverClicks; });
            return button;
        };
        routes = std::make_unique<RouteStack>(
                QList<RoutePage>{{u"/qr-code"_s, false, qrCode}, {u"/cover"_s, false, cover}},
                host);
    }
    // Null while the cover is on top. Fetch the page again after a route change, since replace()
    // destroys the one shown before.
    QrCodePage *page() const { return qobject_cast<QrCodePage *>(host->currentWidget()); }

    QStackedWidget *host;
    std::unique_ptr<RouteStack> routes;
    int coverClicks = 0;
};

// Wraps the text as a selection of a single text item, the form in which FeatureCallbacks takes
// what the user selected.
ClipboardItems qrTextItems(const QString &text)
{
    auto item = std::make_shared<ClipboardContentType>();
    item->contentType = ContentType::text;
    item->text = text;
    return {item};
}

} // namespace

class TestUiQrCode : public QObject
{
    Q_OBJECT

    static constexpr QSize kWindowSize{1100, 720};

private Q_SLOTS:
    // The translations and the theme are shared by the whole run, while the language is set again
    // before each row, because screenshots() changes it.
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // The theme was built on the application object, so it is released here, while that object
    // still exists.
    void cleanupTestCase() { m_theme.reset(); }
    // Runs before each data row and not just once for each test function, so a style or history
    // entry stored by one row cannot reach the next.
    void init()
    {
        QVERIFY(openFreshBox());
        m_clock.set(QDateTime(QDate(2026, 3, 10), QTime(9, 5)));
        testsupport::setLocale(u"zh_CN"_s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(kWindowSize);
    }
    void cleanup() { m_window.reset(); }

    void hexColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QRgb>>("colour");
        QTest::newRow("six") << u"1e88e5"_s << std::optional<QRgb>(0xFF1E88E5);
        QTest::newRow("six, #, upper") << u"#1E88E5"_s << std::optional<QRgb>(0xFF1E88E5);
        QTest::newRow("spaces") << u"  #1e88E5 "_s << std::optional<QRgb>(0xFF1E88E5);
        // Eight digits are read as alpha, red, green, blue: 80 is the alpha and 1E88E5 the colour.
        // With six digits the alpha is FF.
        QTest::newRow("eight: alpha first") << u"#801E88E5"_s << std::optional<QRgb>(0x801E88E5);
        QTest::newRow("five") << u"#12345"_s << std::optional<QRgb>();
        QTest::newRow("seven") << u"1234567"_s << std::optional<QRgb>();
        // Only one leading # may be dropped. Dropping both would leave six valid digits and accept
        // the text.
        QTest::newRow("two #") << u"##123456"_s << std::optional<QRgb>();
        QTest::newRow("not hex") << u"#12345G"_s << std::optional<QRgb>();
        // This is six characters long, so a length check lets it through; a general number parser
        // could also take the sign, hence the row.
        QTest::newRow("sign") << u"+12345"_s << std::optional<QRgb>();
        QTest::newRow("empty") << QString() << std::optional<QRgb>();
    }
    void hexColours()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QRgb>, colour);
        const std::optional<QColor> parsed = qrcolor::parseHex(text);
        // Compared first, because parsed may be dereferenced below only when it holds a colour.
        QCOMPARE(parsed.has_value(), colour.has_value());
        if (colour) {
            QCOMPARE(parsed->rgba(), *colour);
            // Alpha never shows in the six digits written back.
            QCOMPARE(qrcolor::toHex(*parsed), u"#"_s + text.trimmed().right(6).toUpper());
        }
    }

    // The rows fix the upper limits of the ratio at 0.18 for L, 0.20 for M, 0.25 for Q and 0.28
    // for H, with 0.12 as the lower limit at H. A stronger level can restore more covered modules,
    // so it allows a larger logo.
    void logoRatioClamps_data()
    {
        QTest::addColumn<int>("ecl");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("clamped");
        QTest::addColumn<int>("forLogo");
        // At L a ratio of 0.25 is cut to 0.18. The last column is a separate question: the level
        // to use once a logo is added, which lifts L and M to Q and leaves Q and H alone.
        QTest::newRow("L high") << QrStyle::kLevelL << 0.25 << 0.18 << QrStyle::kLevelQ;
        QTest::newRow("M high") << QrStyle::kLevelM << 0.28 << 0.20 << QrStyle::kLevelQ;
        QTest::newRow("Q high") << QrStyle::kLevelQ << 0.28 << 0.25 << QrStyle::kLevelQ;
        QTest::newRow("H keeps") << QrStyle::kLevelH << 0.28 << 0.28 << QrStyle::kLevelH;
        QTest::newRow("H too high") << QrStyle::kLevelH << 0.5 << 0.28 << QrStyle::kLevelH;
        QTest::newRow("too low") << QrStyle::kLevelH << 0.05 << 0.12 << QrStyle::kLevelH;
    }
    void logoRatioClamps()
    {
        QFETCH(int, ecl);
        QFETCH(double, ratio);
        QFETCH(double, clamped);
        QFETCH(int, forLogo);
        QCOMPARE(QrStyle::clampLogoRatio(ratio, ecl), clamped);
        QCOMPARE(QrStyle::levelForLogo(ecl), forLogo);
    }

    // Records hold colours as decimal ARGB numbers: 4280191205 is 0xFF1E88E5. The level numbers do
    // not rise with strength: 1 is L, 0 is M, 3 is Q and 2 is H, so they must not be compared to
    // find the stronger level.
    void storedStyleLoads_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("ecl");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRgb>("fg");
        QTest::newRow("Q clamps")
                << uR"({"fg":4280191205,"bg":4294967295,"ecl":3,"logoRatio":0.28})"_s << 3 << 0.25
                << QRgb(0xFF1E88E5);
        QTest::newRow("H keeps")
                << uR"({"fg":4278190080,"bg":4294967295,"ecl":2,"logoRatio":0.28})"_s << 2 << 0.28
                << QRgb(0xFF000000);
        QTest::newRow("L clamps")
                << uR"({"fg":4278190080,"bg":4294967295,"ecl":1,"logoRatio":0.28})"_s << 1 << 0.18
                << QRgb(0xFF000000);
        // A malformed field ends the load; the colours before it stay.
        QTest::newRow("bad level") << uR"({"fg":4280191205,"bg":4294967295,"ecl":"H"})"_s << 0
                                   << 0.22 << QRgb(0xFF1E88E5);
        // Without a record the defaults stand: level 0, which is M, and ratio 0.22. The clamp is
        // not applied to that default, as it would give 0.20 for M.
        QTest::newRow("no record") << QString() << 0 << 0.22 << QRgb(0xFF000000);
    }
    void storedStyleLoads()
    {
        QFETCH(QString, record);
        QFETCH(int, ecl);
        QFETCH(double, ratio);
        QFETCH(QRgb, fg);
        // The record goes in before the page is built, because the style is compared straight
        // after open() without waiting.
        if (!record.isEmpty())
            QVERIFY(QCoro::waitFor(
                    SettingDb::instance().put(u"qr-code-style"_s, json::str(record))));
        QrPageFixture f(m_clock);
        auto page = f.open(*m_window);
        QCOMPARE(page->style().ecl, ecl);
        QCOMPARE(page->style().logoRatio, ratio);
        QCOMPARE(page->style().fg.rgba(), fg);
        // No record here has a size, so this is the default that must survive a partial record.
        QCOMPARE(page->style().size, 400);
    }

    // Rows with a logo use only Q and H, the levels that levelForLogo() leaves unchanged, so the
    // level asked for is also the one a user would get with a logo.
    void exportReadsBack_data()
    {
        QTest::addColumn<int>("ecl");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("withLogo");
        QTest::addColumn<bool>("circles");
        QTest::newRow("L") << QrStyle::kLevelL << u"L"_s << false << false;
        QTest::newRow("M") << QrStyle::kLevelM << u"M"_s << false << false;
        QTest::newRow("Q") << QrStyle::kLevelQ << u"Q"_s << false << false;
        QTest::newRow("H") << QrStyle::kLevelH << u"H"_s << false << false;
        QTest::newRow("M circles") << QrStyle::kLevelM << u"M"_s << false << true;
        QTest::newRow("Q logo") << QrStyle::kLevelQ << u"Q"_s << true << false;
        QTest::newRow("H logo") << QrStyle::kLevelH << u"H"_s << true << false;
        QTest::newRow("H logo circles") << QrStyle::kLevelH << u"H"_s << true << true;
    }
    void exportReadsBack()
    {
        QFETCH(int, ecl);
        QFETCH(QString, level);
        QFETCH(bool, withLogo);
        QFETCH(bool, circles);
        QrStyle style;
        style.ecl = ecl;
        style.fg = QColor(0xFF0D47A1);
        style.bg = QColor(0xFFFFF8E1);
        if (circles) {
            style.eyeShape = QrStyle::Shape::circle;
            style.moduleShape = QrStyle::Shape::circle;
        }
        // The characters outside ASCII check that the payload is written as UTF-8 and comes back
        // unchanged, not just that some code can be found.
        const QString text = u"https://example.org/二维码?id=42&lang=zh"_s;
        // A null image stands for no logo.
        const Result<QByteArray> png = qrrender::exportPng(
                text, style, withLogo ? qrrender::decodeLogo(logoPng()) : QImage());
        QVERIFY(png);
        const QImage image = QImage::fromData(*png);
        // The picture is 80 px wider and higher than the default style size of 400, and the pixel
        // at (20, 20) near its corner must show the background colour rather than a module.
        QCOMPARE(image.size(), QSize(480, 480));
        QCOMPARE(image.pixelColor(20, 20), style.bg);
        // Half of 88 is 44, so the square begins at 240 - 44 = 196. The pixel at 197 is one inside
        // its edge and must show the red corner of logoPng().
        if (withLogo) // the logo's fixed 88 px square sits in the middle whatever the ratio
            QCOMPARE(image.pixelColor(240 - 43, 240 - 43).rgb(), QColor(0xE53935).rgb());
        // Reading the code is the real check on logo and circles: both take away from the modules,
        // and the result must still decode.
        const auto decoded = readBack(*png);
        QVERIFY(decoded);
        QCOMPARE(decoded->first, text);
        // The level must be the one requested. An encoder that raises it by itself when there is
        // room would still yield the right text, but fails here.
        QCOMPARE(decoded->second, level);
    }

    void capacityOverflowShowsThePlaceholder()
    {
        // Lower case matters: it forces byte mode, where one letter costs one byte. Upper case
        // letters fit the denser alphanumeric mode, and the byte limits would not apply.
        const QString tooLong(2000, u'x'); // over the 1273 bytes of level H, within L's 2953
        QVERIFY(!qrrender::encode(tooLong, QrStyle::kLevelH));
        QVERIFY(qrrender::encode(tooLong, QrStyle::kLevelL));

        QrPageFixture f(m_clock);
        // Level 2 is H, so the 2000 characters that L can hold are too many for this page.
        QVERIFY(QCoro::waitFor(SettingDb::instance().put(
                u"qr-code-style"_s, json::str(uR"({"fg":4278190080,"bg":4294967295,"ecl":2})"_s))));
        auto page = f.open(*m_window);
        auto *preview = testsupport::child<QrCodeView>(*page, u"qrPreview"_s);
        QVERIFY(preview->showsPlaceholder()); // empty text
        // The text is set on the provider rather than typed, and the preview is checked without
        // waiting: it must follow the provider's change at once.
        f.qr.setGeneratorText(u"short"_s);
        QVERIFY(!preview->showsPlaceholder());
        f.qr.setGeneratorText(tooLong);
        QVERIFY(preview->showsPlaceholder());
        QVERIFY(!page->grab().isNull()); // painting it does not end the process

        // The history thumbnail keeps the encoder's default level (L): a text over level M's
        // 2331 bytes still shows a code there; a text beyond every level shows the placeholder.
        const auto thumbnailOf = [&page](const QString &text) -> QrCodeView * {
            // Finds the row by its text, so the order of the list does not matter. It returns null
            // until the row exists, which is why the callers below retry before they use the
            // result.
            for (QrHistoryRow *row : page->findChildren<QrHistoryRow *>()) {
                if (row->item().text == text)
                    return row->findChild<QrCodeView *>(u"qrThumbnail"_s);
            }
            return nullptr;
        };
        const QString overM(2500, u'y');
        QCoro::waitFor(f.qr.addGenerate(overM));
        QTRY_VERIFY(thumbnailOf(overM));
        QVERIFY(!thumbnailOf(overM)->showsPlaceholder());
        const QString beyond(8000, u'x');
        QCoro::waitFor(f.qr.addGenerate(beyond));
        QTRY_VERIFY(thumbnailOf(beyond));
        QVERIFY(thumbnailOf(beyond)->showsPlaceholder());

        // The export fails with the console line and writes nothing.
        f.savePath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                + u"/overflow.png"_s;
        // The spy is set up before the click, since a failed export must report within the click
        // itself: the count is read below with no wait.
        QSignalSpy finished(page.get(), &QrCodePage::exportFinished);
        // Besides silencing the line, this makes the test fail if the message does not come.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^下载二维码失败: "_s));
        testsupport::child<QPushButton>(*page, u"qrDownloadButton"_s)->click();
        QCOMPARE(finished.count(), 1);
        // An empty path in the signal means that no file was saved.
        QCOMPARE(finished.at(0).at(0).toString(), QString());
        QVERIFY(!QFile::exists(f.savePath));
        QVERIFY(f.toasts.isEmpty());
    }

    // Follows a save from the typed text to the file on disk, then repeats it with the dialog
    // cancelled.
    void exportSavesThroughTheDialog()
    {
        QrPageFixture f(m_clock);
        auto page = f.open(*m_window);
        // The test run's own data folder: fresh for every run.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(folder));
        f.savePath = folder + u"/code.png"_s;
        // A file left at this path could otherwise pass for the result of this export.
        QFile::remove(f.savePath);
        auto *download = testsupport::child<QPushButton>(*page, u"qrDownloadButton"_s);
        // With no text there is nothing to export, so the button stays disabled until the input
        // has some.
        QVERIFY(!download->isEnabled());
        testsupport::child<QPlainTextEdit>(*page, u"qrTextInput"_s)->setPlainText(u"hello"_s);
        QVERIFY(download->isEnabled());
        QSignalSpy finished(page.get(), &QrCodePage::exportFinished);
        download->click();
        QTRY_COMPARE(finished.count(), 1);
        // The number is checked by form only, not against the clock.
        QVERIFY(QRegularExpression(u"^qrcode_\\d{13}\\.png$"_s).match(f.proposed).hasMatch());
        QFile file(f.savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The page has no logo and the default style here, so this reads back the plain path from
        // input to file.
        QCOMPARE(readBack(file.readAll())->first, u"hello"_s);
        QCOMPARE(f.toasts, QStringList{u"保存成功"_s});

        f.savePath.clear(); // cancelled: nothing written, nothing shown
        download->click();
        // The signal also comes after a cancelled dialog, which gives the test something to wait
        // for. The toast count staying at one shows that the earlier message was not repeated.
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(f.toasts.size(), 1);
    }

    // One button has two roles: it records the text and locks the input, and the next click clears
    // everything for a new code. The label tells which role is due.
    void generatorFlow()
    {
        QrPageFixture f(m_clock);
        auto page = f.open(*m_window);
        auto *input = testsupport::child<QPlainTextEdit>(*page, u"qrTextInput"_s);
        auto *generate = testsupport::child<CustomButton>(*page, u"qrGenerateButton"_s);
        QCOMPARE(generate->label(), u"立即生成"_s);

        // Only spaces count as no text: the click neither locks the input nor adds to the history.
        input->setPlainText(u"   "_s);
        generate->click();
        QVERIFY(page->isEditing());
        QVERIFY(f.qr.history().isEmpty());

        input->setPlainText(u"  hello  "_s);
        QCOMPARE(f.qr.generatorText(), u"  hello  "_s); // the preview follows the typing
        QVERIFY(!testsupport::child<QrCodeView>(*page, u"qrPreview"_s)->showsPlaceholder());
        generate->click();
        QCOMPARE(f.qr.history().size(), 1);
        // The history entry is trimmed, while the generator text keeps the spaces as typed. Code
        // that looks up an entry by the generator text has to allow for this difference.
        QCOMPARE(f.qr.history().at(0).text, u"hello"_s);
        QVERIFY(input->isReadOnly());
        QCOMPARE(generate->label(), u"再建一个"_s);
        // Generating must not write to the recognizer's result, which lives in the same provider.
        QCOMPARE(f.qr.scanResult(), std::optional<QString>());

        generate->click();
        QVERIFY(!input->isReadOnly());
        QVERIFY(input->toPlainText().isEmpty());
        QVERIFY(f.qr.generatorText().isEmpty());
        QVERIFY(testsupport::child<QrCodeView>(*page, u"qrPreview"_s)->showsPlaceholder());
    }

    // The QR feature action on a selection: the page it opens shows the selected text in its
    // input, exactly (CR, CRLF and no-break spaces kept), and Generate records that text.
    void featureActionHandsItsTextToThePage()
    {
        // The provider outlives the first page and still holds "old" when the second one is built,
        // so the handed text has to replace it both there and in the new input.
        QrPageFixture f(m_clock);
        QrRoutes r(f, *m_window);
        QVERIFY(r.routes->start(u"/qr-code"_s));
        m_window->show();
        // An earlier visit typed something else and left.
        testsupport::child<QPlainTextEdit>(*r.page(), u"qrTextInput"_s)->setPlainText(u"old"_s);
        QVERIFY(r.routes->replace(u"/cover"_s));

        features::FeatureActions actions;
        // Replaces instead of pushing, so the action builds a new page and the one fetched before
        // the call can no longer be used.
        actions.goNamed = [&r](const QString &route, const QMap<QString, QString> &parameters) {
            (void)r.routes->replace(route, parameters);
        };
        actions.windowShowAndFocus = [] {
        };
        // The action returns nothing to wait on, so the coroutine is started and left to run by
        // itself.
        actions.generateQrCode = [&f](QString text) {
            core::detach(f.qr.generateQrCode(std::move(text)));
        };
        actions.recognizeQrCodeCached = [](QByteArray, std::optional<qint64>) {
        };
        features::FeatureCallbacks callbacks(actions, [](const QString &key) { return key; });
        // Mixes CRLF, a no-break space, a lone CR and a trailing space. A plain text edit turns
        // both breaks into LF and returns no-break spaces as ordinary ones, so toPlainText() alone
        // could not give this string back.
        const QString handed = u"第一行\r\nsecond\u00a0line\rend "_s;
        QCoro::waitFor(
                callbacks.execute(FeatureKey::qrCodeTool, {qrTextItems(handed), {}, {}, {}}));

        QrCodePage *page = r.page();
        QVERIFY(page);
        // The page's own inputText() is compared, because the text of the edit widget has already
        // lost these differences.
        QCOMPARE(page->inputText(), handed);
        QCOMPARE(f.qr.generatorText(), handed);
        QCOMPARE(f.qr.currentTab(), QrCodeProvider::kGenerateTab);
        testsupport::child<CustomButton>(*page, u"qrGenerateButton"_s)->click();
        QCOMPARE(f.qr.historyOfType(QrHistoryItem::kGenerate).size(), 1);
        // Trimming takes only the trailing space here; the breaks and the no-break space inside
        // remain.
        QCOMPARE(f.qr.historyOfType(QrHistoryItem::kGenerate).first().text, handed.trimmed());

        // Handed again while the page is open: the input takes the new text, ready to generate.
        QCoro::waitFor(f.qr.generateQrCode(u"next\u00a0one"_s));
        // Generate had locked the input just above, so handing over a new text must also return
        // the page to editing.
        QVERIFY(page->isEditing());
        QCOMPARE(page->inputText(), u"next\u00a0one"_s);
    }

    // Edits keep what the user did not touch: CRLF and CR of a handed text, no-break spaces typed
    // or handed. The code drawn and exported holds that text exactly.
    void generatorKeepsTheTextExactly()
    {
        QrPageFixture f(m_clock);
        // Handed over before the page exists, so the page has to take the exact text from the
        // provider when it is built.
        QCoro::waitFor(f.qr.generateQrCode(u"a\r\nb\u00a0c\rd"_s));
        auto page = f.open(*m_window);
        auto *input = testsupport::child<QPlainTextEdit>(*page, u"qrTextInput"_s);
        input->setFocus();
        input->moveCursor(QTextCursor::End);
        QTest::keyClicks(input, u"e\u00a0f"_s);
        // Typing at the end must leave the earlier part untouched. Rebuilding the text from the
        // widget would turn the CRLF and the CR into LF here.
        QCOMPARE(f.qr.generatorText(), u"a\r\nb\u00a0c\rde\u00a0f"_s);
        // A line break typed in the middle, and a character deleted after the first break.
        input->moveCursor(QTextCursor::Start);
        // The cursor now stands between "a" and the handed CRLF, where the Return goes in.
        input->moveCursor(QTextCursor::Right);
        QTest::keyClick(input, Qt::Key_Return);
        // The cursor is between the two breaks. The first Right passes the handed CRLF in one
        // step, the second passes "b", and Backspace removes "b". A CRLF is one position in the
        // document but two characters in the text, so an edit position has to be mapped and not
        // copied.
        QTest::keyClick(input, Qt::Key_Right);
        QTest::keyClick(input, Qt::Key_Right);
        QTest::keyClick(input, Qt::Key_Backspace);
        // The document shows the two breaks alike; the typed one lands where it was typed, before
        // the handed CRLF.
        QCOMPARE(f.qr.generatorText(), u"a\n\r\n\u00a0c\rde\u00a0f"_s);
        QCOMPARE(page->inputText(), f.qr.generatorText());

        const Result<QByteArray> png = qrrender::exportPng(f.qr.generatorText(), page->style(), {});
        QVERIFY(png);
        // Checks that the encoder gets the exact text too, mixed breaks included.
        QCOMPARE(readBack(*png)->first, f.qr.generatorText());
        testsupport::child<CustomButton>(*page, u"qrGenerateButton"_s)->click();
        QCOMPARE(f.qr.history().first().text, u"a\n\r\n\u00a0c\rde\u00a0f"_s);
    }

    // A sheet belongs to its page: another route pushed over the page takes it away, so that the
    // covering page gets its clicks; hiding the whole window keeps it.
    void sheetsGoWhenTheirPageIsCovered_data()
    {
        QTest::addColumn<bool>("styleSheet");
        QTest::newRow("style sheet") << true;
        QTest::newRow("history sheet") << false;
    }
    void sheetsGoWhenTheirPageIsCovered()
    {
        QFETCH(bool, styleSheet);
        QrPageFixture f(m_clock);
        QrRoutes r(f, *m_window);
        QVERIFY(r.routes->start(u"/qr-code"_s));
        m_window->show();
        // The click further down is aimed by position, so the window must really be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QrCodePage *page = r.page();
        // QPointer turns null when the sheet is deleted, so the checks below may ask about a sheet
        // that is already gone.
        const auto open = [&]() -> QPointer<QWidget> {
            if (styleSheet) {
                page->openBeautifySheet();
                return page->styleSheetOverlay();
            }
            page->openAllHistory();
            return page->historySheet();
        };
        QPointer<QWidget> sheet = open();
        QVERIFY(sheet && sheet->isVisible());
        // Hiding the window hides the page with it. A sheet that closes whenever its page is
        // hidden would be lost here, so the two cases have to be told apart.
        m_window->hide();
        m_window->show();
        QVERIFY(sheet && sheet->isVisible());

        QVERIFY(r.routes->push(u"/cover"_s));
        // The sheet may be deleted or just hidden, possibly a little later; both free the covering
        // page.
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        const QPoint middle = m_window->rect().center();
        // childAt() returns the visible widget on top at that point. A sheet left behind would be
        // found here in place of the button, and the click count would stay at zero.
        QTest::mouseClick(m_window->childAt(middle), Qt::LeftButton);
        QCOMPARE(r.coverClicks, 1);

        QVERIFY(r.routes->pop());
        // A pushed route keeps the page beneath it, so pop() brings back the same object, but
        // without its sheet.
        QCOMPARE(r.page(), page);
        QVERIFY(!page->styleSheetOverlay() && !page->historySheet());
        sheet = open();
        // Unlike push(), this destroys the page, so the page pointer must not be used after this
        // line.
        QVERIFY(r.routes->replace(u"/cover"_s)); // left: the page and its sheet are gone
        QTRY_VERIFY(!sheet);
    }

    // The card shows at most four entries. With five, four rows remain and the link to the full
    // history appears.
    void recentHistoryCard_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("more");
        QTest::newRow("none") << 0 << 0 << false;
        QTest::newRow("four") << 4 << 4 << false;
        QTest::newRow("five") << 5 << 4 << true;
    }
    void recentHistoryCard()
    {
        QFETCH(int, entries);
        QFETCH(int, rows);
        QFETCH(bool, more);
        QrPageFixture f(m_clock);
        // A scan is in the history in all rows: the card must ignore it, so with no generated
        // entry it stays hidden even though the history is not empty.
        QCoro::waitFor(f.qr.addScan(u"scanned"_s));
        for (int i = 0; i < entries; ++i)
            QCoro::waitFor(f.qr.addGenerate(u"text %1"_s.arg(i)));
        auto page = f.open(*m_window);
        auto *card = testsupport::child(*page, u"qrRecentCard"_s);
        QCOMPARE(card->isVisible(), entries > 0);
        QCOMPARE(card->findChildren<QrHistoryRow *>().size(), rows);
        QCOMPARE(testsupport::child(*page, u"qrMoreHistory"_s)->isVisible(), more);
        // There is no row to click, and at(0) on an empty list would abort.
        if (rows == 0)
            return;
        // A tap shows the entry in the preview and leaves the input alone.
        QTest::mouseClick(card->findChildren<QrHistoryRow *>().at(0), Qt::LeftButton);
        // The newest entry comes first: with five entries the top row is "text 4".
        QCOMPARE(f.qr.generatorText(), u"text %1"_s.arg(entries - 1));
        QVERIFY(testsupport::child<QPlainTextEdit>(*page, u"qrTextInput"_s)
                        ->toPlainText()
                        .isEmpty());
    }

    void historySheet()
    {
        QrPageFixture f(m_clock);
        // The sheet lists generated entries only, so with just this scan it counts as empty and
        // has nothing to clear.
        QCoro::waitFor(f.qr.addScan(u"scanned"_s));
        auto page = f.open(*m_window);
        page->openAllHistory();
        QrHistorySheet *sheet = page->historySheet();
        QVERIFY(sheet);
        QVERIFY(!testsupport::child<QToolButton>(*sheet, u"qrHistoryClearAll"_s)->isEnabled());
        QTRY_VERIFY(testsupport::child(*sheet, u"qrEmptyHint"_s)->isVisible());

        for (int i = 0; i < 6; ++i)
            QCoro::waitFor(f.qr.addGenerate(u"g%1"_s.arg(i)));
        // Rows are rebuilt after the provider has changed, so the number of widgets is awaited,
        // while the provider's own list may be read at once.
        QTRY_COMPARE(sheet->findChildren<QrHistoryRow *>().size(), 6);
        QVERIFY(testsupport::child<QToolButton>(*sheet, u"qrHistoryClearAll"_s)->isEnabled());
        // Deleting in the sheet removes the entry from the card at once.
        testsupport::child<QToolButton>(*sheet->findChildren<QrHistoryRow *>().at(0),
                                        u"qrRowDelete"_s)
                ->click();
        // The newest entry, g5, was in the top row and is the one deleted, which leaves g4 first.
        QCOMPARE(f.qr.historyOfType(u"generate"_s).size(), 5);
        QCOMPARE(f.qr.historyOfType(u"generate"_s).at(0).text, u"g4"_s);
        QTRY_COMPARE(sheet->findChildren<QrHistoryRow *>().size(), 5);
        testsupport::child<QToolButton>(*sheet, u"qrHistoryClearAll"_s)->click();
        QVERIFY(f.qr.history().isEmpty()); // the scans go as well
        QVERIFY(!testsupport::child(*page, u"qrRecentCard"_s)->isVisible());
        testsupport::child<QToolButton>(*sheet, u"qrHistoryBack"_s)->click();
        QTRY_VERIFY(!page->historySheet());
    }

    void recognizerTab()
    {
        QrPageFixture f(m_clock);
        auto page = f.open(*m_window);
        testsupport::child<QPushButton>(*page, u"qrTabRecognize"_s)->click();
        QCOMPARE(f.qr.currentTab(), 1);
        QVERIFY(testsupport::child(*page, u"qrRecognizerMain"_s)->isVisible());
        auto *result = testsupport::child<QPlainTextEdit>(*page, u"qrScanResult"_s);
        QVERIFY(result->toPlainText().isEmpty()); // before any recognition: empty, not "no content"
        // Copying an empty result still calls the hook, with an empty string; the list below has
        // one entry and is not empty.
        testsupport::child<QPushButton>(*page, u"qrCopyResult"_s)->click();
        QCOMPARE(f.copied, QStringList{QString()});

        // Nothing found: no content, no history.
        f.captured = QByteArray("png");
        // The scripted answer has not been set yet, so the decoder reports that it found nothing.
        testsupport::child<QPushButton>(*page, u"qrCaptureScreen"_s)->click();
        QTRY_COMPARE(f.decodes, 1);
        QCOMPARE(result->toPlainText(), u"暂无内容"_s);
        QVERIFY(testsupport::child(*page, u"qrEmptyHint"_s)->isVisible());

        // A cancelled capture ends silently.
        f.captured.reset();
        testsupport::child<QPushButton>(*page, u"qrCaptureScreen"_s)->click();
        // Lets pending events run, so that a decode started by mistake would be counted before the
        // check.
        QTest::qWait(0);
        QCOMPARE(f.decodes, 1);

        f.picked = QByteArray("png");
        f.answer = u"WIFI:S:home;P:pw;;"_s;
        testsupport::child<QPushButton>(*page, u"qrUploadImage"_s)->click();
        QTRY_COMPARE(result->toPlainText(), u"WIFI:S:home;P:pw;;"_s);
        auto rows =
                testsupport::child(*page, u"qrRecognizerSide"_s)->findChildren<QrHistoryRow *>();
        // One row only: the recognition that found nothing has left no entry.
        QCOMPARE(rows.size(), 1);
        QTest::mouseClick(rows.at(0), Qt::LeftButton);
        // Tapping a scan fills the page's input but leaves the generator text and the tab as they
        // are. On the recent card it is the other way round: the tap changes the generator text
        // and spares the input.
        QCOMPARE(page->inputText(), u"WIFI:S:home;P:pw;;"_s);
        QVERIFY(f.qr.generatorText().isEmpty());
        QCOMPARE(f.qr.currentTab(), 1);

        QCoro::waitFor(f.qr.addGenerate(u"made"_s));
        // Clearing from the recognizer removes generated entries as well, which is why one was
        // added just before.
        testsupport::child<QToolButton>(*page, u"qrClearScans"_s)->click();
        QVERIFY(f.qr.history().isEmpty());
    }

    // The highlighted tab names the panel shown, whoever moved it: a click, or a text handed to
    // the generator while the recognizer was shown.
    void highlightedTabFollowsThePanel()
    {
        QrPageFixture f(m_clock);
        auto page = f.open(*m_window);
        auto *generate = testsupport::child<QPushButton>(*page, u"qrTabGenerate"_s);
        auto *recognize = testsupport::child<QPushButton>(*page, u"qrTabRecognize"_s);
        // A failed QCOMPARE leaves only this lambda, not the test. The failure is still recorded,
        // but the steps that follow go on running.
        const auto agree = [&](bool generating) {
            QCOMPARE(generate->isChecked(), generating);
            QCOMPARE(recognize->isChecked(), !generating);
            QCOMPARE(testsupport::child(*page, u"qrGeneratorMain"_s)->isVisible(), generating);
            QCOMPARE(testsupport::child(*page, u"qrRecognizerMain"_s)->isVisible(), !generating);
        };
        agree(true);
        recognize->click();
        agree(false);
        QCoro::waitFor(f.qr.generateQrCode(u"https://example.org"_s));
        agree(true);
        // Moves the tab through the provider without a click, so the buttons have to follow the
        // provider's state and not just their own clicks.
        f.qr.setCurrentTab(QrCodeProvider::kRecognizeTab);
        agree(false);
    }

    // A picked logo is decoded once, aside, and kept no larger than the codes draw it: a photo of
    // megabytes is never decoded again by a redraw. A file that is no picture is said and left.
    void logoIsDecodedOnceAndKeptSmall_data()
    {
        QTest::addColumn<QSize>("picked"); // empty: bytes that are no picture
        QTest::addColumn<QSize>("kept");
        // A logo within the limit keeps its size and is not enlarged.
        QTest::newRow("small") << QSize(120, 80) << QSize(120, 80);
        QTest::newRow("large photo")
                << QSize(3000, 2000) << QSize(qrrender::kLogoSide, qrrender::kLogoSide * 2 / 3);
        QTest::newRow("no picture") << QSize() << QSize();
    }
    // The large photo is three to two, so its width is brought down to kLogoSide and its height to
    // two thirds of that.
    void logoIsDecodedOnceAndKeptSmall()
    {
        QFETCH(QSize, picked);
        QFETCH(QSize, kept);
        QrPageFixture f(m_clock);
        if (picked.isEmpty()) {
            f.logo = QByteArray("not a picture");
        } else {
            QImage image(picked, QImage::Format_RGB32);
            image.fill(QColor(0xE53935));
            QBuffer buffer(&f.logo);
            buffer.open(QIODevice::WriteOnly);
            // JPG has no alpha, which suits the RGB32 image. The buffer closes at the end of this
            // block, before the page can ask for the bytes.
            QVERIFY(image.save(&buffer, "JPG"));
        }
        auto page = f.open(*m_window);
        testsupport::child<QPushButton>(*page, u"qrLogoButton"_s)->click();
        if (kept.isEmpty()) {
            // Decoding runs aside and may be slow on a busy machine, hence the long limit; the
            // wait ends as soon as the toast is there.
            QTRY_COMPARE_WITH_TIMEOUT(f.toasts, QStringList{u"操作失败"_s}, 30000);
            QVERIFY(page->logo().isNull());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!page->logo().isNull(), 30000);
        QCOMPARE(page->logo().size(), kept);
        QVERIFY(f.toasts.isEmpty());
    }

    // The page, or its style sheet, goes (a hotkey opens another page) while the picked logo is
    // decoded: the decoder's end touches neither.
    void goneWhileTheLogoDecodes_data()
    {
        QTest::addColumn<bool>("sheet"); // else the page itself
        QTest::newRow("page") << false;
        QTest::newRow("style sheet") << true;
    }
    void goneWhileTheLogoDecodes()
    {
        QFETCH(bool, sheet);
        QrPageFixture f(m_clock);
        f.logo = logoPng();
        auto page = f.open(*m_window);
        if (sheet)
            page->openBeautifySheet();
        {
            // Holds back background work while it lives, so the decoding cannot finish before its
            // page is gone. The order matters: click, destroy, and only then leave the block,
            // which lets the work go on.
            testsupport::HeldWorkPool held;
            QVERIFY(held.holding());
            if (sheet) {
                QPointer<QrStyleSheet> overlay = page->styleSheetOverlay();
                testsupport::child<QPushButton>(*overlay, u"qrStyleUploadLogo"_s)->click();
                // The sheet goes first and the page shortly after, both with the decoding still
                // pending.
                delete overlay.data();
            } else {
                testsupport::child<QPushButton>(*page, u"qrLogoButton"_s)->click();
            }
            page.reset();
        }
        // Waits for the released work to end, otherwise the empty toast list would prove nothing.
        // The fixture is still alive here, so a late hook call would be recorded.
        QVERIFY(testsupport::workDrained());
        QVERIFY(f.toasts.isEmpty());
    }

    void styleSheetEditsACopy()
    {
        QrPageFixture f(m_clock);
        f.logo = logoPng();
        auto page = f.open(*m_window);
        testsupport::child<QPushButton>(*page, u"qrLogoButton"_s)
                ->click(); // upload at M: level becomes Q
        QTRY_VERIFY(!page->logo().isNull());
        QCOMPARE(page->style().ecl, QrStyle::kLevelQ);
        auto *ratio = testsupport::child<QSlider>(*page, u"qrLogoRatioSlider"_s);
        // The slider counts in thousandths, so 250 is a ratio of 0.25, just the upper limit for
        // the level Q that the upload has set.
        ratio->setValue(250);
        QCOMPARE(page->style().logoRatio, 0.25);

        page->openBeautifySheet();
        QrStyleSheet *sheet = page->styleSheetOverlay();
        QVERIFY(sheet);
        auto *ecl = testsupport::child<QComboBox>(*sheet, u"qrEclCombo"_s);
        // Setting the index from code does not emit activated(), which Qt sends only for a user's
        // choice, so the test emits it itself.
        ecl->setCurrentIndex(0);
        Q_EMIT ecl->activated(0); // L: the copy keeps 0.25, the slider stands at its end
        QCOMPARE(sheet->copy().ecl, QrStyle::kLevelL);
        QCOMPARE(sheet->copy().logoRatio, 0.25);
        QCOMPARE(testsupport::child<QLabel>(*sheet, u"qrStyleRatioLabel"_s)->text(),
                 u"Logo尺寸比例: 25%"_s);
        auto *sheetRatio = testsupport::child<QSlider>(*sheet, u"qrStyleRatioSlider"_s);
        // The ratio of 0.25 is above the limit for L, so the slider can only stand at its maximum
        // while the label goes on showing the real value.
        QCOMPARE(sheetRatio->value(), sheetRatio->maximum());

        // Hex entry: eight digits set the alpha; the field then shows six.
        auto *mode = testsupport::child<QComboBox>(*sheet, u"qrFgMode"_s);
        mode->setCurrentIndex(2);
        Q_EMIT mode->activated(2);
        QLineEdit *hex = nullptr;
        // The hex field appears only after the mode has changed, so the lookup is repeated and its
        // result kept in the same expression.
        QTRY_VERIFY((hex = testsupport::child<QLineEdit>(*sheet, u"qrFgHex"_s)));
        hex->setText(u"#801E88E5"_s);
        testsupport::child<QPushButton>(*sheet, u"qrFgHexOk"_s)->click();
        QCOMPARE(sheet->copy().fg.rgba(), QRgb(0x801E88E5));
        QCOMPARE(hex->text(), u"#1E88E5"_s);
        // Five digits are no colour. The copy keeps the last valid one, with its alpha.
        hex->setText(u"12345"_s);
        testsupport::child<QPushButton>(*sheet, u"qrFgHexOk"_s)->click();
        QCOMPARE(sheet->copy().fg.rgba(), QRgb(0x801E88E5));
        QCOMPARE(page->style().fg.rgba(), QRgb(0xFF000000)); // nothing reaches the page yet

        testsupport::child<QPushButton>(*sheet, u"qrApplyStyle"_s)->click();
        QTRY_VERIFY(!page->styleSheetOverlay());
        QCOMPARE(page->style().ecl, QrStyle::kLevelL);
        // Apply is where the ratio is cut to the limit of L, from 0.25 to 0.18. Until then the
        // copy keeps the larger value, so going back to a stronger level loses nothing.
        QCOMPARE(page->style().logoRatio, 0.18);
        QCOMPARE(page->style().fg.rgba(), QRgb(0x801E88E5));
        const Result<std::optional<Json>> stored =
                QCoro::waitFor(SettingDb::instance().getInTask(u"qr-code-style"_s));
        // Two checks: that the read succeeded, and that it found a record.
        QVERIFY(stored && *stored);
        // Compared as one string, so the order of the keys counts too. The colour 2149484773 is
        // 0x801E88E5, with the alpha that the hex field no longer shows.
        QCOMPARE(
                json::toQString(**stored),
                uR"({"fg":2149484773,"bg":4294967295,"eye":"square","module":"square","ecl":1,"size":400,"fgMode":"hex","bgMode":"material","logoRatio":0.18})"_s);

        // Closing without Apply drops the copy; Clear style keeps the logo and resets the rest.
        page->openBeautifySheet();
        testsupport::child<QPushButton>(*page->styleSheetOverlay(), u"qrModuleCircle"_s)->click();
        testsupport::child<QToolButton>(*page->styleSheetOverlay(), u"qrStyleClose"_s)->click();
        QTRY_VERIFY(!page->styleSheetOverlay());
        QCOMPARE(page->style().moduleShape, QrStyle::Shape::square);
        page->openBeautifySheet();
        testsupport::child<QPushButton>(*page->styleSheetOverlay(), u"qrClearStyle"_s)->click();
        QTRY_VERIFY(!page->styleSheetOverlay());
        // The level returns to M although the logo stays, so the raise to Q belongs to the upload
        // and is not repeated here.
        QCOMPARE(page->style().ecl, QrStyle::kLevelM);
        QCOMPARE(page->style().fg.rgba(), QRgb(0xFF000000));
        QVERIFY(!page->logo().isNull());
        // The record is removed and not overwritten with defaults, so the next page finds none.
        QVERIFY(!*QCoro::waitFor(SettingDb::instance().getInTask(u"qr-code-style"_s)));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        // Set before the page is built, so that its texts are created in this language.
        testsupport::setLocale(locale);
        QrPageFixture f(m_clock);
        for (const QString &text : {u"https://example.org/docs"_s, u"会议室 Wi-Fi"_s,
                                    u"A longer note that needs two lines in the recent history "
                                    u"card of the generator, and is cut with an ellipsis there"_s})
            QCoro::waitFor(f.qr.addGenerate(text));
        f.logo = logoPng();
        // The colours are those of exportReadsBack, here as decimal numbers, with level H and
        // circles. It has to be stored before open(), which reads the style.
        QVERIFY(QCoro::waitFor(SettingDb::instance().put(
                u"qr-code-style"_s,
                json::str(
                        uR"({"fg":4279060385,"bg":4294965473,"eye":"circle","module":"circle","ecl":2,"logoRatio":0.24})"_s))));
        auto page = f.open(*m_window);
        testsupport::child<QPlainTextEdit>(*page, u"qrTextInput"_s)
                ->setPlainText(u"https://tavolune.example/qr"_s);
        testsupport::child<QPushButton>(*page, u"qrLogoButton"_s)->click();
        // Without this wait the picture might be taken before the logo has been decoded.
        QTRY_VERIFY(!page->logo().isNull());
        QVERIFY(!testsupport::saveScreenshot(*m_window, u"qr-code"_s, kWindowSize).isEmpty());

        page->openBeautifySheet();
        QVERIFY(!testsupport::saveScreenshot(*m_window, u"qr-code-style-sheet"_s, kWindowSize)
                         .isEmpty());
        testsupport::child<QToolButton>(*page->styleSheetOverlay(), u"qrStyleClose"_s)->click();
        // The closed sheet has to be gone before the next picture, or it could show in it.
        QTRY_VERIFY(!page->styleSheetOverlay());

        page->openAllHistory();
        QVERIFY(!testsupport::saveScreenshot(*m_window, u"qr-code-history"_s, kWindowSize)
                         .isEmpty());
        testsupport::child<QToolButton>(*page->historySheet(), u"qrHistoryBack"_s)->click();
        QTRY_VERIFY(!page->historySheet());

        f.answer = u"WIFI:T:WPA;S:Office;P:correct-horse;;"_s;
        // Adds an earlier scan, so that the history beside the recognized text has more than one
        // entry to show.
        QCoro::waitFor(f.qr.addScan(u"https://example.org/ticket/1234"_s));
        QCoro::waitFor(f.qr.recognizeQrCode("png"));
        QVERIFY(!testsupport::saveScreenshot(*m_window, u"qr-code-recognize"_s, kWindowSize)
                         .isEmpty());
    }

private:
    // Passed by reference to each fixture, so it belongs to the test object, which outlives them.
    ManualClock m_clock;
    std::unique_ptr<AppTheme> m_theme;
    std::unique_ptr<QWidget> m_window;
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc code has
// to be included below it.
TAVOLUNE_TEST(TestUiQrCode)
#include "tst_ui_qr_code.moc"
