#pragma once

#include "host_api/host_api_export.h"

#include <QString>
#include <QtCore/qnamespace.h>
#include <qcorotask.h>

#include <functional>

// One system-wide key combination: the key and its modifiers, registered under an identifier
// that its unregistration names again.
struct SystemHotkey
{
    QString identifier;
    Qt::Key key = Qt::Key_Space;
    Qt::KeyboardModifiers modifiers;
};

// System-wide hotkeys: key combinations taken for the whole desktop, each reporting its key-down
// and key-up. A combination another application holds cannot be taken; that is a failed
// registration, never an error that ends the process. Main thread only; lives until exit.
class HOST_API_EXPORT HotkeyRegistrar
{
public:
    static constexpr const char *kPluginName = "hotkey_manager";

    enum class KeyEvent {
        down,
        up
    };
    using Handler = std::function<void(KeyEvent event)>;

    // Empty on success, otherwise why the combination could not be taken.
    struct Outcome
    {
        QString error;
        bool ok() const { return error.isEmpty(); }
    };

    virtual ~HotkeyRegistrar();

    virtual QCoro::Task<Outcome> registerHotkey(SystemHotkey hotkey, Handler handler) = 0;
    // Unknown identifiers are ignored.
    virtual QCoro::Task<> unregisterHotkey(QString identifier) = 0;
    // Removes every combination this application took.
    virtual QCoro::Task<> unregisterAll() = 0;
};
