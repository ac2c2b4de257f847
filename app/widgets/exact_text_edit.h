#pragma once

#include <QMap>
#include <QPlainTextEdit>
#include <QString>

#include <optional>

// A plain-text input that keeps exactly the text it was handed or that was pasted into it. Qt's
// document turns "\r\n", "\r" and "\n" alike into block breaks, and toPlainText() writes no-break
// spaces as spaces; this field keeps the exact text beside the document and follows every edit
// (typed, pasted, undone), so that untouched carriage returns, no-break spaces and separators
// survive, through undo and redo, and through a cut, copy or drag that is pasted or dropped
// back. A line break typed in the field, with or without Shift, is a line feed. Positions are
// code-unit offsets into the exact text ("\r\n" is two there, one in the document).
// UI thread only.
class ExactTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ExactTextEdit(QWidget *parent = nullptr);

    // Up to date whenever the field's own signals (textChanged, cursorPositionChanged) arrive.
    const QString &exactText() const { return m_exact; }
    // Shows `text` and keeps it as it is; exactTextChanged is not emitted for it. Like
    // setPlainText(), it starts the undo history afresh.
    void setExactText(const QString &text);

    // Offsets between the exact text and the document; out-of-range values are clamped.
    qsizetype exactPosition(int documentPosition) const;
    int documentPosition(qsizetype exactPosition) const;

Q_SIGNALS:
    // After every edit of the document that changed the exact text, not after setExactText().
    void exactTextChanged(const QString &text);

protected:
    // The exact text of the selection, not the document's form of it.
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    // With tabChangesFocus, Ctrl+Tab and Ctrl+Shift+Tab leave the field as Tab and Shift+Tab do.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The document's text, its blocks joined by paragraph separators.
    QString documentText() const;
    // Follows a change of the document that starts at `position`.
    void follow(int position);

    QString m_exact;
    QString m_shown; // documentText() when m_exact was last brought in line with it
    // What the exact text becomes once the document shows it (a paste, a text handed over).
    std::optional<QString> m_expected;
    bool m_handing = false;
    // The exact text at each place in the document's undo history, by the number of steps
    // that can be undone there: undo and redo bring it back instead of the document's form.
    QMap<int, QString> m_history;
    int m_undoSteps = 0; // at the last change
    bool m_commandAdded = false; // since the last change: that change is an edit
};
