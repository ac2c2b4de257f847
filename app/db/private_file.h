#pragma once

#include <QString>

// The stores hold what the user copied, translated and chose: their files are readable by the
// user alone. Contents are never touched here.
namespace private_file {

// A missing file is made empty with mode 0600, so that whatever opens it next keeps that mode; an
// existing one loses what its group and others could do. Paths that name no file (empty, or Qt's
// ":" forms) are left alone.
void keepPrivate(const QString &path);
// The same for an existing file only; a missing one stays missing.
void restrict(const QString &path);

} // namespace private_file
