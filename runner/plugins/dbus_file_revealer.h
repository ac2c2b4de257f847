#pragma once

#include "host_api/file_revealer.h"

// Reveals a file through the file manager's D-Bus interface (org.freedesktop.FileManager1
// ShowItems); without one, opens the file's folder with xdg-open (no shell). Main thread only.
class DBusFileRevealer final : public FileRevealer
{
public:
    QCoro::Task<Outcome> reveal(QString path) override;
};
