#pragma once

#include "models/translation_history_group.h"
#include "widgets/history_list_page.h"

#include <optional>

class TranslationHistoryProvider;

// The translation history, route "/translation-history": groups of one original text with one
// translation per engine, searched, filtered by time and paged through the holder; the details
// panel speaks and copies the texts. Owned by the route stack; UI thread only.
class TranslationHistoryPage final : public HistoryListPage
{
    Q_OBJECT

public:
    TranslationHistoryPage(TranslationHistoryProvider &history, HistoryPageHooks hooks,
                           QWidget *parent = nullptr);

    // The group as it was when it was chosen.
    const std::optional<TranslationHistoryGroup> &selectedGroup() const { return m_selected; }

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
    TranslationHistoryProvider &m_history;
    std::optional<TranslationHistoryGroup> m_selected;
    bool m_listReached = false; // a list was published since the page opened
};
