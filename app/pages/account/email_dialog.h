#pragma once

#include "core/result.h"

#include <QDialog>
#include <QString>
#include <qcorotask.h>

#include <functional>
#include <optional>

class ApiClient;
class CodeCountdown;
class CustomButton;
class CustomTextField;
class QLabel;
class UserInfoProvider;

// What tells the e-mail binding form from the account recovery form: texts, the code request,
// its toasts and the submit operation. The operations run in their own frames over objects that
// live until exit, so they may outlive the dialog.
struct EmailDialogDescriptor
{
    QString titleKey;
    QString reasonKey;
    int reasonWidth = 0; // 0: as wide as the form
    std::function<QCoro::Task<Result<void>>(QString email)> requestCode;
    std::optional<QString> codeSentKey;
    std::optional<QString> codeFailedKey;
    QString primaryKey;
    // Runs the submit sequence with its own toasts; true when the dialog is to close.
    std::function<QCoro::Task<bool>(QString email, QString code)> submit;
};

// The modal form that ties an account to an e-mail address or brings an account back through
// it: the address, a code sent to it with a 60-second wait before the next, cancel and submit.
// While a submit runs the dialog cannot be dismissed. Each opening starts empty. UI thread only.
class EmailDialog final : public QDialog
{
    Q_OBJECT

public:
    // Binds an address to the signed-in account, then reloads the user's record.
    static EmailDialogDescriptor emailBinding(ApiClient &client, UserInfoProvider &account);
    // Recovers the account bound to an address, then signs this device in again.
    static EmailDialogDescriptor accountRecovery(ApiClient &client, UserInfoProvider &account);

    // Whether an address has the shape "text@text.text" without blanks or a second "@".
    static bool isValidEmail(const QString &email);

    explicit EmailDialog(EmailDialogDescriptor descriptor, QWidget *parent = nullptr);
    ~EmailDialog() override;

    const EmailDialogDescriptor &descriptor() const { return m_descriptor; }
    CustomTextField *emailField() const { return m_email; }
    CustomTextField *codeField() const { return m_code; }
    CustomButton *sendCodeButton() const { return m_sendCode; }
    CustomButton *cancelButton() const { return m_cancel; }
    CustomButton *submitButton() const { return m_submit; }
    const CodeCountdown &countdown() const { return *m_countdown; }
    bool isSendingCode() const { return m_sendingCode; }
    bool isSubmitting() const { return m_submitting; }

    void sendCode();
    void submit();

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void render();

    EmailDialogDescriptor m_descriptor;
    bool m_sendingCode = false;
    bool m_submitting = false;
    CodeCountdown *m_countdown;
    CustomTextField *m_email;
    CustomTextField *m_code;
    CustomButton *m_sendCode;
    CustomButton *m_cancel;
    CustomButton *m_submit;
};
