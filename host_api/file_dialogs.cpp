#include "host_api/file_dialogs.h"

FileDialogs::~FileDialogs() = default;
