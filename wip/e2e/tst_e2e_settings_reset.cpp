// The real program on the test desktop: the full reset on the general settings page restarts the
// program in Chinese and keeps the favorites.
#include "db/favorite_db.h"
#include "db/key_value_box.h"
#include "models/favorite_translation.h"
#include "support/app_process.h"
#include "support/fake_service.h"
#include "support/test_registry.h"
#include "support/x_client.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;
using testsupport::AppProcess;
using testsupport::runTool;
using testsupport::XClient;

namespace {

// The ASan build starts slowly; every wait ends as soon as its condition holds.
constexpr int kStartTimeout = 60000;
constexpr int kEventTimeout = 20000;
// The navigation's rows are this tall and follow each other without a gap.
constexpr int kNavigationRow = 48;

constexpr const char *kPayloadKey =
        "3f2a1b0c9d8e7f60514233241506f7e8d9cabbacddeeff00112233445566778a";

const QString kLanguagePageLine = u"🌐 LanguageSettingsPage: "_s;
// The fill of the danger buttons in the light theme.
const QColor kDanger(0xD32F2F);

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

// The rows of a tray menu line; "-" is a separator.
QStringList trayRows(const QString &line)
{
    static const QString prefix = u"🍔 托盘菜单: "_s;
    const qsizetype at = line.indexOf(prefix);
    return at < 0 ? QStringList() : line.mid(at + prefix.size()).split(u" | "_s);
}

// The rows of the last tray menu among the lines from `from` on.
QStringList lastTrayMenu(const AppProcess &app, qsizetype from = 0)
{
    const QStringList &lines = app.lines();
    for (qsizetype i = lines.size() - 1; i >= from; --i) {
        const QStringList rows = trayRows(lines.at(i));
        if (!rows.isEmpty())
            return rows;
    }
    return {};
}

bool hasChinese(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// A complete menu (its hotkeys read) whose fixed rows end it in the given language.
bool isMenuIn(const QStringList &rows, const QString &settings, const QString &exit)
{
    return rows.join(u'|').contains(u"(⌃⌥S)"_s) && rows.size() >= 4
            && rows.mid(rows.size() - 4) == QStringList{u"-"_s, settings, u"-"_s, exit};
}

bool isEnglishMenu(const QStringList &rows)
{
    return isMenuIn(rows, u"Settings"_s, u"Exit"_s)
            && std::none_of(rows.cbegin(), rows.cend(), hasChinese);
}

bool isChineseMenu(const QStringList &rows)
{
    return isMenuIn(rows, u"设置"_s, u"退出"_s);
}

bool isDanger(QRgb pixel)
{
    return std::abs(qRed(pixel) - kDanger.red()) <= 6
            && std::abs(qGreen(pixel) - kDanger.green()) <= 6
            && std::abs(qBlue(pixel) - kDanger.blue()) <= 6;
}

// The middle of the first run of at least `length` danger-coloured pixels on screen inside
// `area`, or a null point.
QPoint findDangerFill(const QRect &area, int length)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y += 2) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = isDanger(image.pixel(x, y)) ? run + 1 : 0;
            if (run == length)
                return area.topLeft() + QPoint(x - length / 2, y);
        }
    }
    return {};
}

// The processes of the tavolune program whose home is `home`.
QList<qint64> programsWithHome(const QString &home)
{
    QList<qint64> found;
    const QByteArray wanted = "HOME=" + home.toLocal8Bit();
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        if (QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget().section(u'/', -1)
            != u"tavolune"_s)
            continue;
        QFile environ(u"/proc/%1/environ"_s.arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        if (environ.readAll().split('\0').contains(wanted))
            found.append(pid);
    }
    return found;
}

// Alive and not a zombie waiting for its parent.
bool processAlive(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

FavoriteTranslation sampleFavorite()
{
    FavoriteTranslation favorite;
    favorite.id = u"e2e-favorite-1"_s;
    favorite.originalText = u"lighthouse"_s;
    favorite.translatedText = u"灯塔"_s;
    favorite.sourceLanguage = u"en"_s;
    favorite.targetLanguage = u"zh"_s;
    favorite.engineId = u"engine-1"_s;
    favorite.engineName = u"Engine"_s;
    favorite.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    return favorite;
}

} // namespace

class TestE2eSettingsReset : public QObject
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
            qWarning().noquote() << u"program output:\n"_s + m_app->tail(80);
        if (m_restarted > 0)
            endProcess(m_restarted);
        m_restarted = 0;
        m_app.reset();
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.kill();
            m_tray.waitForFinished(5000);
        }
    }

    void resetRestartsInChineseKeepingFavorites()
    {
        QVERIFY(startTray());
        m_app = std::make_unique<AppProcess>();
        // A favorite in the box before the first start.
        const QString boxDirectory = m_app->dataDirectory() + u"/box"_s;
        QVERIFY(QDir().mkpath(boxDirectory));
        {
            auto box = KeyValueBox::open(boxDirectory, KeyValueBox::kDefaultMapSize);
            QVERIFY(box);
            QVERIFY((*box)->put(FavoriteDb::keyOf(sampleFavorite().id), sampleFavorite().toJson()));
        }
        m_app->followOutputFile();
        QVERIFY(m_app->start(m_service.baseUrl()));
        const qint64 first = m_app->pid();
        const int languageRowY = reachLanguagePage();
        QVERIFY(languageRowY);
        QVERIFY(chooseEnglish());
        QTRY_VERIFY_WITH_TIMEOUT(isEnglishMenu(lastTrayMenu(*m_app)), kEventTimeout);

        // The general page sits right above the language page in the navigation.
        const QRect window = m_x.geometry(m_x.shownWindowOf(first));
        click({window.left() + 110, languageRowY - kNavigationRow});
        const QRect content(window.left() + 230, window.top(), window.width() - 240,
                            window.height());
        QPoint reset;
        QTRY_VERIFY_WITH_TIMEOUT(!(reset = findDangerFill(content, 200)).isNull(), kEventTimeout);
        const QList<xcb_window_t> before = m_x.viewableTopLevels();
        click(reset);

        // The confirmation comes as a dialog window of its own; its confirm button is red too.
        xcb_window_t dialog = 0;
        const auto dialogShown = [&] {
            const QList<xcb_window_t> windows = m_x.viewableTopLevels();
            for (const xcb_window_t candidate : windows) {
                if (!before.contains(candidate)
                    && m_x.windowClass(candidate).contains("tavolune")) {
                    dialog = candidate;
                    return true;
                }
            }
            return false;
        };
        QVERIFY2(QTest::qWaitFor(dialogShown, kEventTimeout), qPrintable(m_app->tail()));
        QPoint confirm;
        QTRY_VERIFY_WITH_TIMEOUT(!(confirm = findDangerFill(m_x.geometry(dialog), 40)).isNull(),
                                 kEventTimeout);
        const qsizetype englishLines = m_app->lines().size();
        click(confirm);

        // The first program ends with success after starting its successor on the same profile.
        QVERIFY2(m_app->process().waitForFinished(kStartTimeout), qPrintable(m_app->tail()));
        QCOMPARE(m_app->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->process().exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!programsWithHome(m_app->homeDirectory()).isEmpty(),
                                 kEventTimeout);
        const QList<qint64> successors = programsWithHome(m_app->homeDirectory());
        QCOMPARE(successors.size(), 1);
        m_restarted = successors.first();
        QVERIFY(m_restarted != first);

        // It speaks Chinese again: the reset cleared the chosen language.
        QTRY_VERIFY_WITH_TIMEOUT(isChineseMenu(lastTrayMenu(*m_app, englishLines)), kStartTimeout);
        QVERIFY(processAlive(m_restarted));
        QVERIFY(endProcess(m_restarted));
        m_restarted = 0;

        // The favorite outlived the reset.
        auto box = KeyValueBox::open(boxDirectory, KeyValueBox::kDefaultMapSize);
        QVERIFY(box);
        const Result<std::optional<Json>> stored =
                (*box)->get(FavoriteDb::keyOf(sampleFavorite().id));
        QVERIFY(stored);
        QVERIFY(stored->has_value());
        const Result<FavoriteTranslation> favorite = FavoriteTranslation::fromJson(**stored);
        QVERIFY(favorite);
        QCOMPARE(favorite->originalText, sampleFavorite().originalText);
        QCOMPARE(favorite->translatedText, sampleFavorite().translatedText);
    }

private:
    bool startTray()
    {
        m_tray.start(u"trayer"_s,
                     {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s,
                      u"request"_s, u"--height"_s, u"32"_s, u"--SetDockType"_s, u"true"_s});
        if (!m_tray.waitForStarted(10000))
            return false;
        return QTest::qWaitFor([this] { return m_x.selectionOwner("_NET_SYSTEM_TRAY_S0") != 0; },
                               kEventTimeout);
    }

    bool shown() { return m_x.shownWindowOf(m_app->pid()) != 0; }

    xcb_window_t trayIcon()
    {
        const QList<xcb_window_t> windows = m_x.windowsOfProcess(m_app->pid());
        for (const xcb_window_t window : windows) {
            if (m_x.hasAncestorOfClass(window, "trayer") && m_x.isViewable(window))
                return window;
        }
        return 0;
    }

    // A right click on the icon; true once the popup of the program is on screen.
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

    // Opens the settings window from the tray menu and clicks up the navigation from its bottom
    // until the language page is built; gives the height the click landed at, 0 when it failed.
    int reachLanguagePage()
    {
        if (!QTest::qWaitFor([this] { return shown(); }, kStartTimeout)
            || !QTest::qWaitFor([this] { return isChineseMenu(lastTrayMenu(*m_app)); },
                                kEventTimeout))
            return 0;
        xcb_window_t icon = 0;
        if (!QTest::qWaitFor([&] { return (icon = trayIcon()) != 0; }, kStartTimeout)
            || !openTrayMenu(icon))
            return 0;
        // The settings row is the second from the end.
        pressKeys(u"Up"_s);
        pressKeys(u"Up"_s);
        pressKeys(u"Return"_s);
        if (!QTest::qWaitFor([this] { return m_app->hasLine(u"路由变化: /settings"_s); },
                             kEventTimeout)
            || !QTest::qWaitFor([this] { return shown(); }, kEventTimeout))
            return 0;
        // The window takes the settings size once the layout is on screen.
        QTest::qWait(2000);
        const QRect window = m_x.geometry(m_x.shownWindowOf(m_app->pid()));
        // Below the rows are the version box and the margins.
        for (int y = window.bottom() - 60; y > window.top() + 60; y -= 16) {
            const int before = m_app->countLines(kLanguagePageLine);
            click({window.left() + 110, y});
            if (QTest::qWaitFor([&] { return m_app->countLines(kLanguagePageLine) > before; }, 600))
                return y;
        }
        qWarning().noquote() << m_x.describeWindowsOf(m_app->pid());
        return 0;
    }

    // Clicks down the language page until the English option takes.
    bool chooseEnglish()
    {
        const QString english = kLanguagePageLine + u"Language Settings"_s;
        const QRect window = m_x.geometry(m_x.shownWindowOf(m_app->pid()));
        const int x = window.left() + 220 + (window.width() - 220) / 2;
        for (int y = window.top() + 60; y < window.bottom() - 20; y += 16) {
            click({x, y});
            if (QTest::qWaitFor([&] { return m_app->hasLine(english); }, 600))
                return true;
        }
        return false;
    }

    // Asks the process to end, then kills it; true once it is gone.
    static bool endProcess(qint64 pid)
    {
        ::kill(pid_t(pid), SIGTERM);
        if (QTest::qWaitFor([pid] { return !processAlive(pid); }, 15000))
            return true;
        ::kill(pid_t(pid), SIGKILL);
        return QTest::qWaitFor([pid] { return !processAlive(pid); }, 5000);
    }

    FakeService m_service;
    XClient m_x;
    QProcess m_tray;
    std::unique_ptr<AppProcess> m_app;
    qint64 m_restarted = 0;
};
TAVOLUNE_TEST(TestE2eSettingsReset)

#include "tst_e2e_settings_reset.moc"
