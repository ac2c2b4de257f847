#pragma once

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QString>

#include <optional>

// One piece of parsed code: a class name (or none) and either a text or child nodes.
struct SyntaxNode
{
    std::optional<QString> className;
    QString value;
    QList<SyntaxNode> children;

    bool operator==(const SyntaxNode &) const = default;
};

// Our own small tokenizer for the one grammar the code view knows, "javascript": comments,
// strings, template strings, numbers, keywords, literals, well-known built-ins and the names of
// declared functions and classes (a function's head is a node with children). Never fails: text
// it does not recognise stays plain.
QList<SyntaxNode> parseJavascript(const QString &code);

struct TextStyle
{
    std::optional<QColor> color;
    std::optional<QColor> background;

    bool operator==(const TextStyle &) const = default;
};
using CodeTheme = QHash<QString, TextStyle>;

// A styled run of text, or a styled group of runs.
struct TextSpan
{
    QString text;
    std::optional<TextStyle> style;
    QList<TextSpan> children;

    bool operator==(const TextSpan &) const = default;
};

// The code view: code as one selectable text in syntax colours on the theme's "root" background,
// monospace, with the standard context menu (copy, select all) and no inset. Tabs show as two
// blanks. Parses only the text it is given.
class SelectableHighlightView final : public QLabel
{
    Q_OBJECT

public:
    SelectableHighlightView(const QString &code, CodeTheme theme, QWidget *parent = nullptr);

    static CodeTheme defaultTheme();
    // The nodes as spans, depth first, each child list nested in its parent's span.
    static QList<TextSpan> convert(const QList<SyntaxNode> &nodes, const CodeTheme &theme);
    static QString toHtml(const QList<TextSpan> &spans);

    // Shows other code in the same view (a card reused for another entry).
    void setCode(const QString &code);
    const QString &code() const { return m_code; }
    const QList<TextSpan> &spans() const { return m_spans; }

private:
    QString m_code;
    CodeTheme m_theme;
    QList<TextSpan> m_spans;
};
