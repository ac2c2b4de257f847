/*
 * Wraps a one-line or a multi-line editor behind one interface, with an error label and a counter
 * below it. Exactly one of m_line and m_multi is set, in the constructor, and the methods choose
 * by testing m_line. Edits run through onEdited(), which enforces the limit, updates the counter
 * and emits textChanged. Errors are separate: they change only when validate() is called, so
 * typing does not clear one.
 */
#include "widgets/custom_text_field.h"

#include "theme/app_theme.h"
#include "theme/theme_tokens.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CustomTextField::CustomTextField(const QString &hintText, Validator validator, int maxLines,
                                 int maxLength, QWidget *parent)
    : QWidget(parent)
    , m_validator(std::move(validator))
    , m_maxLength(maxLength)
    , m_errorLabel(new QLabel(this))
    , m_counter(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme::spacing::xs);
    QWidget *editorWidget = nullptr;
    if (maxLines <= 1) {
        m_line = new QLineEdit(this);
        if (maxLength > 0)
            m_line->setMaxLength(maxLength);
        // textEdited reports only what the user types, not setText() on the line edit, so
        // CustomTextField::setText() calls onEdited() itself.
        connect(m_line, &QLineEdit::textEdited, this, &CustomTextField::onEdited);
        connect(m_line, &QLineEdit::returnPressed, this, &CustomTextField::submitted);
        editorWidget = m_line;
    } else {
        m_multi = new QPlainTextEdit(this);
        m_multi->setTabChangesFocus(true);
        // Content padding 12 + border 1 on both sides around `maxLines` rows.
        const QFontMetrics metrics(m_multi->font());
        // With a line spacing of 16 and 3 rows this is 48 + 26 + 8 = 82 px.
        m_multi->setFixedHeight(metrics.lineSpacing() * maxLines + 2 * 13 + 8);
        connect(m_multi, &QPlainTextEdit::textChanged, this, &CustomTextField::onEdited);
        editorWidget = m_multi;
    }
    AppTheme::setVariant(editorWidget, "field", u"custom"_s);
    layout->addWidget(editorWidget);
    setHintText(hintText);

    auto *below = new QHBoxLayout;
    AppTheme::setVariant(m_errorLabel, "role", u"fieldError"_s);
    AppTheme::setVariant(m_counter, "role", u"caption"_s);
    m_counter->setObjectName(u"fieldCounter"_s);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    // Right under the box: room the field is given beyond its needs goes below them.
    below->addWidget(m_errorLabel, 1, Qt::AlignTop);
    below->addStretch();
    below->addWidget(m_counter, 0, Qt::AlignTop);
    layout->addLayout(below);
    layout->addStretch();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_counter->setVisible(maxLength > 0);
    // Fills the counter at the start, "0/20" for a limit of 20. Nobody can be connected to
    // textChanged yet.
    onEdited();
}

QWidget *CustomTextField::editor() const
{
    // The two editor types share no common pointer type for the conditional, so one side is cast
    // to their base.
    return m_line ? static_cast<QWidget *>(m_line) : m_multi;
}

QString CustomTextField::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void CustomTextField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
    onEdited();
}

void CustomTextField::setHintText(const QString &hintText)
{
    if (m_line)
        m_line->setPlaceholderText(hintText);
    else
        m_multi->setPlaceholderText(hintText);
}

bool CustomTextField::validate()
{
    // Without a validator this passes no error, which also clears one shown before.
    showError(m_validator ? m_validator(text()) : std::nullopt);
    return !m_error;
}

void CustomTextField::onEdited()
{
    // A multi-line editor has no length limit of its own: cut what goes beyond, as a paste may.
    if (m_multi && m_maxLength > 0 && m_multi->toPlainText().size() > m_maxLength) {
        QTextCursor cursor = m_multi->textCursor();
        // setPlainText() moves the cursor to the start, so its place is kept, but no further than
        // the limit: with a limit of 10, a cursor at 14 goes to 10.
        const int position = std::min(int(cursor.position()), m_maxLength);
        // This emits the editor's textChanged, so onEdited() runs again inside the call. The text
        // then fits, so that inner run updates the counter and emits the signal, and it goes no
        // deeper.
        m_multi->setPlainText(m_multi->toPlainText().left(m_maxLength));
        cursor.setPosition(position);
        m_multi->setTextCursor(cursor);
        return; // setPlainText() comes back here
    }
    const QString current = text();
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
    if (m_maxLength > 0)
        m_counter->setText(QString::number(current.size()) + u'/' + QString::number(m_maxLength));
    Q_EMIT textChanged(current);
}

void CustomTextField::showError(std::optional<QString> error)
{
    m_error = std::move(error);
    AppTheme::setVariant(editor(), "error", bool(m_error));
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}
