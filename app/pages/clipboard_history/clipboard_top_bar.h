#pragma once

#include "core/clock.h"
#include "models/content_type.h"
#include "pages/clipboard_history/clipboard_preview_rules.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class ActionButton;
class ClipboardHistoryProvider;
class QLineEdit;
class QToolButton;

// The top bar of the clipboard history page: the time and type filters or, while searching, the
// search field; then the search, favorites-only and close buttons. It shows the filters the
// holder has in force, so that a page opened again shows the search, kind and range left there,
// and it changes them only through the holder. Owned by the page; UI thread only.
class ClipboardTopBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 56;

    // `close` hides the window and leaves the page.
    ClipboardTopBar(ClipboardHistoryProvider &history, Clock &clock, std::function<void()> close,
                    QWidget *parent);

    bool isSearching() const { return m_searching; }
    QString timeRangeLabel() const;
    std::optional<ContentType> chosenType() const;

    void openSearch();
    // Empties the field, drops the search and shows the filters again.
    void closeSearch();
    // The same without dropping the search in the holder (the caller does).
    void leaveSearch();
    void chooseType(std::optional<ContentType> type);
    void chooseTimeRange(clipboard_history::TimeRange range);
    void applyCustomRange(QDate first, QDate last);

    // Shows the holder's filters and the favorites-only flag.
    void render();
    void retranslate();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showTimeMenu();
    void showTypeMenu();
    void showRangePicker();

    ClipboardHistoryProvider &m_history;
    Clock &m_clock;
    bool m_searching = false;
    bool m_pickingRange = false; // the custom picker is open: the label reads "custom"

    QWidget *m_filters;
    QToolButton *m_timeButton;
    QToolButton *m_typeButton;
    QWidget *m_searchBox;
    QLineEdit *m_searchField;
    QToolButton *m_searchClose;
    ActionButton *m_searchButton;
    ActionButton *m_favoritesButton;
    ActionButton *m_closeButton;
};
