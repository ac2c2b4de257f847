#include "widgets/long_text_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTextCursor>

namespace {

// The box layout, at any depth under `layout`, that holds `widget`.
QBoxLayout *boxHolding(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout *inner = boxHolding(layout->itemAt(i)->layout(), widget))
            return inner;
    }
    return nullptr;
}

} // namespace

LongTextView::LongTextView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFixedHeight(kHeight);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
}

void LongTextView::showText(const QString &text)
{
    if (text == m_text)
        return;
    if (!m_text.isEmpty() && text.startsWith(m_text)) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.sliced(m_text.size()));
    } else {
        setPlainText(text);
    }
    m_text = text;
}

LongTextSlot::LongTextSlot(QLabel *label, QString viewName)
    : m_label(label)
    , m_viewName(std::move(viewName))
{}

void LongTextSlot::show(const QString &text)
{
    const bool isLong = text.size() > LongTextView::kLongText;
    // The one not in use drops its text: a megabyte kept twice, or laid out in a hidden label,
    // is what the view is there to spare.
    if (isLong) {
        m_label->hide();
        m_label->clear();
        LongTextView *view = ensureView();
        view->showText(text);
        view->show();
        return;
    }
    if (m_view) {
        m_view->hide();
        m_view->showText(QString());
    }
    if (m_label->text() != text)
        m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

LongTextView *LongTextSlot::ensureView()
{
    if (m_view)
        return m_view;
    QWidget *parent = m_label->parentWidget();
    m_view = new LongTextView(parent);
    m_view->setObjectName(m_viewName);
    // Read in the label's type, whatever a style sheet made of it.
    m_label->ensurePolished();
    m_view->setFont(m_label->font());
    m_view->hide();
    if (QBoxLayout *box = boxHolding(parent->layout(), m_label)) {
        const int at = box->indexOf(m_label);
        box->insertWidget(at + 1, m_view, box->stretch(at), box->itemAt(at)->alignment());
    }
    return m_view;
}
