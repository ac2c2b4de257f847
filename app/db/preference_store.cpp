#include "db/preference_store.h"

#include "db/private_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// The file is the user's alone before QSettings writes it: its writes keep the mode of the file
// they replace. A file an older version left readable by others is made so too.
QString privateFilePath()
{
    const QString path = PreferenceStore::filePath();
    QDir().mkpath(QFileInfo(path).path());
    private_file::keepPrivate(path);
    return path;
}

} // namespace

PreferenceStore::PreferenceStore()
    : m_settings(privateFilePath(), QSettings::IniFormat)
{}

QString PreferenceStore::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
            + u"/preferences.ini"_s;
}

std::optional<QString> PreferenceStore::string(const char *key) const
{
    const QVariant value = m_settings.value(QLatin1StringView(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> PreferenceStore::boolean(const char *key) const
{
    const QVariant value = m_settings.value(QLatin1StringView(key));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Read back from the file, a boolean is the text "true" or "false".
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == u"true"_s)
            return true;
        if (value.toString() == u"false"_s)
            return false;
    }
    return std::nullopt;
}

void PreferenceStore::setString(const char *key, const QString &value)
{
    m_settings.setValue(QLatin1StringView(key), value);
}

void PreferenceStore::setBoolean(const char *key, bool value)
{
    m_settings.setValue(QLatin1StringView(key), value);
}

void PreferenceStore::remove(const char *key)
{
    m_settings.remove(QLatin1StringView(key));
}

void PreferenceStore::clear()
{
    m_settings.clear();
}

bool PreferenceStore::sync()
{
    privateFilePath(); // removed meanwhile: a new file is made private again
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}
