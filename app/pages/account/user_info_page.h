#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class ApiClient;
class CustomButton;
class EmailDialog;
class OwnWindow;
class QLabel;
class QPushButton;
class QStackedWidget;
class UserInfoProvider;
struct EmailDialogDescriptor;

// The page of "/user-info": the signed-in user's id with a copy button, the e-mail binding
// entry while no address is bound, and account recovery; a signed-out card otherwise. Follows
// the account state at every change. Sizes and shows the window itself; its close button leads
// to "/home". Owned by the route stack; UI thread only.
class UserInfoPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kWindowSize{800, 900};
    static constexpr QSize kMinimumSize{600, 700};
    static constexpr QSize kMaximumSize{1200, 1200};
    static constexpr int kColumnWidth = 700;

    // `client` and `account` live until exit; `goHome` replaces the page by "/home".
    UserInfoPage(ApiClient &client, UserInfoProvider &account, std::function<void()> goHome,
                 QWidget *parent = nullptr);
    ~UserInfoPage() override;

    bool showsSignedIn() const;
    QLabel *uidLabel() const { return m_uid; }
    QPushButton *copyButton() const { return m_copy; }
    CustomButton *bindEmailButton() const { return m_bindEmail; }
    CustomButton *recoveryButton() const { return m_recover; }
    // The e-mail dialog open over the page, if any.
    EmailDialog *openDialog() const;

    void copyUid();
    void openEmailBinding();
    void openAccountRecovery();

private:
    QWidget *buildSignedOut();
    QWidget *buildSignedIn();
    void openDialogWith(EmailDialogDescriptor descriptor);
    void render();
    void retranslate();

    ApiClient &m_client;
    UserInfoProvider &m_account;
    std::function<void()> m_goHome;
    OwnWindow *m_window = nullptr;

    QStackedWidget *m_stack;
    QWidget *m_signedOut = nullptr;
    QWidget *m_signedIn = nullptr;
    QLabel *m_signedOutTitle = nullptr;
    QLabel *m_signedOutText = nullptr;
    QLabel *m_accountHeading = nullptr;
    QLabel *m_uid = nullptr;
    QPushButton *m_copy = nullptr;
    CustomButton *m_bindEmail = nullptr;
    QLabel *m_recoveryTitle = nullptr;
    QLabel *m_recoveryText = nullptr;
    CustomButton *m_recover = nullptr;
    QPointer<EmailDialog> m_dialog;
};
