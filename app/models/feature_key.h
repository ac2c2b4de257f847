#pragma once

#include <QString>

#include <optional>

// The fixed list of features. The index is stored in the feature list and the name in the hotkey
// settings, so neither the order nor the names may ever change.
enum class FeatureKey {
    zephora,
    screenText,
    clipboard,
    jsonFormatter,
    contentCompare,
    imageCompress,
    clipboardHistory,
    screenshotTranslate,
    imageTextRecognition,
    polish,
    explain,
    qrCodeTool,
    urlEncodeDecode,
    showWindow,
    quickSearch,
};

namespace feature_key {

inline constexpr int kCount = 15;

int index(FeatureKey key);
QString name(FeatureKey key);
// "FeatureKey." followed by the name, as a key reads when printed.
QString printed(FeatureKey key);
std::optional<FeatureKey> fromIndex(qint64 index);
std::optional<FeatureKey> fromName(const QString &name);

} // namespace feature_key
