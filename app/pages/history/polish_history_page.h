#pragma once

#include "models/polish_history_group.h"
#include "widgets/history_list_page.h"

#include <QColor>

#include <optional>

class PolishHistoryProvider;

// The polish history, route "/polish-history": groups of one original text with the polishes and
// explanations of the engines, searched, filtered by time and paged through the holder. Closing
// the window while it is shown goes back instead. Owned by the route stack; UI thread only.
class PolishHistoryPage final : public HistoryListPage
{
    Q_OBJECT

public:
    PolishHistoryPage(PolishHistoryProvider &history, HistoryPageHooks hooks,
                      QWidget *parent = nullptr);

    const std::optional<PolishHistoryGroup> &selectedGroup() const { return m_selected; }

    // The tag of a result's mode: its text and colour.
    static QString modeTagText(int mode);
    static QColor modeTagColor(int mode);
    // Orange for an explanation, green for the rewrites.
    static QColor accentColor(int mode);

protected:
    HistoryPageTexts texts() const override;
    HistoryBody body() const override;
    QString problem() const override;
    QString notice() const override;
    bool hasItems() const override;
    QList<HistoryListRow> rows() const override;
    std::optional<HistoryPaging> paging() const override;
    QWidget *buildDetails() override;
    void onSelected(const QString &id) override;
    void onSearchChanged(const QString &text) override;
    void onTimeFilterChanged(const QString &key) override;
    void onGoToPage(int page) override;
    void onLoadMore() override;
    void onFirstFrame() override;
    QCoro::Task<bool> removeEntry(QString id) override;
    QCoro::Task<bool> clearEntries() override;

private:
    QWidget *buildResultCard(const PolishHistory &result, QWidget *parent);

    PolishHistoryProvider &m_history;
    std::optional<PolishHistoryGroup> m_selected;
    bool m_listReached = false;
};
