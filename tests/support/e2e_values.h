#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>

// What the end-to-end tests on the real Runner share.
namespace e2e {

// The ASan build starts slowly; every wait ends as soon as its condition holds.
inline constexpr int kStartTimeout = 60000;
inline constexpr int kEventTimeout = 20000;
// A write the program commits to its store: the grabs are released and taken again first, and a
// disk under load takes long.
inline constexpr int kStoreTimeout = 60000;
// The web engine's first start in the ASan build takes minutes on a loaded 2-core machine.
inline constexpr int kWebEngineStartTimeout = 300000;

// The payload key the Runner and the fake service are started with.
inline constexpr const char *kPayloadKey =
        "3f2a1b0c9d8e7f60514233241506f7e8d9cabbacddeeff00112233445566778a";

inline bool hasChinese(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// A complete tray menu (its hotkeys read) whose fixed rows end it in the given language.
inline bool isMenuIn(const QStringList &rows, const QString &settings, const QString &exit)
{
    return rows.join(u'|').contains(QStringLiteral("(⌃⌥S)")) && rows.size() >= 4
            && rows.mid(rows.size() - 4)
            == QStringList{QStringLiteral("-"), settings, QStringLiteral("-"), exit};
}

inline bool isEnglishMenu(const QStringList &rows)
{
    return isMenuIn(rows, QStringLiteral("Settings"), QStringLiteral("Exit"))
            && std::none_of(rows.cbegin(), rows.cend(), hasChinese);
}

inline bool isChineseMenu(const QStringList &rows)
{
    return isMenuIn(rows, QStringLiteral("设置"), QStringLiteral("退出"));
}

} // namespace e2e
