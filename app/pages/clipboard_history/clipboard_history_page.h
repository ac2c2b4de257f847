#pragma once

#include "core/clock.h"
#include "models/clipboard_history_item.h"
#include "pages/clipboard_history/clipboard_preview_rules.h"
#include "widgets/page_lifecycle_mixin.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class ClipboardCardStack;
class ClipboardEntryCard;
class ClipboardHistoryProvider;
class ClipboardTopBar;
class ImagePreviewDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The clipboard history page, route "/clipboard-history": the stored clipboard entries as cards
// with their previews, a search field, type and time filters, favorites only, and per entry
// copy back, favorite, pin and delete. Everything it shows comes from the clipboard history
// holder, the filters in force included (the top bar shows them); it keeps only view state
// (hovered and expanded entries, the links' decoded display). A store that cannot be read shows
// as such, not as an empty history, and copies that cannot be stored are said so above the list. Cards are widgets made only for the entries the holder has loaded (pages of
// 20) and kept by id; a republished list redraws only the cards whose entry changed, and the
// cards of entries gone show the new entries (a search keystroke builds no widgets); the card
// stack measures and places only new or changed cards. While the page is shown, the rows in view
// when the list first shows slide up and fade in one after another, and cards fade briefly in
// and out. Card widgets removed in answer to the holder are hidden and released later, never
// while a handler of theirs may still run. Owned by the route stack; UI thread only.
class ClipboardHistoryPage final : public QWidget, public PageLifecycleMixin
{
    Q_OBJECT

public:
    static constexpr int kLoadMoreDistance = 200; // px before the end of the list
    static constexpr int kScrollTopThreshold = 200; // px scrolled before the button shows

    // `closePage` leaves the page after the window was hidden (the route table goes to "/home").
    ClipboardHistoryPage(ClipboardHistoryProvider &history, std::function<void()> closePage,
                         Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~ClipboardHistoryPage() override;

    enum class BodyState {
        empty,
        list,
        error // the store cannot be read
    };
    BodyState bodyState() const { return m_bodyState; }
    QString emptyText() const;
    bool showsAllHistoryButton() const;
    // A type or time filter is in force.
    bool filtered() const;
    bool isSearching() const;
    QString timeRangeLabel() const;
    std::optional<ContentType> chosenType() const;
    QString errorText() const; // the error view's detail: the file and why it cannot be read
    bool showsStoreWarning() const;
    QScrollArea *listView() const { return m_scroll; }
    bool isScrollTopVisible() const;
    ClipboardEntryCard *card(const QString &id) const { return m_cards.value(id); }
    QStringList cardOrder() const; // the ids of the shown cards, top to bottom
    ClipboardCardStack *cardStack() const { return m_stack; }
    bool hasFooter() const;

    // User actions, also driven by the tests.
    void openSearch();
    void closeSearch();
    void showAllHistory();
    void chooseType(std::optional<ContentType> type);
    void chooseTimeRange(clipboard_history::TimeRange range);
    void applyCustomRange(QDate first, QDate last);
    void copyItem(const QString &id);
    void toggleFavorite(const QString &id);
    void togglePin(const QString &id);
    void deleteItem(const QString &id);
    void scrollToTop();

    // Preview state, shared by the cards.
    bool isHovered(const QString &id) const { return m_hovered.value(id, false); }
    void setHovered(const QString &id, bool hovered);
    bool isExpanded(const QString &id) const { return m_expanded.value(id, false); }
    void toggleExpanded(const QString &id);
    bool decodedLinks() const { return m_decodedLinks; }
    void toggleDecodedLinks();
    void openLink(const ClipboardHistoryItem &item);
    void openFileLocation(const ClipboardHistoryItem &item);
    ImagePreviewDialog *showImageDialog(const ClipboardHistoryItem &item);
    QDateTime now() const { return m_clock.now(); }

protected:
    void onPageActivated() override;
    void onPageDeactivated() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBody(QWidget *parent);
    void retranslate();
    void renderList(const QList<ClipboardHistoryItem> &items);
    void renderBody();
    void renderFooter();
    void renderStoreWarning();
    void onScrolled(int value);
    void placeScrollTop();
    void scrollToTopNoAnimate();
    void leavePage(); // hides the window, then leaves the page
    void introduce();
    void showScrollTop(bool shown);
    bool animates() const;
    QRect visibleArea() const; // the part of the card stack in view
    static void toast(const QString &key);

    ClipboardHistoryProvider &m_history;
    std::function<void()> m_closePage;
    Clock &m_clock;

    BodyState m_bodyState = BodyState::empty;
    bool m_introduced = false; // the first showing played the list's intro
    bool m_quiet = false; // rebuilding the same list: no motion

    QHash<QString, bool> m_hovered;
    QHash<QString, bool> m_expanded;
    bool m_decodedLinks = true;

    ClipboardTopBar *m_topBar;
    QWidget *m_storeWarning;
    QLabel *m_storeWarningText;
    QStackedWidget *m_body;
    QWidget *m_emptyView;
    QWidget *m_errorView;
    QLabel *m_errorTitle;
    QLabel *m_errorText;
    QLabel *m_emptyIcon;
    QLabel *m_emptyText;
    QPushButton *m_showAllButton;
    QScrollArea *m_scroll;
    ClipboardCardStack *m_stack;
    QWidget *m_privacyNotice;
    QLabel *m_privacyText;
    QWidget *m_footer;
    QLabel *m_footerText;
    QToolButton *m_scrollTop;
    bool m_scrollTopShown = false;
    QGraphicsOpacityEffect *m_scrollTopOpacity;
    QPointer<QPropertyAnimation> m_scrollTopFade;
    QHash<QString, ClipboardEntryCard *> m_cards;
    QList<ClipboardEntryCard *> m_order;
    QPointer<ImagePreviewDialog> m_imageDialog;
};
