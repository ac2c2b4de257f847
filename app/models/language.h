#pragma once

#include <QStringView>

// One entry of the fixed language list. Immutable; copies are cheap and never allocate.
// The constructor is consteval so that the views can only point at string literals, which
// live as long as the program: every Language comes from the compile-time list.
class Language
{
public:
    consteval Language(QStringView name, QStringView code, QStringView isoCode,
                       QStringView firstLetter, bool isCommon, QStringView englishName)
        : m_name(name)
        , m_code(code)
        , m_isoCode(isoCode)
        , m_firstLetter(firstLetter)
        , m_isCommon(isCommon)
        , m_englishName(englishName)
    {}

    // Chinese display name, shown by the selectors in every interface language.
    constexpr QStringView name() const { return m_name; }
    // Code of Baidu-style engines ("jp", "kor").
    constexpr QStringView code() const { return m_code; }
    // ISO-style code ("ja", "zh-Hans"): detection results and every other engine.
    constexpr QStringView isoCode() const { return m_isoCode; }
    // Heading under which the selectors group the language.
    constexpr QStringView firstLetter() const { return m_firstLetter; }
    // Whether the selectors offer the language.
    constexpr bool isCommon() const { return m_isCommon; }
    constexpr QStringView englishName() const { return m_englishName; }

    friend bool operator==(const Language &, const Language &) = default;

private:
    QStringView m_name;
    QStringView m_code;
    QStringView m_isoCode;
    QStringView m_firstLetter;
    bool m_isCommon;
    QStringView m_englishName;
};
