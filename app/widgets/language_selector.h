#pragma once

#include <QComboBox>

#include <functional>
#include <optional>

// Picks a source or target language. Lists the automatic entry, then the common languages of the
// language table grouped under their initial letters (a bold header per letter that has any).
// Values are display names (the Chinese name of each language), or the automatic entry's text.
// Stateless: the caller passes the current value and hears the user's choice through
// `onChanged`; setting the value never calls it.
class LanguageSelector final : public QComboBox
{
    Q_OBJECT

public:
    // One row of either form of the list.
    struct Entry
    {
        enum class Kind {
            automatic,
            divider,
            header,
            language
        };
        Kind kind;
        QString value;
        QString text;
        int indent = 0; // pixels
        bool selectable() const { return kind == Kind::automatic || kind == Kind::language; }
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    static constexpr int kHeight = 40;
    static constexpr int kListMaximumHeight = 400;
    static constexpr int kListWidth = 200;
    static constexpr int kLanguageIndent = 16;
    static constexpr int kPopupLanguageIndent = 12;

    LanguageSelector(std::optional<QString> value,
                     std::function<void(std::optional<QString>)> onChanged,
                     const QString &autoLabel, QWidget *parent = nullptr);

    void setValue(std::optional<QString> value);
    void setAutoLabel(const QString &autoLabel);
    const std::optional<QString> &value() const { return m_value; }
    // The text the closed selector shows.
    QString shownText() const;

    // The dropdown's rows: the automatic entry, a divider ("separator"), then per letter a
    // header (value: the letter) and its common languages.
    static QList<Entry> buildLanguageItems(const QString &autoLabel);
    // The compact popup's rows: the automatic entry, then per letter a header (value: "__header__"
    // and the letter) and its common languages.
    static QList<Entry> buildPopupItems(const QString &autoLabel);
    // What the compact popup shows for `value`: the value when some row has it, else autoLabel.
    static QString popupShownValue(const std::optional<QString> &value, const QString &autoLabel);

    // The hint of the dropdown while nothing is selected.
    static QString hintText();

    void showPopup() override;

private:
    void rebuild();
    void selectValue();

    std::optional<QString> m_value;
    std::function<void(std::optional<QString>)> m_onChanged;
    QString m_autoLabel;
};
