#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

// One row of the list column of a history page.
struct HistoryListRow
{
    QString id;
    QDateTime time;
    QString badge; // right of the time ("3 results"); empty: none
    QString text; // the original text, cut with an ellipsis
    int textLines = 2;
    QStringList chips; // engine names
    bool learning = false;
    QString caption; // under the text ("英语 → 中文"); empty: none

    bool operator==(const HistoryListRow &) const = default;
};

// The card of one row of the list column: time, badges, the text cut with "…", a caption and
// the engine chips, which wrap rather than widen the row. UI thread only.
class HistoryRowCard final : public QWidget
{
public:
    explicit HistoryRowCard(const HistoryListRow &row, QWidget *parent = nullptr);

    const HistoryListRow &row() const { return m_row; }

    void setSelected(bool selected);
    // Lays the row out at `width` and gives the height it takes there.
    int fitTo(int width);

private:
    class ElidedLabel;

    HistoryListRow m_row;
    ElidedLabel *m_text = nullptr;
    ElidedLabel *m_caption = nullptr;
    bool m_selected = false;
    bool m_selectedSet = false;
};
