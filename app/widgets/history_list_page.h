#pragma once

#include "models/word_detail.h"
#include "widgets/history_row_card.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CustomTextField;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Speech;

// What the route table hands a history page besides its state holder.
struct HistoryPageHooks
{
    std::function<void()> goBack{}; // back to the previous route
    // The speech the page and its word studies speak through; the page stops it when it goes
    // while the words are theirs. None: no speak chips and silent studies. Outlives the page.
    Speech *speech = nullptr;
};

// The paging state of a holder that loads page by page.
struct HistoryPaging
{
    int totalCount = 0;
    int currentPage = 0; // from 0, the last page loaded
    bool hasMore = false;
    bool loading = false;
};

// The texts of one history page, looked up anew at every render.
struct HistoryPageTexts
{
    QString title;
    QString clearAllTooltip;
    QString searchHint;
    QString timeFilterLabel;
    QList<std::pair<QString, QString>> timeChips; // filter key, label
    QString loading;
    QString errorTitle; // the store cannot be read
    QString emptyIcon;
    QString emptyTitle;
    QString emptyHint;
    QString noMatch; // the list column when nothing passes the filters
    QString selectHint;
    QString deleteTitle;
    QString deleteConfirm;
    QString clearTitle;
    QString clearConfirm;
    QString clearedToast;
    QString previousTooltip;
    QString nextTooltip;
    std::function<QString(int total, int perPage)> totalText;
};

// What the body shows.
enum class HistoryBody {
    loading, // in place of the filter area and the content
    empty, // the empty state (below the filter area when the page keeps it there)
    content, // the list column, a divider and the details panel
    error // the store cannot be read: why, in place of the content (below the filter area)
};

// The list + details + pagination skeleton of the history and favorites pages: top bar (back,
// title, clear all), search field, time filter chips, privacy banner, loading view, empty state,
// error view, the 320 px list column beside the details panel, the pagination bar, and the
// delete and clear confirmations. The selection is kept by id across pages, searches and
// filters until the page clears it. Subclasses adapt one state holder; render() brings the page
// in line with it, touching only what changed: rows are kept by id and built only when new or
// changed, and the details panel is built only when the selection changes, so that it keeps its
// scroll position. Widgets that go are released later, never while a handler of theirs may run.
// The page fades in when first shown and stops its own speech when it goes. Owned by the route
// stack; UI thread only.
class HistoryListPage : public QWidget
{
    Q_OBJECT

public:
    enum Option {
        NoOption = 0,
        ClearAlwaysShown = 1, // else only while there are items
        FilterInEmptyState = 2, // keep the filter area above the empty state
        ReturnOnWindowClose = 4, // closing the window goes back instead
    };
    Q_DECLARE_FLAGS(Options, Option)

    static constexpr int kListWidth = 320;
    static constexpr int kLoadMoreDistance = 200;
    static constexpr QSize kWindowSize{1200, 800};
    static constexpr QSize kMinimumSize{420, 400};
    static constexpr QSize kMaximumSize{2000, 2000};

    ~HistoryListPage() override; // stops its own speaking
    static constexpr int kFadeInMs = 400;

    const QString &selectedId() const { return m_selectedId; }
    const QString &timeFilter() const { return m_timeFilter; }
    QString searchText() const;

    // "MM-dd HH:mm" for rows, "yyyy年MM月dd日 HH:mm" for the details header (in every language).
    static QString rowTime(const QDateTime &time);
    static QString detailTime(const QDateTime &time);

    // The window's close button while the page is shown (with ReturnOnWindowClose).
    void onWindowClose();

protected:
    HistoryListPage(Options options, HistoryPageHooks hooks, QWidget *parent);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual HistoryPageTexts texts() const = 0;
    virtual HistoryBody body() const = 0;
    // Why the store cannot be read, shown in the error view.
    virtual QString problem() const { return {}; }
    // A warning above the content (answers that could not be stored, damaged records); empty:
    // none.
    virtual QString notice() const { return {}; }
    // Whether the clear-all button shows (without ClearAlwaysShown).
    virtual bool hasItems() const = 0;
    virtual QList<HistoryListRow> rows() const = 0;
    virtual std::optional<HistoryPaging> paging() const { return std::nullopt; }
    // The details of the selected entry (called only with a selection).
    virtual QWidget *buildDetails() = 0;
    // The page keeps its own copy of the entry the user chose; empty id: none.
    virtual void onSelected(const QString &id) = 0;
    virtual void onSearchChanged(const QString &text) = 0;
    virtual void onTimeFilterChanged(const QString &key) = 0;
    virtual void onGoToPage(int /*page*/) {}
    virtual void onLoadMore() {}
    // Runs once, on the first turn of the event loop after construction.
    virtual void onFirstFrame() = 0;
    virtual QCoro::Task<bool> removeEntry(QString id) = 0;
    virtual QCoro::Task<bool> clearEntries() = 0;

    // Brings the page in line with the subclass's state; see the class comment.
    void render();
    // The details panel is built again at the next render (its entry changed).
    void invalidateDetails() { m_detailsValid = false; }
    void clearSelection();
    void confirmDelete(const QString &id);
    void confirmClearAll();
    // The toast "no_text_to_speak" for an empty text; else speaks it in the language with this
    // display name (English when the list has none).
    void speakText(const QString &text, const QString &languageName);

    // Pieces of details panels bound to the page (its speech, its delete confirmation); the
    // others are in widgets/history_details_kit.h.

    // A tinted section of a details panel: icon and title (with the language name on the
    // right when given), the text as selectable text, a speak chip (when `speakLanguage` is
    // given, the language's display name, and the page can speak) and a copy chip. A learning
    // tag follows the language name for a learning-mode answer.
    QWidget *textSection(const QString &icon, const QColor &accent, const QString &title,
                         const QString &text, const std::optional<QString> &speakLanguage,
                         const QString &languageName, QWidget *parent, bool learningTag = false);
    // A learning-mode entry's study, drawn as on the translate page: the learning-mode badge
    // and, when the entry holds word details, the word study speaking through the page's
    // speech. `languageName` is the display name of the studied text's language.
    QWidget *learningContent(const std::optional<WordDetail> &word,
                             const std::optional<QString> &contextSummary,
                             const QString &languageName, const QString &phoneticUs,
                             const QString &phoneticUk, const QString &phonetic, QWidget *parent);
    // Prepares the speech once as the page opens: American English, the voice's normal pace,
    // full volume.
    void initSpeech();
    // The small header of a details panel: icon, heading, time and the red delete button.
    QWidget *detailsHeader(const QString &icon, const QColor &iconColor, const QString &heading,
                           const QDateTime &time, const QString &deleteTooltip,
                           const QString &entryId, QWidget *parent);

private:
    void build();
    void retranslate();
    QWidget *buildEmptyState(const HistoryPageTexts &t);
    void renderFilter(const HistoryPageTexts &t);
    void renderList(const HistoryPageTexts &t);
    void renderDetails(const HistoryPageTexts &t);
    void renderPaging(const HistoryPageTexts &t);
    int rowWidth() const;
    void fitRows();
    void fadeIn();
    void checkLoadMore();

    Options m_options;
    HistoryPageHooks m_hooks; // its speech is the page's own voice
    std::unique_ptr<Speech> m_voice;
    QString m_selectedId;
    QString m_timeFilter = QStringLiteral("all");
    bool m_shown = true;
    bool m_listening = false;
    bool m_detailsValid = false;
    bool m_detailsOfSelection = false; // the panel shows the selection, not the hint
    bool m_fadedIn = false;
    QString m_emptyTexts; // what the empty state was built with

    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_clearAll = nullptr;
    QStackedWidget *m_bodyStack = nullptr;
    QWidget *m_loadingView = nullptr;
    QLabel *m_loadingLabel = nullptr;
    QWidget *m_mainView = nullptr;
    QWidget *m_filterArea = nullptr;
    CustomTextField *m_search = nullptr;
    QLabel *m_filterLabel = nullptr;
    QWidget *m_chipRow = nullptr;
    QList<QPushButton *> m_chips;
    QLabel *m_privacy = nullptr;
    QStackedWidget *m_contentStack = nullptr;
    QWidget *m_emptyView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorTitle = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_noticeBar = nullptr;
    QLabel *m_noticeText = nullptr;
    QWidget *m_panes = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_noMatch = nullptr;
    QScrollArea *m_details = nullptr;
    QWidget *m_pagingBar = nullptr;
    QLabel *m_totalLabel = nullptr;
    QPushButton *m_previous = nullptr;
    QLabel *m_pageLabel = nullptr;
    QPushButton *m_next = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(HistoryListPage::Options)
