#pragma once

#include <QString>

// Where the application keeps its files. Every function creates its folder on first use.
namespace app_paths {

// The application documents directory: the key-value box and the databases.
QString documentsDirectory();
// The application-support directory: logs.
QString supportDirectory();
// An app-private temporary folder (mode 0700) under the system temp dir, never its shared root.
QString temporaryDirectory();

} // namespace app_paths
