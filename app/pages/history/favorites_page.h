#pragma once

#include "models/favorite_translation.h"
#include "widgets/history_list_page.h"

#include <optional>

class Clock;
class FavoriteProvider;

// The favorites, route "/favorites": every favorite of the holder in a list filtered here by
// text and saving time, the chosen one in the details panel with speech and copy. Follows the
// holder, so favorites added or removed elsewhere show at once. Closing the window while it is
// shown goes back instead. Owned by the route stack; UI thread only.
class FavoritesPage final : public HistoryListPage
{
    Q_OBJECT

public:
    FavoritesPage(FavoriteProvider &favorites, const Clock &clock, HistoryPageHooks hooks,
                  QWidget *parent = nullptr);

    const std::optional<FavoriteTranslation> &selectedFavorite() const { return m_selected; }
    // The favorites that pass the search text and the time filter, in the holder's order.
    QList<FavoriteTranslation> filteredFavorites() const;

protected:
    HistoryPageTexts texts() const override;
    HistoryBody body() const override;
    QString problem() const override;
    QString notice() const override;
    bool hasItems() const override;
    QList<HistoryListRow> rows() const override;
    QWidget *buildDetails() override;
    void onSelected(const QString &id) override;
    void onSearchChanged(const QString &text) override;
    void onTimeFilterChanged(const QString &key) override;
    void onFirstFrame() override;
    QCoro::Task<bool> removeEntry(QString id) override;
    QCoro::Task<bool> clearEntries() override;

private:
    QString skippedText() const;

    FavoriteProvider &m_favorites;
    const Clock &m_clock;
    QString m_searchQuery;
    std::optional<FavoriteTranslation> m_selected;
};
