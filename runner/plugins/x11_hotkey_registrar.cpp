/*
 * Turns key combinations into passive key grabs on the root window and runs their handlers when
 * the key events come back. Registration maps a Qt key to a keysym and then a keycode, grabs it
 * under four lock states and records it in m_grabs; the event filter matches presses against those
 * records and uses m_pressed to pair each release with its press. Several identifiers may share
 * one combination: the first takes the grab from the server, and releasing one by one gives it
 * back with the last.
 */
#include "plugins/x11_hotkey_registrar.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QKeySequence>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint32_t kNumLockKeysym = 0xff7f;
// The modifiers a hotkey is made of; other state bits (locks, mouse buttons) are ignored.
constexpr std::uint16_t kHotkeyMods =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// xcb allocates replies with malloc, so they must go back through free, not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

QString combinationText(const SystemHotkey &hotkey)
{
    return QKeySequence(QKeyCombination(hotkey.modifiers, hotkey.key))
            .toString(QKeySequence::PortableText);
}

void sayInPlace(const QString &text)
{
    qDebug().noquote() << u"⌨️ 全局快捷键已就位: "_s + text;
}

void sayReleased(const QString &text)
{
    qDebug().noquote() << u"⌨️ 全局快捷键已释放: "_s + text;
}

} // namespace

X11HotkeyRegistrar::X11HotkeyRegistrar()
{
    if (qGuiApp) {
        if (const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            m_connection = x11->connection();
    }
    if (m_connection) {
        // The iterator starts at the first screen of the setup, so the grabs sit on that screen's
        // root.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_quitWatch = std::make_unique<QObject>();
        // The watch object is the connection's context: destroying it disconnects the lambda,
        // which holds a bare `this`.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         m_quitWatch.get(), [this] { releaseAll(); });
    }
}

X11HotkeyRegistrar::~X11HotkeyRegistrar()
{
    if (!m_connection)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    releaseAll();
}

void X11HotkeyRegistrar::releaseAll()
{
    // Emptying m_grabs first means a second call, as from the destructor after aboutToQuit, finds
    // nothing to ungrab or log.
    const QList<Grab> grabs = std::exchange(m_grabs, {});
    m_pressed.clear();
    for (const Grab &grab : grabs)
        ungrab(grab.keycode, grab.mask, 4);
    xcb_flush(m_connection);
    for (const Grab &grab : grabs)
        sayReleased(grab.text);
}

void X11HotkeyRegistrar::release(const Grab &grab)
{
    if (holdsOther(grab))
        return;
    // The 4 covers the whole list lockVariants returns.
    ungrab(grab.keycode, grab.mask, 4);
    xcb_flush(m_connection);
    sayReleased(grab.text);
}

std::uint32_t X11HotkeyRegistrar::keysymOf(Qt::Key key)
{
    // Key_C is two past Key_A, so it gives 'a' + 2 = 0x63. The lowercase keysym is the one found
    // in the unshifted column that keycodeOf searches first.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::uint32_t('a' + (key - Qt::Key_A)); // Latin-1 keysyms are the characters
    switch (key) {
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Escape:
        return 0xff1b;
    default:
        return 0;
    }
}

std::uint16_t X11HotkeyRegistrar::maskOf(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

std::uint8_t X11HotkeyRegistrar::keycodeOf(xcb_connection_t *connection, std::uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const std::uint8_t first = setup->min_keycode;
    // Keycodes 8 to 255 give 248, which fits the byte the request takes.
    const std::uint8_t count = std::uint8_t(setup->max_keycode - first + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, first, count), nullptr));
    if (!reply)
        return 0;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perKeycode = reply->keysyms_per_keycode;
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    // The unshifted column first, so that a letter finds its own key, not a shifted symbol.
    for (int column = 0; column < perKeycode; ++column) {
        // The table is flat, with perKeycode entries for each keycode. With first 8 and 7 entries
        // each, index 210 is column 0 of keycode 8 + 210 / 7 = 38.
        for (int i = column; i < length; i += perKeycode) {
            if (keysyms[i] == keysym)
                return std::uint8_t(first + i / perKeycode);
        }
    }
    return 0;
}

// The NumLock modifier is set by the keyboard mapping, so this looks for the modifier row that
// lists its keycode. Row 4 gives 1 << 4 = 0x10, which is Mod2, also the fallback when a look-up
// fails.
std::uint16_t X11HotkeyRegistrar::numLockMask() const
{
    const std::uint8_t numLock = keycodeOf(m_connection, kNumLockKeysym);
    // Unused slots of the modifier map hold 0, so a missing key must not reach the search below.
    if (numLock == 0)
        return XCB_MOD_MASK_2;
    Reply<xcb_get_modifier_mapping_reply_t> reply(xcb_get_modifier_mapping_reply(
            m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!reply)
        return XCB_MOD_MASK_2;
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (keycodes[modifier * perModifier + i] == numLock)
                return std::uint16_t(1u << modifier);
        }
    }
    return XCB_MOD_MASK_2;
}

// The server compares a grab's modifiers exactly, hence a variant for each lock state. With
// NumLock on Mod2 the list is 0, 0x10, 0x02 and 0x12.
QList<std::uint16_t> X11HotkeyRegistrar::lockVariants() const
{
    const std::uint16_t numLock = numLockMask();
    return {0, numLock, XCB_MOD_MASK_LOCK, std::uint16_t(numLock | XCB_MOD_MASK_LOCK)};
}

// Only queues the requests; the callers flush once they have queued all of theirs.
void X11HotkeyRegistrar::ungrab(std::uint8_t keycode, std::uint16_t mask, int variants)
{
    const QList<std::uint16_t> locks = lockVariants();
    for (int i = 0; i < variants && i < locks.size(); ++i)
        xcb_ungrab_key(m_connection, keycode, m_root, std::uint16_t(mask | locks.at(i)));
}

bool X11HotkeyRegistrar::holdsOther(const Grab &grab) const
{
    return std::any_of(m_grabs.cbegin(), m_grabs.cend(), [&grab](const Grab &g) {
        return g.identifier != grab.identifier && g.keycode == grab.keycode && g.mask == grab.mask;
    });
}

// Has no co_await: it blocks on the server's replies and then finishes. A failure carries its
// reason as text, success an empty Outcome.
QCoro::Task<HotkeyRegistrar::Outcome> X11HotkeyRegistrar::registerHotkey(SystemHotkey hotkey,
                                                                         Handler handler)
{
    if (!m_connection)
        co_return Outcome{u"no X11 display"_s};
    const std::uint32_t keysym = keysymOf(hotkey.key);
    // Keysym 0 marks empty slots in the keyboard mapping, so looking it up could return an
    // unrelated key.
    const std::uint8_t keycode = keysym ? keycodeOf(m_connection, keysym) : 0;
    if (keycode == 0)
        co_return Outcome{u"the keyboard has no such key"_s};

    Grab grab{hotkey.identifier, keycode, maskOf(hotkey.modifiers), combinationText(hotkey),
              std::move(handler)};
    // Our own grab of the same combination (another feature's) is already in place.
    if (!holdsOther(grab)) {
        const QList<std::uint16_t> locks = lockVariants();
        QList<xcb_void_cookie_t> cookies;
        for (const std::uint16_t lock : locks) {
            // Not owner-events: the keys reach the root window even while our own window has
            // the focus, so the filter sees every press the same way.
            cookies.append(xcb_grab_key_checked(m_connection, 0, m_root,
                                                std::uint16_t(grab.mask | lock), keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool refused = false;
        // xcb keeps the error of a checked request until it is asked for, so the loop goes on
        // after a refusal to collect and free the rest.
        for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
            // BadAccess when another client holds the variant; any error refuses.
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                refused = true;
                std::free(error);
            }
        }
        if (refused) {
            // Give back the variants that were taken; an ungrab of one not held is harmless.
            ungrab(keycode, grab.mask, int(locks.size()));
            xcb_flush(m_connection);
            co_return Outcome{u"the combination is held by another application"_s};
        }
    }
    // Said after the server has taken every variant: a press from now on reaches the filter.
    sayInPlace(grab.text);
    // Moved last, because the log line above still reads the text.
    m_grabs.append(std::move(grab));
    co_return Outcome{};
}

QCoro::Task<> X11HotkeyRegistrar::unregisterHotkey(QString identifier)
{
    const auto it = std::find_if(m_grabs.cbegin(), m_grabs.cend(), [&identifier](const Grab &g) {
        return g.identifier == identifier;
    });
    if (it == m_grabs.cend())
        co_return;
    // Copied because erase ends the iterator, and release needs the values afterwards.
    const Grab grab = *it;
    m_grabs.erase(it);
    if (m_connection)
        release(grab);
}

QCoro::Task<> X11HotkeyRegistrar::unregisterAll()
{
    // Without a connection registerHotkey refuses everything, so there are no grabs to give back.
    if (m_connection)
        releaseAll();
    else
        m_pressed.clear();
    co_return;
}

bool X11HotkeyRegistrar::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by a client; without it the type compares equal either
    // way.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // xcb gives key releases the same layout as presses, so one cast serves both.
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    // Grabs on the root report the root as their event window; keys delivered to another window go
    // on to Qt.
    if (key->root != m_root || key->event != m_root)
        return false;

    // Handlers are copied out before they run, so one that registers or unregisters a hotkey
    // cannot change m_grabs under the loop.
    QList<Handler> handlers;
    if (type == XCB_KEY_PRESS) {
        QStringList identifiers;
        // Ctrl+Alt with NumLock on Mod2 arrives as 0x1c; the lock bit drops out and 0x0c is left,
        // the mask the grab recorded.
        const std::uint16_t mask = key->state & kHotkeyMods;
        for (const Grab &grab : std::as_const(m_grabs)) {
            if (grab.keycode == key->detail && grab.mask == mask) {
                identifiers.append(grab.identifier);
                handlers.append(grab.handler);
            }
        }
        if (!identifiers.isEmpty())
            m_pressed.append({key->detail, identifiers});
        for (const Handler &handler : std::as_const(handlers))
            handler(KeyEvent::down);
    } else {
        // Matched by keycode alone, since the modifiers may have been let go first.
        const auto pressed =
                std::find_if(m_pressed.begin(), m_pressed.end(),
                             [key](const auto &entry) { return entry.first == key->detail; });
        if (pressed == m_pressed.end())
            return false;
        const QStringList identifiers = pressed->second;
        m_pressed.erase(pressed);
        // Looked up again by identifier: a hotkey unregistered while its key was down gets no up
        // event.
        for (const Grab &grab : std::as_const(m_grabs)) {
            if (identifiers.contains(grab.identifier))
                handlers.append(grab.handler);
        }
        for (const Handler &handler : std::as_const(handlers))
            handler(KeyEvent::up);
    }
    // True keeps the event from Qt's own handling; a key event that ran no handler passes through.
    return !handlers.isEmpty();
}
