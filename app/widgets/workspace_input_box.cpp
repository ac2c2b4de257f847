/*
 * Wraps a text field in a framed column and reports its text changes to a callback, which text set
 * through showText() bypasses.
 */
#include "widgets/workspace_input_box.h"

#include "widgets/exact_text_edit.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

WorkspaceInputBox::WorkspaceInputBox(ExactTextEdit *field,
                                     std::function<void(const QString &)> onEdit, QWidget *parent)
    : QFrame(parent)
    , m_field(field)
    , m_column(new QVBoxLayout(this))
{
    setProperty("workspace", QStringLiteral("input"));
    m_field->setParent(this);
    m_field->setProperty("workspace", QStringLiteral("input"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_column->setContentsMargins(12, 10, 12, 8);
    m_column->setSpacing(6);
    // The stretch of 1 gives the field the spare height, ahead of widgets added later without
    // stretch.
    m_column->addWidget(m_field, 1);
    connect(m_field, &ExactTextEdit::exactTextChanged, this,
            [onEdit = std::move(onEdit)](const QString &text) {
                if (onEdit)
                    onEdit(text);
            });
}

void WorkspaceInputBox::showText(const QString &text)
{
    if (m_field->exactText() == text)
        return;
    // Blocks exactTextChanged until the function returns, so setExactText() does not come back
    // through onEdit.
    const QSignalBlocker blocker(m_field);
    m_field->setExactText(text);
    m_field->moveCursor(QTextCursor::End);
}
