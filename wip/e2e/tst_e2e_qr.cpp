// The real program on the test desktop: the QR page reads a code shown in another window through
// a screen region the user drags.
#include "support/app_process.h"
#include "support/fake_service.h"
#include "support/test_registry.h"
#include "support/x_client.h"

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
using testsupport::AppProcess;
using testsupport::runTool;
using testsupport::XClient;

namespace {

constexpr int kStartTimeout = 60000;
constexpr int kEventTimeout = 20000;

constexpr const char *kPayloadKey =
        "3f2a1b0c9d8e7f60514233241506f7e8d9cabbacddeeff00112233445566778a";

// Module size and quiet zone of the code on screen: large enough that a loose drag still reads.
constexpr int kModulePixels = 5;
constexpr int kQuietModules = 4;

void pressKeys(const QString &combination)
{
    runTool(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, combination});
}

void click(const QPoint &at)
{
    runTool(u"xdotool"_s,
            {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y()),
             u"click"_s, u"1"_s});
}

// A left-button drag in steps, as a hand moves the mouse.
void drag(const QPoint &from, const QPoint &to)
{
    runTool(u"xdotool"_s,
            {u"mousemove"_s, u"--sync"_s, QString::number(from.x()), QString::number(from.y()),
             u"mousedown"_s, u"1"_s});
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = from + (to - from) * step / 8;
        runTool(u"xdotool"_s,
                {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y())});
    }
    runTool(u"xdotool"_s, {u"mouseup"_s, u"1"_s});
}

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

QString lastTrayMenu(const AppProcess &app)
{
    static const QString prefix = u"🍔 托盘菜单: "_s;
    for (auto it = app.lines().crbegin(); it != app.lines().crend(); ++it) {
        const qsizetype at = it->indexOf(prefix);
        if (at >= 0)
            return it->mid(at + prefix.size());
    }
    return {};
}

} // namespace

class TestE2eQr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        qputenv("TAVOLUNE_PAYLOAD_KEY", kPayloadKey);
        QVERIFY(m_service.listen());
        QVERIFY(m_x.ok());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_app)
            qWarning().noquote() << u"program output:\n"_s + m_app->tail(60);
        m_code.reset();
        m_app.reset();
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.kill();
            m_tray.waitForFinished(5000);
        }
    }

    void screenRegionReadsTheCodeShownElsewhere()
    {
        m_tray.start(u"trayer"_s,
                     {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s,
                      u"request"_s, u"--height"_s, u"32"_s, u"--SetDockType"_s, u"true"_s});
        QVERIFY(m_tray.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_x.selectionOwner("_NET_SYSTEM_TRAY_S0") != 0, kEventTimeout);
        m_app = std::make_unique<AppProcess>();
        QVERIFY(m_app->start(m_service.baseUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(), kStartTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(lastTrayMenu(*m_app).contains(u"(⌃⌥S)"_s), kEventTimeout);

        // The QR tool has no default hotkey: the user gives it one on the hotkey page, which the
        // menu's settings row opens.
        xcb_window_t icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIcon()) != 0, kStartTimeout);
        QVERIFY(openTrayMenu(icon));
        pressKeys(u"Up"_s);
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /settings"_s), kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(shown(), kEventTimeout);
        QTest::qWait(2000);

        // The recorders sit at the right end of the rows: step down that column until the QR
        // tool's row records (another row's recording gives way to the next click).
        const QRect settings = m_x.geometry(m_x.shownWindowOf(m_app->pid()));
        bool recording = false;
        for (int y = settings.top() + 120; y < settings.bottom() - 20 && !recording; y += 16) {
            click({settings.right() - 140, y});
            recording = QTest::qWaitFor(
                    [this] { return m_app->hasLine(u"开始录制 FeatureKey.qrCodeTool"_s); }, 300);
        }
        QVERIFY2(recording, qPrintable(m_app->tail()));
        QTest::qWait(300);
        pressKeys(u"ctrl+alt+q"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"快捷键已保存 FeatureKey.qrCodeTool"_s),
                                 kEventTimeout);
        m_x.sendDeleteWindow(m_x.shownWindowOf(m_app->pid()));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), kEventTimeout);

        // The hotkey opens the QR page.
        QVERIFY(pressUntil(u"ctrl+alt+q"_s,
                           [this] { return m_app->hasLine(u"路由变化: /qr-code"_s); }));
        QTRY_VERIFY_WITH_TIMEOUT(shown(), kEventTimeout);
        // The window takes the page's size once the layout is on screen.
        QTest::qWait(2000);
        const QRect window = m_x.geometry(m_x.shownWindowOf(m_app->pid()));

        // The code, in a window of its own beside the program's.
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
        QTest::qWait(300);

        // The recognition tab: the second chip of the top row. Its switch changes much of the
        // window.
        bool switched = false;
        const int tabsY = window.top() + 12 + 16;
        for (int x = window.left() + 60; x < window.left() + 420 && !switched; x += 24) {
            const QImage before = grab(window);
            click({x, tabsY});
            switched =
                    QTest::qWaitFor([&] { return changedShare(before, grab(window)) > 0.1; }, 600);
        }
        QVERIFY2(switched, qPrintable(m_app->tail()));
        QTest::qWait(500);

        // The screenshot button is the right half of the button row in the main card, whose
        // right end leaves room for the side panel.
        const int captureX = window.left() + 16 + (window.width() - 16 * 3 - 340) * 3 / 4;
        // The capture covers the whole screen with a window of the program's.
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        xcb_window_t overlay = 0;
        const auto findOverlay = [&] {
            const QList<xcb_window_t> windows = m_x.windowsOfProcess(m_app->pid());
            for (const xcb_window_t candidate : windows) {
                if (m_x.isViewable(candidate) && m_x.geometry(candidate).width() >= screenWidth) {
                    overlay = candidate;
                    return true;
                }
            }
            return false;
        };
        for (int y = window.top() + 70; y < window.top() + 260 && !overlay; y += 10) {
            click({captureX, y});
            (void)QTest::qWaitFor(findOverlay, 1500);
        }
        QVERIFY2(overlay, qPrintable(m_x.describeWindowsOf(m_app->pid())));
        QTest::qWait(500);

        // The user drags a rectangle a little larger than the code.
        drag(codeArea.topLeft() - QPoint(8, 8), codeArea.bottomRight() + QPoint(8, 8));
        const QString decoded =
                u"✅ 原生方法成功识别二维码: "_s + QString::number(payload.size()) + u" 字符"_s;
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(decoded), kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_x.isViewable(overlay), kEventTimeout);
    }

private:
    bool shown() { return m_x.shownWindowOf(m_app->pid()) != 0; }

    static QImage grab(const QRect &area)
    {
        return QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .toImage();
    }

    // The share of pixels that differ between two grabs of one area.
    static double changedShare(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size() || a.isNull())
            return 0;
        qint64 changed = 0;
        for (int y = 0; y < a.height(); y += 2) {
            for (int x = 0; x < a.width(); x += 2)
                changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
        return double(changed) / (double((a.height() + 1) / 2) * ((a.width() + 1) / 2));
    }

    // Room for `size` on the screen, clear of the window and its frame; invalid when there is none.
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

    xcb_window_t trayIcon()
    {
        const QList<xcb_window_t> windows = m_x.windowsOfProcess(m_app->pid());
        for (const xcb_window_t window : windows) {
            if (m_x.hasAncestorOfClass(window, "trayer") && m_x.isViewable(window))
                return window;
        }
        return 0;
    }

    bool pressUntil(const QString &keys, const std::function<bool()> &happened)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            pressKeys(keys);
            if (QTest::qWaitFor(happened, 4000))
                return true;
        }
        return false;
    }

    bool openTrayMenu(xcb_window_t icon)
    {
        const QRect area = m_x.geometry(icon);
        const QList<xcb_window_t> before = m_x.viewableTopLevels();
        runTool(u"xdotool"_s,
                {u"mousemove"_s, u"--sync"_s, QString::number(area.center().x()),
                 QString::number(area.center().y()), u"click"_s, u"3"_s});
        const auto popupShown = [&] {
            const QList<xcb_window_t> windows = m_x.viewableTopLevels();
            for (const xcb_window_t window : windows) {
                if (!before.contains(window) && m_x.windowClass(window).contains("tavolune"))
                    return true;
            }
            return false;
        };
        return QTest::qWaitFor(popupShown, kEventTimeout);
    }

    FakeService m_service;
    XClient m_x;
    QProcess m_tray;
    std::unique_ptr<AppProcess> m_app;
    std::unique_ptr<QLabel> m_code;
};
TAVOLUNE_TEST(TestE2eQr)

#include "tst_e2e_qr.moc"
