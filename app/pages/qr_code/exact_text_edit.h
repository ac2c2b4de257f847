#pragma once

#include <QPlainTextEdit>
#include <QString>

// A plain-text input that keeps the exact text it was handed. The text document turns CR and
// CRLF into paragraph breaks and toPlainText() turns no-break spaces into spaces; this field
// holds the handed text itself and applies each edit to it, so untouched CRs and no-break spaces
// survive and typed no-break spaces are kept. UI thread only.
class ExactTextEdit final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ExactTextEdit(QWidget *parent = nullptr);

    const QString &exactText() const { return m_exact; }
    // Shows `text` and keeps it as it is; emits nothing.
    void setExactText(const QString &text);

    // The document's text with every paragraph break as "\n" and nothing else changed.
    QString shownText() const;

Q_SIGNALS:
    // After every edit by the user (or a programmatic change of the document).
    void exactTextChanged(const QString &text);

private:
    void applyEdit();

    QString m_exact;
    QString m_shown; // shownText() when m_exact was last brought in line with it
};
