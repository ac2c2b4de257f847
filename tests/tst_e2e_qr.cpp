// The real program on the test desktop: the QR page reads a code shown in another window through
// a screen region the user drags, and keeps the payload in its history.
#include "core/json.h"
#include "db/key_value_box.h"
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using namespace Qt::StringLiterals;
using testsupport::clickAt;
using testsupport::dragFrom;
using testsupport::lastTrayMenu;
using testsupport::openTrayMenu;
using testsupport::pressKeys;
using testsupport::trayIconOf;

namespace {

// Module size and quiet zone of the code on screen: large enough that a loose drag still reads.
constexpr int kModulePixels = 5;
// The QR page's window on a first start.
constexpr QSize kQrWindow(1400, 800);
constexpr int kQuietModules = 4;

QImage encodeQr(const QString &text)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(0);
    const ZXing::BitMatrix bits = writer.encode(text.toStdWString(), 0, 0);
    const int side = (bits.width() + 2 * kQuietModules) * kModulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < bits.height(); ++y) {
        for (int x = 0; x < bits.width(); ++x) {
            if (!bits.get(x, y))
                continue;
            for (int dy = 0; dy < kModulePixels; ++dy) {
                for (int dx = 0; dx < kModulePixels; ++dx)
                    image.setPixel((x + kQuietModules) * kModulePixels + dx,
                                   (y + kQuietModules) * kModulePixels + dy, qRgb(0, 0, 0));
            }
        }
    }
    return image;
}

QImage grabScreen(const QRect &area)
{
    return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
}

// The entries of the stored QR history as (type, text), newest first; empty while there is none
// or while it cannot be read.
QList<std::pair<QString, QString>> storedHistory(const KeyValueBox &box)
{
    QList<std::pair<QString, QString>> entries;
    const Result<std::optional<Json>> stored = box.get(u"qr-code-history"_s);
    if (!stored || !*stored || !(*stored)->is_string())
        return entries;
    const std::optional<Json> array = json::parse(json::toQString(**stored));
    if (!array || !array->is_array())
        return entries;
    for (const Json &element : *array) {
        const std::optional<Json> entry =
                element.is_string() ? json::parse(json::toQString(element)) : std::nullopt;
        if (!entry || !entry->is_object())
            return {};
        entries.append({json::string(*entry, "type").value_or(QString()),
                        json::string(*entry, "text").value_or(QString())});
    }
    return entries;
}

} // namespace

class TestE2eQr : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(setUpDesktop());
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); // the hotkey recorders are found by name
    }
    void cleanupTestCase() { qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); }

    void cleanup()
    {
        m_code.reset();
        m_box.reset();
        endProgram();
    }

    void screenRegionReadsTheCodeShownElsewhere()
    {
        QVERIFY(startTray());
        // The first window is made anew once while it starts: it can vanish again for a moment.
        QVERIFY(startProgram());
        QTRY_VERIFY_WITH_TIMEOUT(lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s),
                                 e2e::kEventTimeout);

        // The QR tool has no default hotkey: the user gives it one on the hotkey page, which the
        // menu's settings row (above the separator and the exit row) opens.
        xcb_window_t icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIconOf(m_x, m_app->pid())) != 0, e2e::kStartTimeout);
        QVERIFY(openTrayMenu(m_x, icon, e2e::kEventTimeout));
        pressKeys(u"Up"_s);
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /settings"_s), e2e::kEventTimeout);
        // The settings keep the window's size.
        const QRect settings = settledWindow([](const QSize &) { return true; });
        QVERIFY2(settings.isValid(), qPrintable(m_x.describeWindowsOf(m_app->pid())));

        const QString hotkey = u"ctrl+alt+q"_s;
        QVERIFY2(recordHotkey(u"二维码工具"_s, u"FeatureKey.qrCodeTool"_s, hotkey),
                 qPrintable(m_app->tail()));
        QVERIFY(closeWindow());

        // The hotkey opens the QR page in a window of the page's size.
        QVERIFY(pressHotkey(hotkey));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /qr-code"_s), e2e::kEventTimeout);
        const QRect window = settledWindow([](const QSize &size) { return size == kQrWindow; });
        QVERIFY2(window.isValid(), qPrintable(m_x.describeWindowsOf(m_app->pid())));

        // The code, in a window of its own beside the program's, on screen before the capture
        // takes its picture of the screen.
        const QString payload = u"https://tavolune.example/qr/7Hq2-Lm9x"_s;
        const QImage code = encodeQr(payload);
        const QRect codeArea = freeSpotBeside(window, code.size());
        QVERIFY2(codeArea.isValid(), qPrintable(m_x.describeWindowsOf(m_app->pid())));
        m_code = std::make_unique<QLabel>();
        m_code->setWindowFlags(Qt::Window | Qt::FramelessWindowHint
                               | Qt::X11BypassWindowManagerHint);
        m_code->setPixmap(QPixmap::fromImage(code));
        m_code->setGeometry(codeArea);
        m_code->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_code.get()));
        QTRY_VERIFY_WITH_TIMEOUT(grabScreen(codeArea) == code, e2e::kEventTimeout);

        // The recognition tab, the second chip of the top row; the page names the tab a click
        // lands on.
        const QRect tab =
                testsupport::waitForAccessible(m_app->pid(), u"识别二维码"_s, e2e::kEventTimeout);
        QVERIFY(!tab.isEmpty());
        QVERIFY2(window.contains(tab.center()), qPrintable(m_x.describeWindowsOf(m_app->pid())));
        clickAt(tab.center());
        QTRY_VERIFY2_WITH_TIMEOUT(m_app->hasLine(u"二维码页面标签: 1"_s), qPrintable(m_app->tail()),
                                  e2e::kEventTimeout);

        // The clicked chip holds the focus. The focus moves on past the close button to the
        // recognizer's two buttons (the generator's widgets between are hidden): upload, then
        // screenshot. The capture covers the whole screen with a window of the program's.
        pressKeys(u"Tab"_s);
        pressKeys(u"Tab"_s);
        pressKeys(u"Tab"_s);
        pressKeys(u"space"_s);
        xcb_window_t overlay = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((overlay = captureOverlay()) != 0,
                                  qPrintable(m_x.describeWindowsOf(m_app->pid())),
                                  e2e::kEventTimeout);

        // Once the program has handled what showing the overlay brought, the user drags a
        // rectangle a little larger than the code; the overlay closes with the drag's release.
        QVERIFY(roundTrip());
        dragFrom(codeArea.topLeft() - QPoint(8, 8), codeArea.bottomRight() + QPoint(8, 8));
        QTRY_VERIFY2_WITH_TIMEOUT(!m_x.isViewable(overlay),
                                  qPrintable(m_x.describeWindowsOf(m_app->pid())),
                                  e2e::kEventTimeout);
        // The log names the payload's length only.
        const QString decoded =
                u"✅ 原生方法成功识别二维码: "_s + QString::number(payload.size()) + u" 字符"_s;
        QTRY_VERIFY2_WITH_TIMEOUT(m_app->hasLine(decoded), qPrintable(m_app->tail()),
                                  e2e::kEventTimeout);

        // The payload itself lands at the top of the stored history as a scan.
        const QString boxFolder = m_app->dataDirectory() + u"/box"_s;
        QVERIFY2(QFileInfo::exists(boxFolder), qPrintable(boxFolder));
        Result<std::unique_ptr<KeyValueBox>> opened =
                KeyValueBox::open(boxFolder, KeyValueBox::kDefaultMapSize);
        QVERIFY2(opened, qPrintable(opened ? QString() : opened.error().message));
        m_box = std::move(opened).value();
        QTRY_VERIFY_WITH_TIMEOUT(!storedHistory(*m_box).isEmpty(), e2e::kEventTimeout);
        const QList<std::pair<QString, QString>> history = storedHistory(*m_box);
        QCOMPARE(history.first(), std::make_pair(u"scan"_s, payload));
        QCOMPARE(std::ranges::count(history, u"scan"_s, &std::pair<QString, QString>::first), 1);
        QVERIFY(m_app->isRunning());
    }

private:
    // The program's window once it is on screen with a size `fits` accepts and has kept its
    // geometry for half a second; invalid when that does not happen in time.
    QRect settledWindow(const std::function<bool(const QSize &)> &fits)
    {
        QRect last;
        QElapsedTimer unchanged;
        unchanged.start();
        const bool settled = QTest::qWaitFor(
                [&] {
                    const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
                    const QRect now = window ? m_x.geometry(window) : QRect();
                    if (now != last) {
                        last = now;
                        unchanged.restart();
                    }
                    return now.isValid() && fits(now.size()) && unchanged.elapsed() >= 500;
                },
                e2e::kEventTimeout);
        return settled ? last : QRect();
    }

    // The program's window over the whole screen while the capture runs, or 0.
    xcb_window_t captureOverlay()
    {
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        const QList<xcb_window_t> windows = m_x.windowsOfProcess(m_app->pid());
        for (const xcb_window_t candidate : windows) {
            if (m_x.isViewable(candidate) && m_x.geometry(candidate).width() >= screenWidth)
                return candidate;
        }
        return 0;
    }

    // Room for `size` on the screen, clear of the window and its frame and of the tray at the top;
    // invalid when there is none.
    static QRect freeSpotBeside(const QRect &window, const QSize &size)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry().adjusted(0, 40, 0, 0);
        const QRect taken = window.adjusted(-40, -60, 40, 40);
        const int gap = 16;
        const QList<QPoint> corners{
                {screen.left() + gap, screen.top() + gap},
                {screen.right() - gap - size.width(), screen.bottom() - gap - size.height()},
                {screen.left() + gap, screen.bottom() - gap - size.height()},
                {screen.right() - gap - size.width(), screen.top() + gap}};
        for (const QPoint &corner : corners) {
            const QRect spot(corner, size);
            if (screen.contains(spot) && !spot.intersects(taken))
                return spot;
        }
        return {};
    }

    std::unique_ptr<KeyValueBox> m_box;
    std::unique_ptr<QLabel> m_code;
};
TAVOLUNE_TEST(TestE2eQr)

#include "tst_e2e_qr.moc"
