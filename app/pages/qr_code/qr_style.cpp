/*
 * Holds the rules of a QR style: how error-correction levels rank, which logo sizes they allow,
 * and how a style is written to JSON and read back. The level rules go through strength(), because
 * the codes are not in order of strength. Reading ends in the same clamp that editing uses, so a
 * stored ratio obeys the level stored with it.
 */
#include "pages/qr_code/qr_style.h"

#include <algorithm>

using namespace Qt::StringLiterals;

int QrStyle::strength(int ecl)
{
    switch (ecl) {
    case kLevelL:
        return 0;
    case kLevelQ:
        return 2;
    case kLevelH:
        return 3;
    default:
        return 1;
    }
}

double QrStyle::maxLogoRatio(int ecl)
{
    // Indexed by strength, not by code: level H has code 2 but strength 3, and so gets 0.28.
    constexpr double byStrength[] = {0.18, 0.20, 0.25, 0.28};
    return byStrength[strength(ecl)];
}

double QrStyle::clampLogoRatio(double ratio, int ecl)
{
    return std::clamp(ratio, kMinLogoRatio, maxLogoRatio(ecl));
}

int QrStyle::levelForLogo(int ecl)
{
    // H stays because its strength 3 is not below Q's 2; comparing the codes (2 and 3) would lower
    // it to Q.
    return strength(ecl) < strength(kLevelQ) ? kLevelQ : ecl;
}

void QrStyle::resetDefaults()
{
    fg = QColor(0xFF000000u);
    bg = QColor(0xFFFFFFFFu);
    eyeShape = Shape::square;
    moduleShape = Shape::square;
    ecl = kLevelM;
    size = kDefaultSize;
}

namespace {

const char *shapeName(QrStyle::Shape shape)
{
    return shape == QrStyle::Shape::circle ? "circle" : "square";
}

} // namespace

Json QrStyle::toJson() const
{
    Json json = Json::object();
    // Opaque black is 0xFF000000, or 4278190080, which does not fit into a signed 32-bit number.
    json["fg"] = qint64(fg.rgba());
    json["bg"] = qint64(bg.rgba());
    json["eye"] = shapeName(eyeShape);
    json["module"] = shapeName(moduleShape);
    json["ecl"] = ecl;
    json["size"] = size;
    json["fgMode"] = json::str(fgMode);
    json["bgMode"] = json::str(bgMode);
    json["logoRatio"] = logoRatio;
    return json;
}

bool QrStyle::apply(const Json &record)
{
    if (!record.is_object())
        return false;
    const auto colour = [&record](const char *key, QColor &into) {
        const auto it = record.find(key);
        if (it == record.end() || !it->is_number_integer())
            return false;
        // The mask keeps the low 32 bits, so a colour stored as the negative number -16777216
        // still reads as 0xFF000000.
        into = QColor::fromRgba(QRgb(it->get<qint64>() & 0xFFFFFFFF));
        return true;
    };
    const auto optionalInt = [&record](const char *key, int fallback, int &into) {
        const auto it = record.find(key);
        // A missing or null value gives the fallback and counts as success; only a value of
        // another type fails.
        if (it == record.end() || it->is_null()) {
            into = fallback;
            return true;
        }
        if (!it->is_number_integer())
            return false;
        into = int(it->get<qint64>());
        return true;
    };
    const auto optionalText = [&record](const char *key, QString &into) {
        const auto it = record.find(key);
        if (it == record.end() || it->is_null()) {
            into = u"material"_s;
            return true;
        }
        if (!it->is_string())
            return false;
        into = json::toQString(*it);
        return true;
    };
    if (!colour("fg", fg) || !colour("bg", bg))
        return false;
    eyeShape = json::string(record, "eye") == u"circle"_s ? Shape::circle : Shape::square;
    moduleShape = json::string(record, "module") == u"circle"_s ? Shape::circle : Shape::square;
    if (!optionalInt("ecl", kLevelM, ecl) || !optionalInt("size", kDefaultSize, size)
        || !optionalText("fgMode", fgMode) || !optionalText("bgMode", bgMode)) {
        return false;
    }
    if (const std::optional<double> ratio = json::number(record, "logoRatio"))
        logoRatio = *ratio;
    logoRatio = clampLogoRatio(logoRatio, ecl);
    return true;
}

namespace qrcolor {

QString toHex(const QColor &color)
{
    // Blue prints as "ff" in base 16 and needs the padding to become "#0000FF".
    return u"#"_s + QString::number(color.rgb() & 0xFFFFFF, 16).rightJustified(6, u'0').toUpper();
}

std::optional<QColor> parseHex(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // toUInt() alone would also take a 0x prefix, so "0x12AB" would pass as six digits.
    if (!std::all_of(digits.cbegin(), digits.cend(), isHexDigit))
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    if (digits.size() == 6)
        return QColor::fromRgba(0xFF000000u | value);
    return QColor::fromRgba(value);
}

} // namespace qrcolor
