#pragma once

#include <QString>

class BinaryMessenger;

// "launch_at_startup": launch at login through the XDG autostart entry "tavolune.desktop".
// Answers on the main thread before returning.
namespace launch_at_startup {

inline constexpr auto kChannel = "launch_at_startup";

// The autostart entry this application writes: $XDG_CONFIG_HOME/autostart/tavolune.desktop.
QString autostartEntryPath();
bool isEnabled();
// Writes or removes the entry; a failure is printed and not reported, as the channel requires.
void setEnabled(bool enabled, const QString &executable);

void registerChannel(BinaryMessenger &messenger);

} // namespace launch_at_startup
