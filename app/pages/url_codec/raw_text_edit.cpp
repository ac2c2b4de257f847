#include "pages/url_codec/raw_text_edit.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar kParagraph(0x2029);

// What QTextCursor::insertText starts a new block at (a "\r\n" pair counts once).
bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == kParagraph || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

bool isPairAt(const QString &text, qsizetype i)
{
    return text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n';
}

} // namespace

RawTextEdit::RawTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // contentsChange comes before contentsChanged, from which the field's own textChanged
    // follows: the raw text is current when listeners hear of the edit.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int) { follow(position); });
}

void RawTextEdit::setRawText(const QString &text)
{
    m_expected = text;
    setPlainText(text);
    m_expected.reset(); // followed as an edit when the document did not take it as given
}

QString RawTextEdit::documentForm(const QString &raw)
{
    QString form;
    form.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (isPairAt(raw, i)) {
            form.append(kParagraph);
            ++i;
        } else {
            form.append(isBreak(raw.at(i)) ? kParagraph : raw.at(i));
        }
    }
    return form;
}

QString RawTextEdit::documentText() const
{
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text.append(kParagraph);
        text.append(block.text());
    }
    return text;
}

qsizetype RawTextEdit::rawPosition(int documentPosition) const
{
    qsizetype i = 0;
    for (int at = 0; i < m_raw.size() && at < documentPosition; ++at)
        i += isPairAt(m_raw, i) ? 2 : 1;
    return i;
}

int RawTextEdit::documentPosition(qsizetype rawPosition) const
{
    rawPosition = std::clamp<qsizetype>(rawPosition, 0, m_raw.size());
    int at = 0;
    for (qsizetype i = 0; i < rawPosition; ++at) {
        const qsizetype step = isPairAt(m_raw, i) ? 2 : 1;
        if (i + step > rawPosition)
            break; // between "\r" and "\n": before the break
        i += step;
    }
    return at;
}

void RawTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText()) {
        const QTextCursor cursor = textCursor();
        const qsizetype start = rawPosition(cursor.selectionStart());
        const qsizetype end = rawPosition(cursor.selectionEnd());
        m_expected = QString(m_raw).replace(start, end - start, source->text());
    }
    QPlainTextEdit::insertFromMimeData(source);
    m_expected.reset();
}

void RawTextEdit::follow(int position)
{
    const QString now = documentText();
    if (m_expected && documentForm(*m_expected) == now) {
        m_raw = *m_expected;
        return;
    }
    const QString before = documentForm(m_raw);
    if (now == before)
        return;
    // The changed span: what both share at the start (no further than where the document says
    // the change began, so that a break typed beside a kept one is told apart) and at the end.
    const qsizetype shorter = std::min(now.size(), before.size());
    qsizetype prefix = 0;
    while (prefix < shorter && prefix < position && now.at(prefix) == before.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
           && now.at(now.size() - 1 - suffix) == before.at(before.size() - 1 - suffix))
        ++suffix;
    const qsizetype rawStart = rawPosition(int(prefix));
    const qsizetype rawEnd = rawPosition(int(before.size() - suffix));
    // A break typed in the field is a line feed.
    QString inserted = now.mid(prefix, now.size() - suffix - prefix);
    inserted.replace(kParagraph, u'\n');
    m_raw.replace(rawStart, rawEnd - rawStart, inserted);
}
