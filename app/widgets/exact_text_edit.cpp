#include "widgets/exact_text_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar kParagraph = QChar::ParagraphSeparator;

// What QTextCursor::insertText starts a new block at (a "\r\n" pair counts once).
bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == kParagraph || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

bool isPairAt(const QString &text, qsizetype i)
{
    return text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n';
}

// One character per character the document shows, every break alike: an exact text and the
// document's text compare equal when the document shows that text. A line separator (Shift+Enter)
// is a break as well.
QString comparable(const QString &text)
{
    QString form;
    form.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isPairAt(text, i))
            ++i;
        form.append(isBreak(c) || c == QChar::LineSeparator ? kParagraph : c);
    }
    return form;
}

// Where each character the document shows starts in the exact text, and the text's end last.
QList<qsizetype> shownStarts(const QString &exact)
{
    QList<qsizetype> starts;
    starts.reserve(exact.size() + 1);
    for (qsizetype i = 0; i < exact.size(); ++i) {
        starts.append(i);
        if (isPairAt(exact, i))
            ++i;
    }
    starts.append(exact.size());
    return starts;
}

// What was typed into the document: every line break, Shift+Enter's included, is a line feed.
QString typed(QString text)
{
    text.replace(kParagraph, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

} // namespace

ExactTextEdit::ExactTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // contentsChange comes before contentsChanged, from which the field's own textChanged
    // follows: the exact text is current when listeners hear of the edit.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int) { follow(position); });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { m_commandAdded = true; });
    m_history.insert(0, m_exact);
}

void ExactTextEdit::setExactText(const QString &text)
{
    m_handing = true;
    m_expected = text;
    setPlainText(text);
    m_expected.reset();
    if (m_exact != text) {
        // The document did not take it as given: what it shows is what is kept.
        m_shown = documentText();
        m_exact = typed(m_shown);
    }
    m_handing = false;
    // setPlainText() started the undo history afresh.
    m_undoSteps = document()->availableUndoSteps();
    m_history = {{m_undoSteps, m_exact}};
    m_commandAdded = false;
}

QString ExactTextEdit::documentText() const
{
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text.append(kParagraph);
        text.append(block.text());
    }
    return text;
}

qsizetype ExactTextEdit::exactPosition(int documentPosition) const
{
    qsizetype i = 0;
    for (int at = 0; i < m_exact.size() && at < documentPosition; ++at)
        i += isPairAt(m_exact, i) ? 2 : 1;
    return i;
}

int ExactTextEdit::documentPosition(qsizetype exactPosition) const
{
    exactPosition = std::clamp<qsizetype>(exactPosition, 0, m_exact.size());
    int at = 0;
    for (qsizetype i = 0; i < exactPosition; ++at) {
        const qsizetype step = isPairAt(m_exact, i) ? 2 : 1;
        if (i + step > exactPosition)
            break; // between "\r" and "\n": before the break
        i += step;
    }
    return at;
}

QMimeData *ExactTextEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return QPlainTextEdit::createMimeDataFromSelection();
    const qsizetype start = exactPosition(cursor.selectionStart());
    const qsizetype end = exactPosition(cursor.selectionEnd());
    auto *data = new QMimeData;
    data->setText(m_exact.mid(start, end - start));
    return data;
}

void ExactTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && tabChangesFocus() && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        focusNextPrevChild(event->key() == Qt::Key_Tab
                           && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ExactTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText()) {
        const QTextCursor cursor = textCursor();
        const qsizetype start = exactPosition(cursor.selectionStart());
        const qsizetype end = exactPosition(cursor.selectionEnd());
        m_expected = QString(m_exact).replace(start, end - start, source->text());
    }
    QPlainTextEdit::insertFromMimeData(source);
    m_expected.reset();
}

void ExactTextEdit::follow(int position)
{
    const QString now = documentText();
    const QString before = m_exact;
    // An edit adds a step to the history or grows the last one; undo and redo move along it.
    const int undoSteps = document()->availableUndoSteps();
    const bool edit = m_commandAdded || undoSteps == m_undoSteps;
    m_commandAdded = false;
    m_undoSteps = undoSteps;
    const auto recorded = edit ? m_history.constEnd() : m_history.constFind(undoSteps);
    if (m_expected && comparable(*m_expected) == comparable(now)) {
        m_exact = *m_expected;
    } else if (recorded != m_history.constEnd() && comparable(*recorded) == comparable(now)) {
        m_exact = *recorded;
    } else if (now == m_shown) {
        return; // a change of formatting only
    } else {
        // The changed stretch: what both share at the start (no further than where the document
        // says the change began, so that a break typed beside a kept one is told apart) and at
        // the end. The rest of the exact text stays as it was.
        const qsizetype shorter = std::min(now.size(), m_shown.size());
        qsizetype prefix = 0;
        while (prefix < shorter && prefix < position && now.at(prefix) == m_shown.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix
               && now.at(now.size() - 1 - suffix) == m_shown.at(m_shown.size() - 1 - suffix))
            ++suffix;
        const QList<qsizetype> starts = shownStarts(m_exact);
        QString next;
        if (starts.size() == m_shown.size() + 1) {
            next = m_exact.left(starts.at(prefix))
                    + typed(now.mid(prefix, now.size() - suffix - prefix))
                    + m_exact.mid(starts.at(m_shown.size() - suffix));
        }
        // A line feed typed right after a kept lone carriage return would join it into one
        // break: then the breaks are taken as the document shows them.
        if (comparable(next) != comparable(now))
            next = typed(now);
        m_exact = std::move(next);
    }
    if (edit) {
        // The steps that could be redone are gone.
        m_history.erase(m_history.upperBound(undoSteps), m_history.end());
        m_history.insert(undoSteps, m_exact);
    }
    m_shown = now;
    if (!m_handing && m_exact != before)
        Q_EMIT exactTextChanged(m_exact);
}
