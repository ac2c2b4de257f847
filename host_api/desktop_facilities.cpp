#include "host_api/clipboard.h"
#include "host_api/compositor.h"
#include "host_api/file_dialogs.h"
#include "host_api/file_revealer.h"
#include "host_api/permission_facility.h"
#include "host_api/screen_capturer.h"
#include "host_api/secret_store.h"
#include "host_api/selected_text_reader.h"
#include "host_api/url_launcher.h"

#include <optional>

// Out-of-line destructors: one vtable and type identity in the shared library.
Clipboard::~Clipboard() = default;
SelectedTextReader::~SelectedTextReader() = default;
ScreenCapturer::~ScreenCapturer() = default;
UrlLauncher::~UrlLauncher() = default;
FileRevealer::~FileRevealer() = default;
FileDialogs::~FileDialogs() = default;

QCoro::Task<QStringList> FileDialogs::openFiles(QString title, QString extension)
{
    auto opening = openFile(std::move(title), std::move(extension));
    const QString path = co_await std::move(opening);
    co_return path.isEmpty() ? QStringList() : QStringList{path};
}

QCoro::Task<QString> FileDialogs::chooseDirectory(QString)
{
    co_return QString();
}

SecretStore::~SecretStore() = default;

QCoro::Task<std::optional<QHash<QString, SecretResult>>> SecretStore::readAtOnce(QStringList)
{
    co_return std::nullopt;
}

PermissionFacility::~PermissionFacility() = default;
Compositor::~Compositor() = default;
