#pragma once

#include <QSize>
#include <QWidget>

#include <functional>

class ApiClient;
class CodeCountdown;
class CustomButton;
class QLabel;
class QLineEdit;
class QVariantAnimation;
class UserInfoProvider;

// The page of "/login": signs in with an 11-digit mobile number and a text-message code. Sizes
// and shows the window itself, and turns the window's close button into "hide and go back".
// Nothing in the application opens it. Owned by the route stack; UI thread only.
class LoginPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kWindowSize{500, 700};
    static constexpr QSize kMinimumSize{500, 700};
    static constexpr QSize kMaximumSize{1500, 1700};
    static constexpr int kPhoneLength = 11;
    static constexpr int kCodeLength = 6;

    // `client` and `account` live until exit; `goBack` leaves the page for the route below it.
    LoginPage(ApiClient &client, UserInfoProvider &account, std::function<void()> goBack,
              QWidget *parent = nullptr);
    ~LoginPage() override;

    // Whether the number has the shape the service accepts: 1, then 3 to 9, then 9 digits.
    static bool isValidPhone(const QString &phone);

    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *codeField() const { return m_code; }
    CustomButton *sendCodeButton() const { return m_sendCode; }
    CustomButton *loginButton() const { return m_login; }
    CustomButton *wechatButton() const { return m_wechat; }
    const CodeCountdown &countdown() const { return *m_countdown; }
    bool isLoading() const { return m_loading; }
    bool isSendingCode() const { return m_sendingCode; }

    void sendCode();
    void login();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildCard();
    void render();
    void retranslate();

    ApiClient &m_client;
    UserInfoProvider &m_account;
    std::function<void()> m_goBack;
    bool m_loading = false;
    bool m_sendingCode = false;

    CodeCountdown *m_countdown;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_code = nullptr;
    CustomButton *m_sendCode = nullptr;
    CustomButton *m_login = nullptr;
    CustomButton *m_wechat = nullptr;
    QVariantAnimation *m_float = nullptr; // the decorative shapes' drift, 0 to 1
};
