#pragma once

#include "support/app_process.h"
#include "support/desktop_driver.h"
#include "support/fake_service.h"
#include "support/x_client.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace testsupport {

// The environment entry every program a test starts carries (and hands down to a restart).
QByteArray ownerMark();
// The processes of the tavolune program that this test suite started: all of them, or those whose
// home is `home`. Programs of other users, homes or suites are never listed.
QList<qint64> runningPrograms(const QString &home = {});
// The parent of a process, 0 when it cannot be read (gone).
qint64 parentProcessOf(qint64 pid);
// Alive and not a zombie waiting for its parent.
bool processAlive(qint64 pid);
inline QList<qint64> programsWithHome(const QString &home)
{
    return runningPrograms(home);
}
// Asks a process to end, then kills it; true once it is gone.
bool endProcess(qint64 pid);

// What every end-to-end test class holds and does around the real program on the test desktop:
// the fake service, an X connection, a tray host and the program, its start and its end after
// each test. A test class inherits it beside QObject; one per test class, living as long as it.
class E2eFixture
{
protected:
    // In initTestCase: no program of an earlier test runs any more (one still running after a
    // while is killed, and said), the test desktop is X11, the service listens with the payload key that the
    // program is started with, and X answers. Says what failed.
    bool setUpDesktop();

    // Docks a tray host at the top right, for tests of the tray icon and its menu.
    bool startTray();

    // A new program with a home of its own, not started yet: the test prepares its folders first.
    AppProcess &newProgram();
    // Chooses the interface language in the program's preferences, as a user who switched to it
    // before the start.
    void chooseLanguage(const QString &languageCode, const QString &countryCode);
    // The program's preferences: $XDG_CONFIG_HOME/tavolune/preferences.ini.
    QString preferencesFile() const;

    // Starts the program (a new one unless newProgram() made it) and waits until `ready` holds,
    // by default until its window is on screen.
    bool startProgram(const std::function<bool()> &ready = {});

    // The program's main window is on screen.
    bool shown();
    // The window's frame and content once they have stood still as long as a hand takes to
    // reach for them: a loaded window manager may frame a new window where it was asked and only
    // then move the frame to its place, and a person grabs what stays, not that passing frame.
    std::pair<QRect, QRect> standingFrame(xcb_window_t window);
    // The window manager's close button, once. True once no window is shown.
    bool closeWindow();
    // Presses a hotkey of the program once, after the program has said its grab is in place.
    bool pressHotkey(const QString &keys);
    // A round trip through the program's event loop (AppProcess::roundTrip): what the program
    // had to handle before it is done.
    bool roundTrip();

    // Once the program's window stands still and the program has handled its last move: what
    // it tells about its widgets' places is where they are on screen.
    bool settleWindow();
    // Once the window has settled, one click on what the program shows of `kind` named `name`;
    // where it clicked, empty when it found nothing (and said so).
    QRect clickShown(const QString &name, AccessibleKind kind = AccessibleKind::Any);
    // Gives `feature` ("FeatureKey.showWindow", shown as `featureName`, "显示窗口") the hotkey
    // `combination` ("ctrl+alt+j") on the hotkey page: one click on the row's recorder, found by
    // what it says to a screen reader, then one press of the combination; true once the program
    // says it saved it for the feature. The program runs with accessibility on.
    bool recordHotkey(const QString &featureName, const QString &feature,
                      const QString &combination);

    // On the settings window: a click on the navigation row named `row` ("通用设置") builds the
    // general page.
    bool openGeneralPage(const QString &row);
    // A click on the page's button named `button` opens its dialog, titled `title`.
    bool openResetDialog(const QString &button, const QString &title);

    // Copies with xclip; true once it owns the clipboard. Its foreground half ends once it has
    // handed the contents to a background half, which asks for the clipboard only when it next
    // talks to the server: until the owner changed, a later copy could be overtaken by this one.
    bool copyWithXclip(const QString &type, const QByteArray &bytes);

    // In cleanup: after a failed test the program's last lines, then the program, every program
    // on its home (a successor it started) and the tray host end.
    void endProgram(int tailLines = 60);

    FakeService m_service;
    XClient m_x;
    TrayHost m_tray;
    std::unique_ptr<AppProcess> m_app;
};

} // namespace testsupport
