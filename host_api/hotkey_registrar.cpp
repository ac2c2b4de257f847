#include "host_api/hotkey_registrar.h"

// Out of line: one vtable and type identity in the shared library.
HotkeyRegistrar::~HotkeyRegistrar() = default;
