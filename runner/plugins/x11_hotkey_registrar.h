#pragma once

#include "host_api/hotkey_registrar.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

// System-wide hotkeys on X11: passive key grabs on the root window, one for each combination of
// NumLock and CapsLock so that neither lock stops a hotkey, read back by a native event filter.
// Grabs are checked requests: a combination another client holds (BadAccess) fails the
// registration and never reaches Qt's error handling. Without an X11 display every registration
// fails. A grab put in place and a grab given back are said in the log ("Ctrl+Alt+H"), so that
// whoever presses the keys from outside knows when they work. Main thread only.
class X11HotkeyRegistrar final : public HotkeyRegistrar, public QAbstractNativeEventFilter
{
public:
    X11HotkeyRegistrar();
    ~X11HotkeyRegistrar() override;

    QCoro::Task<Outcome> registerHotkey(SystemHotkey hotkey, Handler handler) override;
    QCoro::Task<> unregisterHotkey(QString identifier) override;
    QCoro::Task<> unregisterAll() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // The X keysym of a key the hotkeys use (Space, Return, Escape, A to Z); 0 for others.
    static std::uint32_t keysymOf(Qt::Key key);
    // The X modifier mask of Qt modifiers (Alt is Mod1, Meta the Super key's Mod4).
    static std::uint16_t maskOf(Qt::KeyboardModifiers modifiers);
    // The first keycode that produces `keysym`; 0 when the keyboard has none.
    static std::uint8_t keycodeOf(xcb_connection_t *connection, std::uint32_t keysym);

private:
    struct Grab
    {
        QString identifier;
        std::uint8_t keycode = 0;
        std::uint16_t mask = 0;
        QString text; // as the log names it
        Handler handler;
    };

    std::uint16_t numLockMask() const;
    QList<std::uint16_t> lockVariants() const;
    void ungrab(std::uint8_t keycode, std::uint16_t mask, int variants);
    // Gives back the grab's combination unless another of ours still uses it, and says so.
    void release(const Grab &grab);
    // Gives back every grab and says so.
    void releaseAll();
    bool holdsOther(const Grab &grab) const;

    xcb_connection_t *m_connection = nullptr;
    // Ends with this object: the grabs go when the program is about to end, before its
    // successor on the same desktop takes them.
    std::unique_ptr<QObject> m_quitWatch;
    std::uint32_t m_root = 0;
    QList<Grab> m_grabs;
    // Keys whose press ran handlers: their release goes to the same ones, whatever the modifiers
    // are by then.
    QList<std::pair<std::uint8_t, QStringList>> m_pressed;
};
