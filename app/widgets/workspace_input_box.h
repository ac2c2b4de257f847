#pragma once

#include <QFrame>

#include <functional>

class ExactTextEdit;
class QVBoxLayout;

// The rounded, muted box around the input field of the translate and polish pages. The field and
// the holder's input text mirror each other: every edit of the user reaches `onEdit`, and
// showText() puts a text the holder was handed (by a feature action, from a recognised image) in
// the field without echoing it back. Owned by its page.
class WorkspaceInputBox final : public QFrame
{
    Q_OBJECT

public:
    WorkspaceInputBox(ExactTextEdit *field, std::function<void(const QString &text)> onEdit,
                      QWidget *parent = nullptr);

    ExactTextEdit *field() const { return m_field; }
    // The box's column, the field at its top, for what a page shows below the field.
    QVBoxLayout *column() const { return m_column; }

    // Shows the holder's text, the cursor at its end; the text the field already holds (the user
    // typed it) is left alone, cursor and undo history included.
    void showText(const QString &text);

private:
    ExactTextEdit *m_field;
    QVBoxLayout *m_column;
};
