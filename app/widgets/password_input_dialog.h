#pragma once

#include <QDialog>
#include <qcorotask.h>

#include <optional>

class CustomTextField;
class DialogCard;
class QAction;
class QLineEdit;
class QPushButton;

// Whether the password protects a file being written or opens one being read. (The names are
// capitalised: `export` is a C++ keyword.)
enum class PasswordDialogType {
    Import,
    Export
};

// Asks for the password of an engine export file: when exporting, a new password typed twice
// (at least 6 characters); when importing, the password set at export (any length). The fields
// start hidden, each with its own eye button; the rules are checked first on confirming, each
// field showing its own message, and from then on as the user types. Enter goes from the
// password to the confirmation and confirms from the last field. The password is returned
// exactly as typed, spaces included. Clicks outside do nothing; Escape cancels. Texts in the
// interface's language. UI thread only.
class PasswordInputDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMinimumExportLength = 6;

    explicit PasswordInputDialog(PasswordDialogType type, QWidget *parent = nullptr);
    ~PasswordInputDialog() override;

    // Shows the dialog over `parent` (or the active window) and gives the password when a valid
    // form was confirmed, none when it was cancelled or destroyed unanswered.
    static QCoro::Task<std::optional<QString>> show(PasswordDialogType type,
                                                    QWidget *parent = nullptr);
    using QDialog::show; // the widget's own show() stays reachable

    // The message for a password, or none when it is acceptable.
    static std::optional<QString> validatePassword(PasswordDialogType type, const QString &text);
    static std::optional<QString> validateConfirmPassword(PasswordDialogType type,
                                                          const QString &password,
                                                          const QString &confirm);

    PasswordDialogType type() const { return m_type; }
    CustomTextField *passwordField() const { return m_password; }
    // Null for an import.
    CustomTextField *confirmField() const { return m_confirm; }
    QAction *passwordEye() const { return m_passwordEye; }
    QAction *confirmEye() const { return m_confirmEye; }
    QPushButton *confirmButton() const { return m_confirmButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    DialogCard *card() const { return m_card; }

    void setVisible(bool visible) override;

    // Validates both fields; closes with the password when they are valid.
    void handleConfirm();
    void handleCancel();

Q_SIGNALS:
    // Emitted once, when the dialog closes or is destroyed unanswered.
    void answered(bool confirmed, const QString &password);

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Shows each field's message; true when both are valid.
    bool validateFields();
    static QAction *addEye(QLineEdit *line);
    static void setHidden(QLineEdit *line, QAction *eye, bool hidden);

    PasswordDialogType m_type;
    DialogCard *m_card = nullptr;
    CustomTextField *m_password;
    CustomTextField *m_confirm = nullptr;
    QAction *m_passwordEye = nullptr;
    QAction *m_confirmEye = nullptr;
    QPushButton *m_confirmButton;
    QPushButton *m_cancelButton;
    bool m_answered = false;
    bool m_rulesShown = false; // confirming was tried: the messages follow the typing
};
