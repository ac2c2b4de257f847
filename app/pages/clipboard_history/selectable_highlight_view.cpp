/*
 * Turns JavaScript text into coloured rich text in three passes. The tokenizer cuts the code into
 * nodes, convert looks up each node's class in the theme to make spans, and appendHtml writes the
 * spans as nested HTML for the label. setCode runs the whole chain. Each pass keeps the text
 * complete and in order, so what the user selects and copies is still the code.
 */
#include "pages/clipboard_history/selectable_highlight_view.h"

#include <QFontDatabase>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Built on the first call and shared afterwards. "function" and "class" are in the set, but step
// handles both before it looks here.
const QSet<QString> &keywords()
{
    static const QSet<QString> words{
            u"var"_s,        u"let"_s,   u"const"_s,    u"function"_s, u"return"_s,  u"if"_s,
            u"else"_s,       u"for"_s,   u"while"_s,    u"do"_s,       u"switch"_s,  u"case"_s,
            u"default"_s,    u"break"_s, u"continue"_s, u"new"_s,      u"delete"_s,  u"typeof"_s,
            u"instanceof"_s, u"in"_s,    u"of"_s,       u"class"_s,    u"extends"_s, u"super"_s,
            u"this"_s,       u"try"_s,   u"catch"_s,    u"finally"_s,  u"throw"_s,   u"async"_s,
            u"await"_s,      u"yield"_s, u"import"_s,   u"export"_s,   u"from"_s,    u"static"_s,
            u"get"_s,        u"set"_s,   u"void"_s,     u"with"_s,     u"debugger"_s};
    return words;
}

const QSet<QString> &literals()
{
    static const QSet<QString> words{u"true"_s,      u"false"_s, u"null"_s,
                                     u"undefined"_s, u"NaN"_s,   u"Infinity"_s};
    return words;
}

const QSet<QString> &builtIns()
{
    static const QSet<QString> words{
            u"console"_s,    u"window"_s,      u"document"_s, u"Math"_s,      u"JSON"_s,
            u"Promise"_s,    u"Array"_s,       u"Object"_s,   u"String"_s,    u"Number"_s,
            u"Boolean"_s,    u"Date"_s,        u"RegExp"_s,   u"Error"_s,     u"Map"_s,
            u"Set"_s,        u"Symbol"_s,      u"require"_s,  u"module"_s,    u"process"_s,
            u"setTimeout"_s, u"setInterval"_s, u"parseInt"_s, u"parseFloat"_s};
    return words;
}

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$';
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

SyntaxNode leaf(std::optional<QString> className, QString value)
{
    return {std::move(className), std::move(value), {}};
}

// Appends plain text, merging it with a plain node just before.
void appendPlain(QList<SyntaxNode> &nodes, const QString &text)
{
    // Only a childless node without a class may be extended. This way "a + b", which arrives in
    // five pieces, becomes a single plain node.
    if (!nodes.isEmpty() && !nodes.last().className && nodes.last().children.isEmpty())
        nodes.last().value += text;
    else
        nodes.append(leaf(std::nullopt, text));
}

class Tokenizer
{
public:
    explicit Tokenizer(const QString &code)
        : m_code(code)
    {}

    QList<SyntaxNode> run()
    {
        QList<SyntaxNode> nodes;
        // Ends because each call of step takes at least one character and m_pos never moves back.
        while (m_pos < m_code.size())
            step(nodes);
        return nodes;
    }

private:
    // Past the end this gives a null character, which matches none of the tests made on it, so
    // callers can look ahead without a bounds check.
    QChar at(qsizetype i) const { return i < m_code.size() ? m_code[i] : QChar(); }

    // Returns the text from m_pos up to, but not including, `end` and moves on to `end`. All
    // progress goes through here, so no character is lost or taken twice.
    QString take(qsizetype end)
    {
        const QString piece = m_code.mid(m_pos, end - m_pos);
        m_pos = end;
        return piece;
    }

    qsizetype skipBlanks(qsizetype from) const
    {
        while (from < m_code.size() && (m_code[from] == u' ' || m_code[from] == u'\t'))
            ++from;
        return from;
    }

    qsizetype identifierEnd(qsizetype from) const
    {
        while (from < m_code.size() && isIdentifierPart(m_code[from]))
            ++from;
        return from;
    }

    // A quoted string up to its closing quote or the end of the line (template strings may span
    // lines); escapes are skipped.
    qsizetype stringEnd(qsizetype from) const
    {
        const QChar quote = m_code[from];
        qsizetype i = from + 1;
        while (i < m_code.size()) {
            const QChar c = m_code[i];
            // Jumps over the escaped character, so in "a\"b" the inner quote does not close the
            // string. A backslash at the very end moves i past the text; the loop then stops and
            // the text's size is returned.
            if (c == u'\\') {
                i += 2;
                continue;
            }
            if (c == quote)
                return i + 1;
            // An unclosed quote stops before the line break, so the string colour does not spill
            // over the following lines. Only a backtick string carries on.
            if (c == u'\n' && quote != u'`')
                return i;
            ++i;
        }
        return m_code.size();
    }

    void step(QList<SyntaxNode> &nodes)
    {
        const QChar c = m_code[m_pos];
        // Comments are tested first; a slash that starts neither kind falls through to the last
        // line as plain text. The line break stays out of the comment and is taken by a later
        // step.
        if (c == u'/' && at(m_pos + 1) == u'/') {
            const qsizetype end = m_code.indexOf(u'\n', m_pos);
            nodes.append(leaf(u"comment"_s, take(end < 0 ? m_code.size() : end)));
            return;
        }
        if (c == u'/' && at(m_pos + 1) == u'*') {
            const qsizetype end = m_code.indexOf(u"*/"_s, m_pos + 2);
            nodes.append(leaf(u"comment"_s, take(end < 0 ? m_code.size() : end + 2)));
            return;
        }
        if (c == u'"' || c == u'\'' || c == u'`') {
            nodes.append(leaf(u"string"_s, take(stringEnd(m_pos))));
            return;
        }
        if (c.isDigit() || (c == u'.' && at(m_pos + 1).isDigit())) {
            // Letters, dots and underscores are accepted without checking the number's form, which
            // keeps 0xFF, 3.14 and 1_000 each in one piece.
            qsizetype end = m_pos + 1;
            while (end < m_code.size()
                   && (m_code[end].isLetterOrNumber() || m_code[end] == u'.'
                       || m_code[end] == u'_'))
                ++end;
            nodes.append(leaf(u"number"_s, take(end)));
            return;
        }
        if (isIdentifierStart(c)) {
            // The whole word is compared, so "format" stays plain although it begins with "for".
            const qsizetype end = identifierEnd(m_pos);
            const QString word = m_code.mid(m_pos, end - m_pos);
            // These two words open a node with children and therefore have to be caught before the
            // keyword lookup.
            if (word == u"function"_s) {
                nodes.append(functionHead());
                return;
            }
            if (word == u"class"_s) {
                nodes.append(classHead());
                return;
            }
            if (keywords().contains(word))
                nodes.append(leaf(u"keyword"_s, take(end)));
            else if (literals().contains(word))
                nodes.append(leaf(u"literal"_s, take(end)));
            else if (builtIns().contains(word))
                nodes.append(leaf(u"built_in"_s, take(end)));
            else
                appendPlain(nodes, take(end));
            return;
        }
        appendPlain(nodes, take(m_pos + 1));
    }

    // "function name(params)": one node whose children are the keyword, the title and the
    // parameter list.
    SyntaxNode functionHead()
    {
        // Expects m_pos at the start of the keyword, whose length is the 8 below. "function*
        // go(a)" gives the keyword "function", the plain "* ", the title "go" and the parameters
        // "(a)". An anonymous function simply has no title child.
        SyntaxNode head{u"function"_s, {}, {}};
        head.children.append(leaf(u"keyword"_s, take(m_pos + 8)));
        qsizetype i = skipBlanks(m_pos);
        if (at(i) == u'*')
            i = skipBlanks(i + 1);
        if (i > m_pos)
            head.children.append(leaf(std::nullopt, take(i)));
        if (isIdentifierStart(at(m_pos)))
            head.children.append(leaf(u"title"_s, take(identifierEnd(m_pos))));
        i = skipBlanks(m_pos);
        if (at(i) == u'(') {
            // The list runs to the first closing parenthesis, or to the end of the text if there
            // is none. What follows goes back to step.
            const qsizetype close = m_code.indexOf(u')', i);
            if (i > m_pos)
                head.children.append(leaf(std::nullopt, take(i)));
            head.children.append(leaf(u"params"_s, take(close < 0 ? m_code.size() : close + 1)));
        }
        return head;
    }

    SyntaxNode classHead()
    {
        SyntaxNode head{u"class"_s, {}, {}};
        head.children.append(leaf(u"keyword"_s, take(m_pos + 5)));
        const qsizetype i = skipBlanks(m_pos);
        // The blanks are taken only if a name follows; otherwise they are left for step. In "class
        // Foo extends Bar" the head ends after "Foo".
        if (i > m_pos && isIdentifierStart(at(i))) {
            head.children.append(leaf(std::nullopt, take(i)));
            head.children.append(leaf(u"title"_s, take(identifierEnd(m_pos))));
        }
        return head;
    }

    // A reference, not a copy: the string has to outlive the tokenizer.
    const QString &m_code;
    qsizetype m_pos = 0;
};

// Gives no style both for plain text and for a class the theme lacks, so such text takes on the
// colours around it. The default theme has no entry for "function" or "class", so those groups add
// no colour of their own.
std::optional<TextStyle> styleFor(const std::optional<QString> &className, const CodeTheme &theme)
{
    if (!className)
        return std::nullopt;
    const auto it = theme.constFind(*className);
    if (it == theme.cend())
        return std::nullopt;
    return *it;
}

// A default keyword gives "color:#aa0d91;". A style with neither colour gives an empty text, for
// which appendHtml writes no span tag.
QString styleAttribute(const TextStyle &style)
{
    QString css;
    if (style.color)
        css += u"color:"_s + style.color->name() + u';';
    if (style.background)
        css += u"background-color:"_s + style.background->name() + u';';
    return css;
}

void appendHtml(const QList<TextSpan> &spans, QString &html)
{
    for (const TextSpan &span : spans) {
        const QString css = span.style ? styleAttribute(*span.style) : QString();
        if (!css.isEmpty())
            html += u"<span style=\""_s + css + u"\">"_s;
        // Escaping makes code such as "<b>" show as text instead of acting as markup in the label.
        // A span from convert has either text or children, so writing the text first keeps the
        // order.
        html += span.text.toHtmlEscaped();
        appendHtml(span.children, html);
        if (!css.isEmpty())
            html += u"</span>"_s;
    }
}

} // namespace

QList<SyntaxNode> parseJavascript(const QString &code)
{
    return Tokenizer(code).run();
}

SelectableHighlightView::SelectableHighlightView(const QString &code, CodeTheme theme,
                                                 QWidget *parent)
    : QLabel(parent)
    , m_theme(std::move(theme))
{
    setObjectName(u"codeView"_s);
    // A theme without "root" gives an empty style here, and the view falls back to black on white.
    const TextStyle root = m_theme.value(u"root"_s);
    const QColor foreground = root.color.value_or(Qt::black);
    const QColor background = root.background.value_or(Qt::white);
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, foreground);
    colors.setColor(QPalette::Window, background);
    setPalette(colors);
    // Without this the label would not paint the background colour set in its palette.
    setAutoFillBackground(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    setFont(mono);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCode(code);
}

void SelectableHighlightView::setCode(const QString &code)
{
    // The tabs go before parsing, so code(), the spans and the copied text all hold the blanks
    // instead. The copy is needed because replace changes the string in place.
    m_code = QString(code).replace(u'\t', u"  "_s);
    m_spans = convert(parseJavascript(m_code), m_theme);
    // pre-wrap keeps line breaks and runs of blanks, which rich text would otherwise fold into
    // one, and still lets long lines wrap.
    QString html = u"<div style=\"white-space:pre-wrap;\">"_s;
    appendHtml(m_spans, html);
    html += u"</div>"_s;
    setText(html);
}

CodeTheme SelectableHighlightView::defaultTheme()
{
    CodeTheme theme;
    // Leaves the background unset, so the "root" background shows behind the text. The names cover
    // more classes than parseJavascript produces; the others do not affect its output.
    const auto colour = [&theme](std::initializer_list<QString> classes, QColor color) {
        for (const QString &name : classes)
            theme.insert(name, TextStyle{color, std::nullopt});
    };
    theme.insert(u"root"_s, TextStyle{QColor(Qt::black), QColor(Qt::white)});
    colour({u"comment"_s, u"quote"_s}, QColor(0x007400));
    colour({u"tag"_s, u"attribute"_s, u"keyword"_s, u"selector-tag"_s, u"literal"_s, u"name"_s},
           QColor(0xAA0D91));
    colour({u"variable"_s, u"template-variable"_s}, QColor(0x3F6E74));
    colour({u"code"_s, u"string"_s, u"meta-string"_s}, QColor(0xC41A16));
    colour({u"regexp"_s, u"link"_s}, QColor(0x0E0EFF));
    colour({u"title"_s, u"symbol"_s, u"bullet"_s, u"number"_s}, QColor(0x1C00CF));
    colour({u"section"_s, u"meta"_s}, QColor(0x643820));
    colour({u"type"_s, u"built_in"_s, u"builtin-name"_s, u"params"_s}, QColor(0x5C2699));
    colour({u"attr"_s}, QColor(0x836C28));
    colour({u"subst"_s}, QColor(Qt::black));
    theme.insert(u"formula"_s, TextStyle{std::nullopt, QColor(0xEEEEEE)});
    return theme;
}

QList<TextSpan> SelectableHighlightView::convert(const QList<SyntaxNode> &nodes,
                                                 const CodeTheme &theme)
{
    QList<TextSpan> top;
    // Depth first: a node with children opens a nested list that its children fill.
    struct Frame
    {
        const QList<SyntaxNode> *nodes;
        qsizetype next;
        QList<TextSpan> *target;
    };
    // An explicit stack takes the place of recursion; each frame remembers its next node and the
    // list its spans go to.
    QList<Frame> stack{{&nodes, 0, &top}};
    while (!stack.isEmpty()) {
        Frame &frame = stack.last();
        if (frame.next >= frame.nodes->size()) {
            stack.removeLast();
            continue;
        }
        // Everything needed from `frame` is read before the append below, which may move the
        // stack's storage and leave the reference dangling.
        const SyntaxNode &node = (*frame.nodes)[frame.next++];
        QList<TextSpan> *target = frame.target;
        if (node.children.isEmpty()) {
            target->append(TextSpan{node.value, styleFor(node.className, theme), {}});
            continue;
        }
        target->append(TextSpan{{}, styleFor(node.className, theme), {}});
        // The pointer into the parent's last span stays valid because nothing is added to the
        // parent list until this child frame has been finished and removed.
        stack.append(Frame{&node.children, 0, &target->last().children});
    }
    return top;
}

// Gives the bare spans, without the pre-wrap block that setCode puts around them.
QString SelectableHighlightView::toHtml(const QList<TextSpan> &spans)
{
    QString html;
    appendHtml(spans, html);
    return html;
}
