#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

namespace testsupport {

TempEnvironment::TempEnvironment()
{
    const QString root = m_dir.path();
    const auto setDir = [&root](const char *variable, const QString &name) {
        const QString path = root + u'/' + name;
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    };
    setDir("HOME", QStringLiteral("home"));
    setDir("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    setDir("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    setDir("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    setDir("XDG_STATE_HOME", QStringLiteral("home/.local/state"));
    setDir("TMPDIR", QStringLiteral("tmp"));
}

TempEnvironment::~TempEnvironment() = default;

} // namespace testsupport
