/*
 * Turns stored modifier names into display symbols and back through one small table. The table's
 * order decides the order of the symbols offered, while the text of a hotkey follows the order
 * stored in its setting.
 */
#include "providers/hotkey_utils.h"

using namespace Qt::StringLiterals;

namespace {

struct ModifierSymbol
{
    QLatin1StringView name;
    const char16_t *symbol;
};

// Display order of the symbols.
constexpr ModifierSymbol kSymbols[] = {
        {"shift"_L1, u"⇧"},
        {"control"_L1, u"⌃"},
        {"alt"_L1, u"⌥"},
        {"meta"_L1, u"⌘"},
};

} // namespace

std::optional<QString> HotkeyUtils::hotkeyToStringShow(const std::optional<HotkeySetting> &setting)
{
    if (!setting)
        return std::nullopt;
    // Without a key or without modifiers it is no hotkey, and nothing is registered for it.
    if (setting->keyName.isEmpty() || setting->modifiers.isEmpty())
        return QString();
    QString text;
    for (const QString &modifier : setting->modifiers) {
        const auto symbol = std::find_if(
                std::begin(kSymbols), std::end(kSymbols), [&modifier](const ModifierSymbol &s) {
                    return modifier.compare(s.name, Qt::CaseInsensitive) == 0;
                });
        // A modifier missing from the table is shown under its own name: ["control", "fn"] with
        // "S" gives "⌃fnS".
        text += symbol == std::end(kSymbols) ? modifier : QString::fromUtf16(symbol->symbol);
    }
    text += setting->keyName == u" "_s ? u"Space"_s : setting->keyName;
    return text;
}

QStringList HotkeyUtils::getAllDisplayModifiers()
{
    QStringList symbols;
    for (const ModifierSymbol &s : kSymbols)
        symbols.append(QString::fromUtf16(s.symbol));
    return symbols;
}

bool HotkeyUtils::containsDisplayModifier(const QStringList &modifiers, const QString &symbol)
{
    // Goes from symbol to stored name, so "⌃" asks for "control"; a symbol outside the table ends
    // in false.
    for (const ModifierSymbol &s : kSymbols) {
        if (symbol == QString::fromUtf16(s.symbol))
            return modifiers.contains(QString(s.name), Qt::CaseInsensitive);
    }
    return false;
}
