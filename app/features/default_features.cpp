/*
 * Turns one table of built-in features into Feature records. Each call fills an array of rows
 * whose texts are still translation keys, then walks it from top to bottom, so row order is the
 * order of the returned list. Names, descriptions, rule texts and menu-bar names pass through the
 * caller's `translate`; icons and routes are copied as they stand. A null pointer or empty
 * optional in a row means the feature lacks that part. Nothing is cached, so after a language
 * change the list has to be built again to carry the new texts.
 */
#include "features/default_features.h"

using namespace Qt::StringLiterals;

namespace features {

namespace {

// Material colour swatches of the feature cards.
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kTeal(0x00, 0x96, 0x88);
const QColor kRed(0xF4, 0x43, 0x36);

// The first pair is the initial size, the second the minimum: window(1400, 800, 760, 460, false)
// gives 1400 by 800 with a floor of 760 by 460. All four are doubles, so the compiler does not
// notice swapped arguments.
PageWindowConfig window(double width, double height, double minWidth, double minHeight, bool isTop)
{
    PageWindowConfig config;
    config.size = QSizeF(width, height);
    config.minimumSize = QSizeF(minWidth, minHeight);
    config.isTop = isTop;
    return config;
}

// A "/translate"-style narrow page pinned to the top edge.
PageWindowConfig narrowTopWindow()
{
    // Width and minimum width are equal, so only the height has room below its initial value, from
    // 600 down to 400.
    return window(420, 600, 420, 400, true);
}

// The modifiers are the same for each default hotkey, so the key name alone tells them apart. The
// table uses S, space, T, R, H and P; a new row needs a different one.
HotkeySetting hotkey(FeatureKey key, const QString &keyName)
{
    return HotkeySetting{key, keyName, {u"control"_s, u"alt"_s}};
}

// Rows are initialised by position, so this member order is part of the table: two neighbouring
// bools swapped still compile. The pointers refer to string literals, which live as long as the
// program.
struct Row
{
    FeatureKey key;
    const char16_t *nameKey;
    const char16_t *descriptionKey;
    const char16_t *icon;
    const char16_t *route; // nullptr: no page
    std::optional<QColor> color;
    bool inMenuBar;
    // Independent of the next flag: quickSearch has true here and false there, so it supports the
    // one-key action but starts outside it.
    bool supportsZephora;
    bool inZephora;
    // Values need not be unique; polish and explain both carry 30.
    qint64 priority;
    const char16_t *hotkeyName; // nullptr: no default hotkey
    bool autoHide;
    // Null for showWindow and zephora, the two rows that do not support the one-key action.
    const char16_t *ruleKey;
    const char16_t *menuBarNameKey;
    // Empty does not imply a feature without a page: imageCompress has a route but no window
    // settings of its own.
    std::optional<PageWindowConfig> window;
};

} // namespace

// `translate` must hold a callable, since calling an empty std::function throws. It is used only
// during this call and not kept.
QList<Feature> defaultFeatures(const Translate &translate)
{
    using K = FeatureKey;
    const std::optional<QColor> none;
    // A route does not identify a feature: screenText, clipboard and screenshotTranslate share
    // "/translate", polish and explain share "/polish". Only the key is unique.
    const Row rows[] = {
            {K::showWindow, u"show_window", u"show_window_description", u"window", nullptr, none,
             true, false, false, 999, u"S", true, nullptr, nullptr, std::nullopt},
            {K::zephora, u"zephora", u"zephora_description", u"touch_app", nullptr, none, true,
             false, false, 99, u" ", true, nullptr, nullptr, std::nullopt},
            {K::qrCodeTool, u"qr_code_tool", u"qr_code_tool_description", u"qr_code_2", u"/qr-code",
             none, false, true, true, 8, nullptr, false, u"qr_code_tool_zephora_rule_description",
             nullptr, window(1400, 800, 760, 460, false)},
            {K::urlEncodeDecode, u"url_encode_decode", u"url_encode_decode_description", u"code",
             u"/url-encode-decode", kBlue, false, true, true, 10, nullptr, true,
             u"screenText_zephora_rule_description", nullptr, narrowTopWindow()},
            {K::screenText, u"screen_text_translate", u"screen_text_translate_description",
             u"translate", u"/translate", kBlue, true, true, true, 5, nullptr, true,
             u"screenText_zephora_rule_description", u"input_translation", narrowTopWindow()},
            {K::clipboard, u"clipboard_translate", u"clipboard_translate_description",
             u"content_paste", u"/translate", kGreen, false, true, true, 20, nullptr, true,
             u"clipboard_zephora_rule_description", nullptr, window(420, 400, 420, 400, false)},
            {K::polish, u"polish", u"polish_description", u"auto_fix_high", u"/polish", kGreen,
             false, true, true, 30, nullptr, true, u"polish_zephora_rule_description", nullptr,
             narrowTopWindow()},
            {K::explain, u"word_explain", u"explain_description", u"auto_fix_high", u"/polish",
             kGreen, false, true, true, 30, nullptr, true, u"explain_zephora_rule_description",
             nullptr, narrowTopWindow()},
            {K::screenshotTranslate, u"screenshot_translate", u"screenshot_translate_description",
             u"image", u"/translate", kGreen, true, true, true, 40, u"T", true,
             u"screenshot_translate_zephora_rule_description", u"image_translation",
             window(420, 400, 420, 400, true)},
            {K::imageTextRecognition, u"image_text_recognition",
             u"image_text_recognition_description", u"text_fields", u"/image-text-recognition",
             none, true, true, true, 50, u"R", true,
             u"image_text_recognition_zephora_rule_description", u"screenshot_text_recognition",
             window(800, 1000, 420, 400, true)},
            {K::jsonFormatter, u"json_formatter", u"json_formatter_description", u"code",
             u"/json-formatter", kOrange, false, true, true, 2, nullptr, true,
             u"json_formatter_zephora_rule_description", nullptr,
             window(1400, 800, 700, 500, false)},
            {K::contentCompare, u"content_compare", u"content_compare_description",
             u"compare_arrows", u"/content-compare", kPurple, false, true, true, 50, nullptr, false,
             u"content_compare_zephora_rule_description", nullptr,
             window(1200, 800, 700, 500, false)},
            {K::imageCompress, u"image_compress_and_crop", u"image_compress_description", u"image",
             u"/image-compress", kTeal, false, true, true, 70, nullptr, false,
             u"image_compress_zephora_rule_description", nullptr, std::nullopt},
            {K::clipboardHistory, u"clipboard_history", u"clipboard_history_description",
             u"content_copy", u"/clipboard-history", kRed, true, true, true, 5, u"H", true,
             u"clipboard_history_zephora_rule_description", nullptr, narrowTopWindow()},
            {K::quickSearch, u"quick_search", u"quick_search_description", u"search", nullptr, none,
             true, true, false, 15, u"P", true, u"quick_search_zephora_rule_description", nullptr,
             std::nullopt},
    };

    // An absent key gives an absent text without asking the translator, which therefore never sees
    // a null key.
    const auto text = [&translate](const char16_t *key) -> std::optional<QString> {
        if (!key)
            return std::nullopt;
        return translate(QString::fromUtf16(key));
    };
    QList<Feature> features;
    for (const Row &row : rows) {
        Feature feature;
        feature.key = row.key;
        // Dereferenced without a check, as is the description below, so each row must supply both
        // keys.
        feature.name = *text(row.nameKey);
        feature.icon = QString::fromUtf16(row.icon);
        feature.description = *text(row.descriptionKey);
        // Path and name are set to the same string, so navigating by name works with "/translate"
        // and the like.
        if (row.route) {
            feature.routePath = QString::fromUtf16(row.route);
            feature.routeName = feature.routePath;
        }
        feature.windowConfig = row.window;
        feature.color = row.color;
        feature.isEnabled = true;
        feature.isShowInMenuBar = row.inMenuBar;
        feature.isZephoraEnabled = row.inZephora;
        feature.isSupportZephora = row.supportsZephora;
        feature.zephoraPriority = row.priority;
        // Without a key name the field keeps the value a new Feature has.
        if (row.hotkeyName)
            feature.defaultHotKeys = hotkey(row.key, QString::fromUtf16(row.hotkeyName));
        feature.zephoraRuleDescription = text(row.ruleKey);
        feature.isAutoHide = row.autoHide;
        feature.menuBarName = text(row.menuBarNameKey);
        // The record is moved out here; the next pass starts with a fresh one, so no optional
        // field carries over from row to row.
        features.append(std::move(feature));
    }
    return features;
}

} // namespace features
