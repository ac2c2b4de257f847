#include "models/feature_key.h"

#include <array>

using namespace Qt::StringLiterals;

namespace feature_key {

namespace {
constexpr std::array<const char16_t *, kCount> kNames = {
        u"zephora",
        u"screenText",
        u"clipboard",
        u"jsonFormatter",
        u"contentCompare",
        u"imageCompress",
        u"clipboardHistory",
        u"screenshotTranslate",
        u"imageTextRecognition",
        u"polish",
        u"explain",
        u"qrCodeTool",
        u"urlEncodeDecode",
        u"showWindow",
        u"quickSearch",
};
} // namespace

int index(FeatureKey key)
{
    return int(key);
}

QString name(FeatureKey key)
{
    return QString::fromUtf16(kNames[size_t(index(key))]);
}

QString printed(FeatureKey key)
{
    return u"FeatureKey."_s + name(key);
}

std::optional<FeatureKey> fromIndex(qint64 index)
{
    if (index < 0 || index >= kCount)
        return std::nullopt;
    return FeatureKey(index);
}

std::optional<FeatureKey> fromName(const QString &name)
{
    for (int i = 0; i < kCount; ++i) {
        if (name == QString::fromUtf16(kNames[size_t(i)]))
            return FeatureKey(i);
    }
    return std::nullopt;
}

} // namespace feature_key
