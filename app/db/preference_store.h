#pragma once

#include <QSettings>
#include <QString>

#include <optional>

// The small preferences store beside the box: an INI file in the XDG config dir, for the few
// values that are read before or apart from the box. Cheap to create; every instance in the
// process sees the same values. UI thread only.
class PreferenceStore
{
public:
    static constexpr auto kLocaleLanguageCode = "locale_languageCode"; // text, default "zh"
    static constexpr auto kLocaleCountryCode = "locale_countryCode"; // text, default "CN"
    static constexpr auto kLogToFileEnabled = "log_to_file_enabled"; // boolean, default false
    static constexpr auto kDeviceId = "device_id"; // text
    static constexpr auto kIgnoredUpdateVersion = "ignored_update_version"; // text

    PreferenceStore();

    // nullopt when absent or of another type.
    std::optional<QString> string(const char *key) const;
    std::optional<bool> boolean(const char *key) const;

    void setString(const char *key, const QString &value);
    void setBoolean(const char *key, bool value);
    void remove(const char *key);
    void clear();
    // Writes pending changes to the file; false when the file cannot be written.
    bool sync();

    static QString filePath();

private:
    QSettings m_settings;
};
