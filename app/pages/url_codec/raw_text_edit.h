#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <optional>

// A plain text field that keeps its text exactly as given, typed or pasted. Qt's document turns
// "\r\n", "\r" and "\n" alike into block breaks, and toPlainText() writes no-break spaces as
// spaces; this field keeps the raw text beside the document and follows every edit, so that
// carriage returns and no-break spaces survive. Positions are code-unit offsets into the raw
// text ("\r\n" is two there, one in the document). UI thread only.
class RawTextEdit final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit RawTextEdit(QWidget *parent = nullptr);

    // Up to date whenever the field's own signals (textChanged, cursorPositionChanged) arrive.
    const QString &rawText() const { return m_raw; }
    void setRawText(const QString &text);

    // Offsets between the raw text and the document; out-of-range values are clamped.
    qsizetype rawPosition(int documentPosition) const;
    int documentPosition(qsizetype rawPosition) const;

    // The document's form of a raw text: every line break as one paragraph separator.
    static QString documentForm(const QString &raw);

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    // The document's text, its blocks joined by paragraph separators.
    QString documentText() const;
    // Follows a change of the document that starts at `position`.
    void follow(int position);

    QString m_raw;
    // What the raw text becomes once the document shows it (a paste, a text set).
    std::optional<QString> m_expected;
};
