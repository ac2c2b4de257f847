#include "plugins/x11/x11_focus_tracker.h"
#include "support/test_registry.h"

#include <QTest>

#include <vector>

namespace {

using Decision = X11FocusTracker::Decision;
using WindowId = X11FocusTracker::WindowId;

constexpr WindowId kMain = 0x100;
constexpr WindowId kDialog = 0x300;
constexpr WindowId kGoneDialog = 0x400; // a dialog of the program that is gone
constexpr WindowId kOtherProgram = 0x900;
constexpr WindowId kThirdProgram = 0xa00;

// One fact the window system reports, in the order it comes.
struct Fact
{
    enum Kind {
        Active,
        Hidden,
        DialogClosed,
        Gone,
        Pressed, // a button pressed in another program (or on the desktop)
        Typed, // a key pressed that no window of the program received
        PressedHere, // a key or button pressed in the program (or through its key grabs)
        Refused, // the window manager refused the focus asked back
        AskingBack, // the focus asked back is about to go
        Focused, // a window of the program took the keyboard
        LostKeyboard, // no window of the program has the keyboard any more (Qt's deactivation)
        FocusAskedUnmapped, // the program asks for the focus before its window is mapped
        Mapped // the window is mapped: the focus asked goes (FocusAgain) or not (Nothing)
    } kind;
    WindowId window = 0;
};

Fact active(WindowId window)
{
    return {Fact::Active, window};
}

const Fact pressed{Fact::Pressed};
const Fact typed{Fact::Typed};
const Fact pressedHere{Fact::PressedHere};

} // namespace

Q_DECLARE_METATYPE(std::vector<Fact>)
Q_DECLARE_METATYPE(std::vector<Decision>)

class TestHostFocusTracker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decisions_data()
    {
        QTest::addColumn<std::vector<Fact>>("facts");
        // What each active-window change decides, in order.
        QTest::addColumn<std::vector<Decision>>("expected");

        QTest::newRow("a click in another program")
                << std::vector{active(kMain), pressed, active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Blur};
        // Nothing pressed: the window manager put another window first on its own (a fallback
        // or a window that asked for itself), not the user.
        QTest::newRow("another program takes the focus unasked")
                << std::vector{active(kMain), active(kOtherProgram), active(kMain)}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::Nothing};
        QTest::newRow("nothing active on the way to a dialog")
                << std::vector{active(kMain), active(0), active(kDialog), active(kMain)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Nothing,
                               Decision::Nothing};
        QTest::newRow("nothing active, then a click in another program")
                << std::vector{active(kMain), active(0), pressed, active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Blur};
        QTest::newRow("the program's dialog, then another program, then back")
                << std::vector{active(kMain),         active(kDialog), pressed,
                               active(kOtherProgram), active(kDialog), active(kMain)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Nothing,
                               Decision::Nothing, Decision::Nothing};
        // The dialog closes after the user visited another program: the window manager hands
        // the focus to that program before the window takes it back.
        QTest::newRow("a dialog cancelled after a visit elsewhere")
                << std::vector{active(kMain),   active(kDialog),       active(kOtherProgram),
                               active(kDialog), active(kOtherProgram), active(kMain)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Nothing,
                               Decision::Nothing, Decision::Nothing, Decision::Nothing};
        // The user clicks the dialog's cancel after a visit elsewhere: the window manager's
        // fallback goes to the program focused before the dialog; the focus is asked back.
        QTest::newRow("a dialog the user was in closes")
                << std::vector{active(kMain),
                               active(kDialog),
                               active(kOtherProgram),
                               active(kDialog),
                               pressed,
                               Fact{Fact::DialogClosed},
                               active(0),
                               active(kOtherProgram),
                               active(kMain)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Nothing,
                               Decision::Nothing, Decision::Nothing, Decision::FocusAgain,
                               Decision::Nothing};
        // Asked back and not yet answered, a later click elsewhere is still the user leaving,
        // and so is the window manager's refusal: the window follows it.
        QTest::newRow("asked back, then a click in a third program")
                << std::vector{active(kDialog),       Fact{Fact::DialogClosed},
                               active(kOtherProgram), active(0),
                               active(kOtherProgram), pressed,
                               active(kThirdProgram)}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::Nothing,
                               Decision::Nothing, Decision::Blur};
        QTest::newRow("asked back, then a click in the program asked over")
                << std::vector{active(kDialog),
                               Fact{Fact::DialogClosed},
                               active(kOtherProgram),
                               pressed,
                               active(0),
                               active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::Nothing,
                               Decision::Blur};
        // openbox falls back to the window focused before the dialog after the program asked.
        QTest::newRow("asked back, then the window manager's fallback elsewhere")
                << std::vector{active(kDialog), Fact{Fact::DialogClosed}, active(kOtherProgram),
                               active(kThirdProgram), active(kMain)}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::FocusAgain,
                               Decision::Nothing};
        QTest::newRow("a closed dialog the record still names is the program's")
                << std::vector{active(kMain), Fact{Fact::Gone, kGoneDialog}, active(kGoneDialog),
                               active(kMain)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Nothing};
        QTest::newRow("asked back and refused")
                << std::vector{active(kDialog),
                               Fact{Fact::DialogClosed},
                               active(kOtherProgram),
                               Fact{Fact::Refused},
                               pressed,
                               active(kThirdProgram)}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::Blur,
                               Decision::Nothing};
        // The window manager refuses the request made as the dialog closed, before its fallback.
        QTest::newRow("a dialog closed, the focus refused at once")
                << std::vector{active(kDialog), Fact{Fact::DialogClosed}, Fact{Fact::Refused},
                               active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Blur, Decision::Nothing};
        QTest::newRow("a refusal with nothing asked is no blur")
                << std::vector{active(kMain), Fact{Fact::Refused}}
                << std::vector{Decision::Nothing, Decision::Nothing};
        QTest::newRow("a dialog closed, then the window hidden")
                << std::vector{active(kDialog), Fact{Fact::DialogClosed}, Fact{Fact::Hidden},
                               active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Nothing};
        QTest::newRow("hidden by the program: no blur, whatever comes next")
                << std::vector{active(kMain), Fact{Fact::Hidden}, pressed, active(kOtherProgram),
                               active(0)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Nothing};
        QTest::newRow("a show before the window manager reports the hide")
                << std::vector{active(kMain), Fact{Fact::Hidden},   active(0), active(kMain),
                               pressed,       active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Nothing,
                               Decision::Blur};
        // Handled late, a notice reads the record as it is by then: the window manager's
        // fallback after the dialog went and its answer to the focus asked back name the same
        // window, and a click after that still counts.
        QTest::newRow("a dialog closed, a notice read late, then the user's click")
                << std::vector{active(kDialog),           Fact{Fact::DialogClosed},
                               Fact{Fact::Gone, kDialog}, active(kOtherProgram),
                               active(kOtherProgram),     pressed,
                               active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::Nothing,
                               Decision::Blur};
        // The dialog takes the keyboard, then the user clicks another program; handled late,
        // the record's notices for the dialog read the other program already.
        QTest::newRow("a dialog focused, its notices read late")
                << std::vector{active(kMain), Fact{Fact::Focused, kDialog}, active(0),
                               pressed,       active(kOtherProgram),        active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Nothing,
                               Decision::Nothing, Decision::Nothing};
        // Shown during a stall: the main window takes the keyboard, then the user clicks into
        // another program; handled late, the record is read once for the batch of its notices
        // and names that program already. The main window's own FocusIn, in the stream's order,
        // says it was the user's first.
        QTest::newRow("the main window focused, then a click elsewhere, the record read late")
                << std::vector{Fact{Fact::Focused, kMain}, pressed, active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Blur};
        QTest::newRow("a window of another program focused is no dialog of ours")
                << std::vector{active(kMain), Fact{Fact::Focused, kOtherProgram}, pressed,
                               active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Blur};
        // A click the server orders after the dialog's unmap is still the user's.
        QTest::newRow("a dialog closed, then a click elsewhere after it went")
                << std::vector{active(kDialog), Fact{Fact::DialogClosed}, Fact{Fact::Gone, kDialog},
                               pressed, active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Blur};
        // Handled late (a stalled interface), the fallback and the user's press after it come
        // at once: the focus is asked only when no press came, or the press was in the program.
        QTest::newRow("a fallback, then a press elsewhere before the ask goes: a blur")
                << std::vector{active(kMain), active(kOtherProgram), pressed,
                               Fact{Fact::AskingBack}}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::Blur};
        QTest::newRow("a fallback, then a press in the program: asked")
                << std::vector{active(kMain), active(kOtherProgram), pressedHere,
                               Fact{Fact::AskingBack}}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::FocusAgain};
        QTest::newRow("a fallback with nothing pressed: asked")
                << std::vector{active(kMain), active(kOtherProgram), Fact{Fact::AskingBack}}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::FocusAgain};
        QTest::newRow("decided before the ask goes: nothing more")
                << std::vector{active(kMain), active(kOtherProgram), pressed, active(kThirdProgram),
                               Fact{Fact::AskingBack}}
                << std::vector{Decision::Nothing, Decision::FocusAgain, Decision::Blur,
                               Decision::Nothing};
        // A window manager that frames the window anew (metacity, as the title bar comes back)
        // names no window for a moment and leaves the program without the keyboard: nobody
        // pressed anything, so it was the window manager, and the focus is asked back.
        QTest::newRow("the keyboard lost with nothing pressed")
                << std::vector{active(kMain), active(0), Fact{Fact::LostKeyboard}}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::FocusAgain};
        QTest::newRow("a click on the desktop")
                << std::vector{active(kMain), pressed, active(0), Fact{Fact::LostKeyboard}}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::Blur};
        // The user's Return on the chooser, then the page's new frame: the user pressed nothing
        // outside the program.
        QTest::newRow("a key in the program, then the keyboard lost")
                << std::vector{active(kMain), pressedHere, active(0), Fact{Fact::LostKeyboard}}
                << std::vector{Decision::Nothing, Decision::Nothing, Decision::FocusAgain};
        QTest::newRow("a key in the program, then another program takes the focus unasked")
                << std::vector{active(kMain), pressedHere, active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::FocusAgain};
        // What was pressed before the main window became the user's was the way there.
        QTest::newRow("a press elsewhere before the window was the user's")
                << std::vector{pressed, active(kMain), active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::FocusAgain};
        // A window of the program that went long before (a dialog closed and hidden, its
        // destruction sent only later) is no fallback of the window manager's: the click
        // elsewhere that came before it still counts.
        QTest::newRow("a click elsewhere, then a hidden window of the program destroyed")
                << std::vector{active(kMain), pressed, Fact{Fact::Gone, kGoneDialog},
                               active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::Blur};
        // Shown while the interface stalls: the window manager maps the window, then the user
        // clicks elsewhere, all before the program gets to its mapping.
        QTest::newRow("a focus asked before the mapping, nothing pressed")
                << std::vector{Fact{Fact::FocusAskedUnmapped}, Fact{Fact::Mapped}}
                << std::vector{Decision::FocusAgain};
        QTest::newRow("a focus asked before the mapping, then a click elsewhere")
                << std::vector{Fact{Fact::FocusAskedUnmapped}, pressed, Fact{Fact::Mapped}}
                << std::vector{Decision::Nothing};
        // The user types at once after asking for the window: the keys go nowhere until it has
        // the keyboard, and are no leaving.
        QTest::newRow("a focus asked before the mapping, then keys typed")
                << std::vector{Fact{Fact::FocusAskedUnmapped}, typed, typed, Fact{Fact::Mapped}}
                << std::vector{Decision::FocusAgain};
        QTest::newRow("a focus asked before the mapping, then keys typed and a click elsewhere")
                << std::vector{Fact{Fact::FocusAskedUnmapped}, typed, pressed, typed,
                               Fact{Fact::Mapped}}
                << std::vector{Decision::Nothing};
        QTest::newRow("a focus asked before the mapping, then a key in the program")
                << std::vector{Fact{Fact::FocusAskedUnmapped}, pressedHere, Fact{Fact::Mapped}}
                << std::vector{Decision::FocusAgain};
        QTest::newRow("a focus asked before the mapping, then hidden")
                << std::vector{Fact{Fact::FocusAskedUnmapped}, Fact{Fact::Hidden},
                               Fact{Fact::Mapped}}
                << std::vector{Decision::Nothing};
        // A row chosen in the program's menu, then the menu goes: the window manager's fallback
        // for it is the program's change too.
        QTest::newRow("the program's menu closes, the window manager falls back")
                << std::vector{active(kMain), pressedHere, Fact{Fact::Gone, kDialog},
                               active(kOtherProgram)}
                << std::vector{Decision::Nothing, Decision::FocusAgain};
    }

    void decisions()
    {
        QFETCH(std::vector<Fact>, facts);
        QFETCH(std::vector<Decision>, expected);
        X11UserClock clock;
        X11FocusTracker tracker(clock, [](WindowId window) { return window == kDialog; });
        tracker.mainWindowIs(kMain);
        X11UserClock::Time time = 1000;
        std::vector<Decision> decided;
        for (const Fact &fact : facts) {
            switch (fact.kind) {
            case Fact::Active:
                decided.push_back(tracker.activeWindowIs(fact.window));
                break;
            case Fact::Hidden:
                tracker.mainWindowHidden();
                break;
            case Fact::DialogClosed:
                tracker.dialogClosed();
                break;
            case Fact::Gone:
                tracker.windowGone(fact.window);
                break;
            case Fact::Pressed:
                clock.pressedAnywhere(++time, X11UserClock::Press::Button);
                break;
            case Fact::Typed:
                clock.pressedAnywhere(++time, X11UserClock::Press::Key);
                break;
            case Fact::PressedHere:
                clock.pressedAnywhere(++time, X11UserClock::Press::Button);
                clock.pressedInProgram(time);
                break;
            case Fact::Refused:
                decided.push_back(tracker.focusRefused());
                break;
            case Fact::AskingBack:
                decided.push_back(tracker.askingBack());
                break;
            case Fact::Focused:
                decided.push_back(tracker.programWindowFocused(fact.window));
                break;
            case Fact::LostKeyboard:
                decided.push_back(tracker.programLostKeyboard());
                break;
            case Fact::FocusAskedUnmapped:
                tracker.focusAskedBeforeMapping();
                break;
            case Fact::Mapped:
                decided.push_back(tracker.focusAtMapping() ? Decision::FocusAgain
                                                           : Decision::Nothing);
                break;
            }
        }
        QCOMPARE(decided.size(), expected.size());
        for (std::size_t i = 0; i < decided.size(); ++i)
            QVERIFY2(decided[i] == expected[i], qPrintable(QString::number(i)));
    }
};
TAVOLUNE_TEST(TestHostFocusTracker)

#include "tst_host_focus_tracker.moc"
