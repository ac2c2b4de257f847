#pragma once

#include "core/json.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ApiClient;
class CustomButton;
class CustomTextField;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

// The feedback page of the settings window: a submit tab (feedback text and an optional contact)
// and a list tab with the feedback already sent, its state and the operator's reply. Loads the
// list when it opens and after each submission; remembers nothing between visits. Owned by the
// settings window; UI thread only.
class FeedbackPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumContentLength = 10;
    static constexpr int kContentMaxLength = 200;
    static constexpr int kContactMaxLength = 50;
    static constexpr int kTitleLength = 50;

    enum Tab {
        SubmitTab = 0,
        ListTab = 1
    };

    // `client` lives until exit.
    explicit FeedbackPage(ApiClient &client, QWidget *parent = nullptr);
    ~FeedbackPage() override;

    // The message for a feedback text, or none when it may be sent.
    static std::optional<QString> validateContent(const QString &text);
    // A card's title line: the first 50 characters and "..." when longer, else the whole text.
    static QString cardTitle(const QString &content);
    // The translation key of a record's state: pending (also when missing), replied or unknown.
    static QString statusKey(const Json &record);
    // Milliseconds since 1970 as local "yyyy-MM-dd HH:mm"; none gives an empty text, a number
    // outside the date range the number itself.
    static QString formatDate(const Json &value);

    Tab currentTab() const;
    void setCurrentTab(Tab tab);
    CustomTextField *contentField() const { return m_content; }
    CustomTextField *contactField() const { return m_contact; }
    CustomButton *submitButton() const { return m_submit; }
    QPushButton *tabButton(Tab tab) const;
    const QList<Json> &feedbacks() const { return m_feedbacks; }
    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }
    // What the list tab shows: the spinner, the empty state or the cards.
    QWidget *listState() const;
    QWidget *loadingState() const { return m_loadingState; }
    QWidget *emptyState() const { return m_emptyState; }
    QWidget *cardList() const { return m_cardList; }
    QPushButton *emptyStateButton() const { return m_emptyButton; }
    QFrame *successBanner() const { return m_banner; }

    void submitFeedback();
    // Reloads the list; `done` runs afterwards while the page exists.
    void loadFeedbacks(std::function<void()> done = {});

private:
    QWidget *buildSubmitTab();
    QWidget *buildListTab();
    QWidget *buildCard(const Json &record);
    void renderList();
    void renderTabs();
    void showSuccessBanner();

    ApiClient &m_client;
    QList<Json> m_feedbacks;
    bool m_loading = false;
    bool m_submitting = false;

    QPushButton *m_submitTabButton = nullptr;
    QPushButton *m_listTabButton = nullptr;
    QStackedWidget *m_tabs = nullptr;
    CustomTextField *m_content = nullptr;
    CustomTextField *m_contact = nullptr;
    CustomButton *m_submit = nullptr;
    QStackedWidget *m_listStates = nullptr;
    QWidget *m_loadingState = nullptr;
    QWidget *m_emptyState = nullptr;
    QPushButton *m_emptyButton = nullptr;
    QWidget *m_cardList = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QFrame *m_banner = nullptr;
    QLabel *m_bannerTitle = nullptr;
    QLabel *m_bannerText = nullptr;
    QTimer *m_bannerTimer = nullptr;
};
