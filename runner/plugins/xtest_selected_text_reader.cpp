/*
 * Puts the selected text on the clipboard and reports whether that worked. copySelection() is a
 * coroutine that first polls the keyboard until the hotkey is released, then looks at the class of
 * the active window. For a terminal it copies the PRIMARY selection; otherwise it sends Ctrl+C,
 * and success then depends on the clipboard changing in time. The text itself is not returned: on
 * success the caller finds it on the clipboard.
 */
#include "plugins/xtest_selected_text_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <qcorosignal.h>
#include <qcorotimer.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How long the hotkey's keys may stay down, and how long the copy may take to arrive.
constexpr auto kReleaseWait = 700ms;
constexpr auto kCopyWait = 1000ms;
// Waiting is counted in these steps, not by a clock: 47 pauses make 705 ms, the first count past
// the 700 allowed.
constexpr auto kPollStep = 15ms;

// Null without an application object or when Qt does not run on X11; copySelection() reports that
// as a failure. The display belongs to Qt and must not be closed here.
Display *x11Display()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

struct HeldKeys
{
    bool modifiers = false; // would turn Ctrl+C into another shortcut
    bool any = false;
};

// Reads the whole keyboard at once: 32 bytes with one bit for each of 256 key codes. Key code 37,
// for example, is bit 5 of byte 4 (37 / 8 = 4, 37 % 8 = 5). Key code 0 means that no key carries
// the symbol, so it is skipped.
HeldKeys heldKeys(Display *display)
{
    char keys[32];
    XQueryKeymap(display, keys);
    HeldKeys held;
    held.any = std::ranges::any_of(keys, [](char byte) { return byte != 0; });
    for (const KeySym sym : {XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_Shift_L, XK_Shift_R,
                             XK_Super_L, XK_Super_R, XK_Meta_L, XK_Meta_R, XK_ISO_Level3_Shift}) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))))
            held.modifiers = true;
    }
    return held;
}

// Gives the instance name and the class of the active window as two lines, which isTerminalClass()
// splits again. When no active window or class is found the result is empty; copySelection() then
// treats the window as no terminal and sends Ctrl+C.
QString activeWindowClass(Display *display)
{
    // True asks only for an existing atom: if nobody has made it, no window manager can have set
    // the property.
    const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (activeAtom == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    const int status =
            XGetWindowProperty(display, DefaultRootWindow(display), activeAtom, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &remaining, &data);
    if (status != Success || !data || count == 0) {
        if (data)
            XFree(data);
        return {};
    }
    // Xlib hands out 32-bit property items as longs, so the item can be read as a Window; it has
    // to be copied before XFree.
    const Window window = *reinterpret_cast<Window *>(data);
    XFree(data);
    if (window == None)
        return {};
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(display, window, &hint))
        return {};
    const QString result =
            QString::fromLocal8Bit(hint.res_name) + u'\n' + QString::fromLocal8Bit(hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

// Waits for the clipboard to change, up to the limit.
QCoro::Task<bool> clipboardChanged(QClipboard *clipboard, std::chrono::milliseconds limit)
{
    // Any change counts, whoever makes it; the result is empty when the limit passes first.
    auto changing = qCoro(clipboard, &QClipboard::dataChanged, limit);
    const auto result = co_await std::move(changing);
    co_return result.has_value();
}

} // namespace

// Either line of the class may match, in any letter case. Listed names match as a whole, so "st"
// does not catch "test"; the two endings also take names not listed, such as
// "org.example.Terminal". An empty class gives false.
bool XTestSelectedTextReader::isTerminalClass(const QString &wmClass)
{
    static const QStringList terminals = {u"xterm"_s,
                                          u"uxterm"_s,
                                          u"urxvt"_s,
                                          u"rxvt"_s,
                                          u"gnome-terminal"_s,
                                          u"gnome-terminal-server"_s,
                                          u"konsole"_s,
                                          u"xfce4-terminal"_s,
                                          u"terminator"_s,
                                          u"tilix"_s,
                                          u"alacritty"_s,
                                          u"kitty"_s,
                                          u"st"_s,
                                          u"st-256color"_s,
                                          u"lxterminal"_s,
                                          u"mate-terminal"_s,
                                          u"qterminal"_s,
                                          u"terminology"_s,
                                          u"wezterm"_s,
                                          u"org.wezfurlong.wezterm"_s,
                                          u"foot"_s,
                                          u"footclient"_s,
                                          u"sakura"_s,
                                          u"guake"_s,
                                          u"tilda"_s,
                                          u"yakuake"_s,
                                          u"cool-retro-term"_s,
                                          u"eterm"_s,
                                          u"termite"_s,
                                          u"deepin-terminal"_s,
                                          u"kgx"_s,
                                          u"ptyxis"_s,
                                          u"blackbox"_s,
                                          u"contour"_s,
                                          u"hyper"_s,
                                          u"tabby"_s};
    for (const QString &part : wmClass.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = part.toLower();
        if (terminals.contains(name) || name.endsWith(u"-terminal"_s)
            || name.endsWith(u".terminal"_s))
            return true;
    }
    return false;
}

QCoro::Task<SelectedTextReader::Outcome> XTestSelectedTextReader::copySelection()
{
    Display *display = x11Display();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!display || !clipboard)
        co_return Outcome{false, u"X11 display not available"_s};

    // The hotkey's key grab stays active until its own key is up, whatever happened to the
    // modifiers (many release them first): keys sent before that go to the grabbing program, not
    // to the focused window, and the copy is lost.
    auto waited = std::chrono::milliseconds(0);
    for (HeldKeys held = heldKeys(display); held.any; held = heldKeys(display)) {
        if (waited >= kReleaseWait) {
            // A modifier still down would join the simulated keys and make, say, Ctrl+Shift+C of
            // them, so nothing is sent.
            if (held.modifiers)
                co_return Outcome{false, u"hotkey modifiers still held"_s};
            break; // a key that never comes up must not stop every copy
        }
        auto pause = QCoro::sleepFor(kPollStep);
        co_await std::move(pause);
        waited += kPollStep;
    }

    if (isTerminalClass(activeWindowClass(display))) {
        // Ctrl+C interrupts the program in a terminal; take what is selected there instead.
        const QString primary = clipboard->text(QClipboard::Selection);
        if (primary.isEmpty())
            co_return Outcome{false, u"nothing selected in the terminal"_s};
        // The text is set here directly, so there is no answer from another program to wait for.
        clipboard->setText(primary, QClipboard::Clipboard);
        co_return Outcome{true, {}};
    }

    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        co_return Outcome{false, u"the XTEST extension is missing"_s};
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode c = XKeysymToKeycode(display, XK_c);
    if (control == 0 || c == 0)
        co_return Outcome{false, u"no key code for Ctrl+C"_s};

    // Start listening before the keys go out: the owner may answer at once.
    QCoro::Task<bool> changed = clipboardChanged(clipboard, kCopyWait);
    // The keys are released in reverse order, as by hand; without the releases the server would go
    // on treating them as held down.
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, c, True, CurrentTime);
    XTestFakeKeyEvent(display, c, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    // Xlib buffers requests: without the flush the keys might still lie in the buffer while the
    // coroutine waits for their effect.
    XFlush(display);
    // The task started when it was made, as QCoro tasks do, so its 1000 ms count from before the
    // key presses.
    const bool clipboardChangedInTime = co_await std::move(changed);
    if (!clipboardChangedInTime)
        co_return Outcome{false, u"the clipboard did not change"_s};
    co_return Outcome{true, {}};
}
