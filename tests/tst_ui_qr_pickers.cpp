// The QR page as the route table builds it: its image and logo pickers go to the desktop's file
// dialog, which shows only the types it is given.
#include "core/host.h"
#include "db/qr_code_db.h"
#include "db/setting_db.h"
#include "host_api/file_dialogs.h"
#include "host_api/host_context.h"
#include "host_api/plugin_registry.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "providers/qr_code_provider.h"
#include "providers/setting_provider.h"
#include "recognition/recognition_cache_manager.h"
#include "router/my_router.h"
#include "support/fresh_box.h"
#include "support/recording_notifier.h"
#include "support/scripted_permission_facility.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "support/widget_queries.h"
#include "theme/app_theme.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Offers the file the user would pick only when the dialog's filter lets it be seen.
class FilteringFileDialogs final : public FileDialogs
{
public:
    QString file;
    QStringList offered;

    QCoro::Task<QString> openFile(QString, QString extension) override
    {
        offered.append(extension);
        const QStringList suffixes = extension.split(u' ', Qt::SkipEmptyParts);
        co_return suffixes.contains(QFileInfo(file).suffix().toLower()) ? QString(file) : QString();
    }
    QCoro::Task<QString> saveFile(QString title, QString, QString) override
    {
        saveTitles.append(title);
        co_return QString();
    }
    QStringList saveTitles;
};

// The decoder: records the picture it was given and finds a code in it.
QCoro::Task<std::optional<QString>> decodeInto(QList<QByteArray> *decoded, QByteArray image)
{
    decoded->append(std::move(image));
    co_return std::optional<QString>(u"https://example.org"_s);
}

QString writePicture(const QString &path, const char *format)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0x1E88E5));
    return picture.save(path, format) ? path : QString();
}

// The QR page as the router builds it, shown at a desktop size; null without that route.
std::unique_ptr<QWidget> showQrPage()
{
    QList<RoutePage> pages = MyRouter::getPages();
    const auto route = std::find_if(pages.cbegin(), pages.cend(), [](const RoutePage &page) {
        return page.name == u"/qr-code"_s;
    });
    if (route == pages.cend() || !route->build)
        return nullptr;
    std::unique_ptr<QWidget> page(route->build(RouteArgs{}));
    if (page) {
        page->resize(1100, 720);
        page->show();
    }
    return page;
}

// The providers the QR page stands on; the pictures that reach the decoder are kept in decoded.
struct QrProviders
{
    SettingProvider settings{settingDb(), std::make_shared<ScriptedPermissionFacility>()};
    RecognitionCacheManager caches;
    QList<QByteArray> decoded;
    QrCodeProvider qr{QrCodeDb::instance(), caches, Clock::system(), [this](QByteArray image) {
                          return decodeInto(&decoded, std::move(image));
                      }};
};

} // namespace

class TestUiQrPickers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    void cleanupTestCase() { m_theme.reset(); }

    // A phone photo (JPEG) can be recognised and used as the logo.
    void picturesOfTheOfferedTypesArePicked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("logo"); // also a logo type
        QTest::newRow("png") << u"code.png"_s << QByteArray("PNG") << true;
        QTest::newRow("jpg") << u"photo.jpg"_s << QByteArray("JPEG") << true;
        QTest::newRow("jpeg") << u"photo.jpeg"_s << QByteArray("JPEG") << true;
        QTest::newRow("bmp") << u"scan.bmp"_s << QByteArray("BMP") << false;
        QTest::newRow("webp") << u"shot.webp"_s << QByteArray("WEBP") << false;
    }
    void picturesOfTheOfferedTypesArePicked()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(bool, logo);
        QVERIFY(openFreshBox());
        QTemporaryDir dir;
        auto dialogs = std::make_shared<FilteringFileDialogs>();
        dialogs->file = writePicture(dir.filePath(name), format.constData());
        QVERIFY2(!dialogs->file.isEmpty(), "the picture format cannot be written");
        PluginRegistry registry;
        registry.add<FileDialogs>(dialogs);
        HostContext context{nullptr, nullptr, &registry};
        host::setContext(&context);

        QrProviders providers;
        std::unique_ptr<QWidget> page = showQrPage();
        QVERIFY(page);

        providers.qr.setCurrentTab(QrCodeProvider::kRecognizeTab);
        testsupport::child<QPushButton>(*page, u"qrUploadImage"_s)->click();
        QTRY_COMPARE(providers.decoded.size(), 1);
        QCOMPARE(QImage::fromData(providers.decoded.first()).size(), QSize(64, 48));
        QTRY_COMPARE(providers.qr.scanResult(), std::optional<QString>(u"https://example.org"_s));

        providers.qr.setCurrentTab(QrCodeProvider::kGenerateTab);
        testsupport::child<QPushButton>(*page, u"qrLogoButton"_s)->click();
        auto *ratio = testsupport::child<QSlider>(*page, u"qrLogoRatioSlider"_s);
        if (logo)
            QTRY_VERIFY(ratio->isVisibleTo(page.get())); // the logo was taken
        QTRY_COMPARE(dialogs->offered.size(), 2);
        QCOMPARE(ratio->isVisibleTo(page.get()), logo);

        // The save dialog is titled in the interface language, never with a bare key.
        QCoro::waitFor(providers.qr.generateQrCode(u"https://example.org"_s));
        for (const QString &locale : {u"zh_CN"_s, u"en_US"_s}) {
            testsupport::setLocale(locale);
            testsupport::child<QPushButton>(*page, u"qrDownloadButton"_s)->click();
        }
        testsupport::setLocale(u"zh_CN"_s);
        QTRY_COMPARE(dialogs->saveTitles, (QStringList{u"保存图片"_s, u"Save Image"_s}));

        page.reset();
        host::setContext(nullptr);
    }

    // A picture past the limit is refused at once with a message that states it; nothing of it
    // reaches the decoder or the logo.
    void largePicturesAreRefused()
    {
        QVERIFY(openFreshBox());
        QTemporaryDir dir;
        auto dialogs = std::make_shared<FilteringFileDialogs>();
        {
            QFile file(dir.filePath(u"huge.png"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(100) * 1024 * 1024)); // sparse: nothing written
            dialogs->file = file.fileName();
        }
        PluginRegistry registry;
        registry.add<FileDialogs>(dialogs);
        HostContext context{nullptr, nullptr, &registry};
        host::setContext(&context);
        RecordingNotifier notifier;

        QrProviders providers;
        std::unique_ptr<QWidget> page = showQrPage();
        QVERIFY(page);

        const QString refusal = localizedTextWith(
                u"image_too_large"_s, {{u"size"_s, u"20"_s}, {u"name"_s, u"huge.png"_s}});
        providers.qr.setCurrentTab(QrCodeProvider::kRecognizeTab);
        testsupport::child<QPushButton>(*page, u"qrUploadImage"_s)->click();
        QTRY_COMPARE(notifier.toasts, QStringList{refusal});
        providers.qr.setCurrentTab(QrCodeProvider::kGenerateTab);
        testsupport::child<QPushButton>(*page, u"qrLogoButton"_s)->click();
        QTRY_COMPARE(notifier.toasts, (QStringList{refusal, refusal}));
        QCoreApplication::processEvents();
        QVERIFY(providers.decoded.isEmpty());
        QVERIFY(!testsupport::child<QSlider>(*page, u"qrLogoRatioSlider"_s)
                         ->isVisibleTo(page.get()));

        page.reset();
        host::setContext(nullptr);
    }

private:
    std::unique_ptr<AppTheme> m_theme;
};

TAVOLUNE_TEST(TestUiQrPickers)
#include "tst_ui_qr_pickers.moc"
