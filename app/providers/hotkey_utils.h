#pragma once

#include "models/hotkey_setting.h"

#include <QString>
#include <QStringList>

#include <optional>

// Hotkeys as the menu and the hotkey settings page show them: modifier symbols in stored order,
// then the key ("⌃⌥S", "⌃⌥Space"). Static; any thread.
class HotkeyUtils
{
public:
    // None for no setting; the empty text for a setting without a key or without modifiers.
    static std::optional<QString> hotkeyToStringShow(const std::optional<HotkeySetting> &setting);
    // "⇧", "⌃", "⌥", "⌘" in this order.
    static QStringList getAllDisplayModifiers();
    // Whether `symbol` is one of the four and `modifiers` holds its modifier (any letter case).
    static bool containsDisplayModifier(const QStringList &modifiers, const QString &symbol);
};
