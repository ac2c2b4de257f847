/*
 * Starts the real program on an X11 test desktop, works it through clicks, keys and the clipboard,
 * and ends it with whatever it left running. A test class calls setUpDesktop() first, then
 * newProgram() or startProgram(), then the user actions, and endProgram() last. An action notes a
 * log count or a window before it acts and polls for a change afterwards, so that earlier output
 * cannot pass for its result. The process helpers read /proc and recognise the suite's own
 * programs by the entry that ownerMark() builds.
 */
#include "support/e2e_fixture.h"

#include "support/e2e_values.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <signal.h>

using namespace Qt::StringLiterals;

namespace testsupport {

QByteArray ownerMark()
{
    // The test's own home and display: another suite runs in a desktop session of its own, and a
    // program nobody started from a test carries no mark at all.
    return "TAVOLUNE_TEST_OWNER=" + qgetenv("HOME") + '@' + qgetenv("DISPLAY");
}

// Reads each numeric /proc entry afresh, so the list is a snapshot: a process may end before the
// caller acts on it. One that ends during the scan fails a check or an open and is skipped.
QList<qint64> runningPrograms(const QString &home)
{
    QList<qint64> found;
    const QByteArray owner = ownerMark();
    const QByteArray wanted = "HOME=" + home.toLocal8Bit();
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !processAlive(pid))
            continue;
        if (QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget().section(u'/', -1)
            != u"tavolune"_s)
            continue;
        QFile environ(u"/proc/%1/environ"_s.arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        // The entries are separated by NUL and compared whole, so HOME=/tmp/a does not match a
        // program that runs with HOME=/tmp/ab.
        const QList<QByteArray> variables = environ.readAll().split('\0');
        if (variables.contains(owner) && (home.isEmpty() || variables.contains(wanted)))
            found.append(pid);
    }
    return found;
}

qint64 parentProcessOf(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one. In "42 (a b) S 7 1" it is at index 7, the rest from index 9
    // is "S 7 1", and field 1 gives the parent, 7.
    const qsizetype close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return close > 0 && fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

bool processAlive(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    // The state letter follows ") ". An ended process keeps its /proc entry until its parent
    // collects it, so an entry alone does not prove that it lives.
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

// Allows 15 seconds after SIGTERM and 5 more after SIGKILL. The pid must be a positive process id,
// since kill() takes 0 for the caller's whole process group.
bool endProcess(qint64 pid)
{
    ::kill(pid_t(pid), SIGCONT); // a test may have held it
    ::kill(pid_t(pid), SIGTERM);
    if (QTest::qWaitFor([pid] { return !processAlive(pid); }, 15000))
        return true;
    ::kill(pid_t(pid), SIGKILL);
    return QTest::qWaitFor([pid] { return !processAlive(pid); }, 5000);
}

bool E2eFixture::setUpDesktop()
{
    // A program of an earlier class would still hold the hotkeys, the clipboard and the port.
    if (!QTest::qWaitFor([] { return runningPrograms().isEmpty(); }, e2e::kStartTimeout)) {
        // Listed again after the wait, so that only what outlasted it is killed. A leftover
        // program is reported but does not fail the setup.
        for (const qint64 pid : runningPrograms()) {
            qWarning().noquote() << u"a program of an earlier test still runs:"_s << pid;
            endProcess(pid);
        }
    }
    if (QGuiApplication::platformName() != u"xcb"_s) {
        qWarning().noquote() << u"not on the X test desktop:"_s << QGuiApplication::platformName();
        return false;
    }
    // Set before the service listens and before a program starts, since both sides have to work
    // with the same key.
    qputenv("TAVOLUNE_PAYLOAD_KEY", e2e::kPayloadKey);
    if (!m_service.listen()) {
        qWarning("the fake service does not listen");
        return false;
    }
    if (!m_x.ok()) {
        qWarning("no connection to the X server");
        return false;
    }
    return true;
}

bool E2eFixture::startTray()
{
    return m_tray.start(m_x, e2e::kEventTimeout);
}

// Replaces the program held so far, which ends the life of the old object: references from an
// earlier call must not be used any more.
AppProcess &E2eFixture::newProgram()
{
    m_app = std::make_unique<AppProcess>();
    return *m_app;
}

// Needs newProgram() first, for the home directory. The settings object writes its file when it is
// destroyed at the end of this method, so a program started afterwards finds both values.
void E2eFixture::chooseLanguage(const QString &languageCode, const QString &countryCode)
{
    QSettings preferences(preferencesFile(), QSettings::IniFormat);
    preferences.setValue(u"locale_languageCode"_s, languageCode);
    preferences.setValue(u"locale_countryCode"_s, countryCode);
}

QString E2eFixture::preferencesFile() const
{
    return m_app->homeDirectory() + u"/.config/tavolune/preferences.ini"_s;
}

// `ready` is called repeatedly, and once more after a successful wait, so it must bear repetition.
// That last call decides the result: the wait also ends when the program has ended, which is no
// success by itself.
bool E2eFixture::startProgram(const std::function<bool()> &ready)
{
    if (!m_app)
        newProgram();
    if (!m_app->start(m_service.baseUrl()))
        return false;
    const std::function<bool()> started = ready ? ready : [this] {
        return shown();
    };
    // A program that ended (a sanitizer report, a crash) is not waited for.
    return QTest::qWaitFor([&] { return started() || !m_app->isRunning(); }, e2e::kStartTimeout)
            && started();
}

bool E2eFixture::shown()
{
    return m_x.shownWindowOf(m_app->pid()) != 0;
}

// Each change of the frame or the content restarts the 300 ms of stillness: with a last move seen
// 120 ms after the start, the result comes at about 420 ms. If the window keeps moving until the
// timeout, the last geometry seen is returned with a warning.
std::pair<QRect, QRect> E2eFixture::standingFrame(xcb_window_t window)
{
    std::pair<QRect, QRect> seen{m_x.frameGeometry(window), m_x.geometry(window)};
    QElapsedTimer still;
    still.start();
    const bool stood = QTest::qWaitFor(
            [&] {
                const std::pair<QRect, QRect> now{m_x.frameGeometry(window), m_x.geometry(window)};
                if (now != seen) {
                    seen = now;
                    still.restart();
                }
                return still.elapsed() >= 300;
            },
            e2e::kEventTimeout);
    if (!stood)
        qWarning() << "the window never stood still:" << seen.first;
    return seen;
}

bool E2eFixture::closeWindow()
{
    return closeShownWindow(m_x, m_app->pid(), e2e::kEventTimeout);
}

bool E2eFixture::pressHotkey(const QString &keys)
{
    return testsupport::pressHotkey(*m_app, keys, e2e::kEventTimeout);
}

bool E2eFixture::roundTrip()
{
    return m_app->roundTrip(e2e::kEventTimeout);
}

// Stillness comes first, so that the round trip follows the last move. A window that never stood
// still only gives a warning; the round trip alone decides the result.
bool E2eFixture::settleWindow()
{
    (void)standingFrame(m_x.shownWindowOf(m_app->pid()));
    return roundTrip();
}

QRect E2eFixture::clickShown(const QString &name, AccessibleKind kind)
{
    if (!settleWindow())
        return {};
    const QRect area = waitForAccessible(m_app->pid(), name, e2e::kEventTimeout, kind);
    if (!area.isEmpty())
        clickAt(area.center());
    return area;
}

// Goes through two stages, each proven by the log: the click must start a recording for this
// feature, and only then is the combination pressed, or the keys would reach a program that is not
// recording.
bool E2eFixture::recordHotkey(const QString &featureName, const QString &feature,
                              const QString &combination)
{
    const AppProcess &app = *m_app;
    const QString anyStart = u"开始录制 "_s;
    const QString started = anyStart + feature;
    const QString saved = u"快捷键已保存 "_s;
    // The newest log line with the marker, or an empty string, which ends with no feature name and
    // so counts as no match.
    const auto last = [&](const QString &marker) {
        const QStringList &lines = app.lines();
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (it->contains(marker))
                return *it;
        }
        return QString();
    };
    const QString recorder = u"快捷键设置: "_s + featureName;
    const int before = app.countLines(started);
    const QRect area = clickShown(recorder);
    if (area.isEmpty())
        return false;
    if (!QTest::qWaitFor(
                [&] {
                    // The count shows that a new line came, the ending that the latest recording
                    // belongs to this feature. A search for "FeatureKey.show" would also count
                    // "FeatureKey.showWindow", but the ending tells them apart.
                    return app.countLines(started) > before && last(anyStart).endsWith(feature);
                },
                e2e::kEventTimeout)) {
        qWarning().noquote() << u"a click on"_s << recorder << area << u"started no recording"_s;
        return false;
    }
    // Counts saves of every feature, taken before the keys go out. The first new save ends the
    // wait, and it must name this feature.
    const int savesBefore = app.countLines(saved);
    pressKeys(combination);
    // A loaded machine may take many seconds to store it.
    if (QTest::qWaitFor([&] { return app.countLines(saved) > savesBefore; }, e2e::kStoreTimeout)
        && last(saved).endsWith(feature))
        return true;
    qWarning().noquote() << combination << u"was not saved for"_s << feature;
    return false;
}

bool E2eFixture::openGeneralPage(const QString &row)
{
    const QString generalPage = u"⚙️ GeneralSettingsPage: "_s;
    // Taken before the click, since the page may have been built earlier in the same run and its
    // old lines are still in the log.
    const int before = m_app->countLines(generalPage);
    // The row, not the heading above it that may say the same.
    const QRect area = clickShown(row, AccessibleKind::Focusable);
    if (area.isEmpty())
        return false;
    if (QTest::qWaitFor([&] { return m_app->countLines(generalPage) > before; },
                        e2e::kEventTimeout))
        return true;
    qWarning().noquote() << u"the general page was not built after a click on"_s << row << area
                         << u"\n"_s + m_x.describeWindowsOf(m_app->pid());
    return false;
}

bool E2eFixture::openResetDialog(const QString &button, const QString &title)
{
    const QRect area = clickShown(button, AccessibleKind::Button);
    if (area.isEmpty())
        return false;
    // A dialog names its window after its title.
    const auto dialogShown = [&] {
        // The window list is fetched anew at each poll, as the dialog's window may not exist yet.
        // An unmapped window with the right title does not count, and the title may go on after
        // `title`.
        const QList<xcb_window_t> windows = m_x.windowsOfProcess(m_app->pid());
        return std::any_of(windows.cbegin(), windows.cend(), [&](xcb_window_t window) {
            return m_x.isViewable(window) && m_x.title(window).startsWith(title);
        });
    };
    if (QTest::qWaitFor(dialogShown, e2e::kEventTimeout))
        return true;
    qWarning().noquote() << u"no dialog after a click on"_s << button << area
                         << u"\n"_s + m_x.describeWindowsOf(m_app->pid());
    return false;
}

bool E2eFixture::copyWithXclip(const QString &type, const QByteArray &bytes)
{
    // The owner before the copy, against which the change is measured below.
    const xcb_window_t before = m_x.selectionOwner("CLIPBOARD");
    QProcess xclip;
    // Its background half keeps the pipes: leave its output alone.
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, type});
    if (!xclip.waitForStarted(10000))
        return false;
    xclip.write(bytes);
    // xclip reads its input to the end, so it takes over the clipboard only after this channel is
    // closed.
    xclip.closeWriteChannel();
    // The test's events go on meanwhile: the program may ask this process about the clipboard it
    // held until then.
    if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; },
                         e2e::kEventTimeout))
        return false;
    return QTest::qWaitFor(
            [&] {
                const xcb_window_t owner = m_x.selectionOwner("CLIPBOARD");
                // Zero means that nobody owns the clipboard, as can happen between two owners, so
                // a mere difference from `before` is not enough.
                return owner != 0 && owner != before;
            },
            e2e::kEventTimeout);
}

// Works without a program too, and then only stops the tray host. Afterwards m_app is empty, so
// the next startProgram() makes a new program with a new home.
void E2eFixture::endProgram(int tailLines)
{
    const QString home = m_app ? m_app->homeDirectory() : QString();
    // Its successors too (a restart), before the home they run on goes with the program.
    if (!home.isEmpty()) {
        for (const qint64 pid : runningPrograms(home)) {
            // The fixture's own program is left to stop() below, so that its last output is in the
            // log before the tail is printed.
            if (pid != m_app->pid())
                endProcess(pid);
        }
    }
    if (m_app) {
        // Stopped first: what it writes on its way out (a leak report) belongs to the test.
        m_app->stop();
        if (QTest::currentTestFailed())
            qWarning().noquote() << u"program output (all of it is in %1):\n"_s.arg(
                                            m_app->logFile())
                            + m_app->tail(tailLines);
    }
    m_app.reset();
    m_tray.stop();
}

} // namespace testsupport
