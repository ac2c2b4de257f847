#include "pages/qr_code/exact_text_edit.h"

#include <QTextDocument>

#include <algorithm>

namespace {

// Where each character of the shown text starts in the exact text, and the exact text's end last:
// the document shows CRLF as one break, every other character as one character.
QList<qsizetype> shownStarts(const QString &exact)
{
    QList<qsizetype> starts;
    starts.reserve(exact.size() + 1);
    for (qsizetype i = 0; i < exact.size(); ++i) {
        starts.append(i);
        if (exact.at(i) == u'\r' && i + 1 < exact.size() && exact.at(i + 1) == u'\n')
            ++i;
    }
    starts.append(exact.size());
    return starts;
}

// What the user typed: a line break made with Shift+Enter is a line break like any other.
QString typed(QString text)
{
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

} // namespace

ExactTextEdit::ExactTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, &ExactTextEdit::applyEdit);
}

QString ExactTextEdit::shownText() const
{
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void ExactTextEdit::setExactText(const QString &text)
{
    {
        const QSignalBlocker blocker(this);
        setPlainText(text);
    }
    m_exact = text;
    m_shown = shownText();
    if (shownStarts(m_exact).size() - 1 != m_shown.size()) {
        // A character the document does not keep one to one: what it shows is what is kept.
        m_exact = typed(m_shown);
    }
}

void ExactTextEdit::applyEdit()
{
    const QString shown = shownText();
    if (shown == m_shown)
        return; // a change of formatting only
    const QList<qsizetype> starts = shownStarts(m_exact);
    if (starts.size() - 1 != m_shown.size()) {
        m_exact = typed(shown);
    } else {
        // The edit replaced one stretch of the shown text: the common ends stay as they were.
        const qsizetype shorter = std::min(shown.size(), m_shown.size());
        qsizetype prefix = 0;
        while (prefix < shorter && shown.at(prefix) == m_shown.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix
               && shown.at(shown.size() - 1 - suffix) == m_shown.at(m_shown.size() - 1 - suffix))
            ++suffix;
        const qsizetype from = starts.at(prefix);
        const qsizetype to = starts.at(m_shown.size() - suffix);
        m_exact = m_exact.left(from) + typed(shown.mid(prefix, shown.size() - prefix - suffix))
                + m_exact.mid(to);
    }
    m_shown = shown;
    Q_EMIT exactTextChanged(m_exact);
}
