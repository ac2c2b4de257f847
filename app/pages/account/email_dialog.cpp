#include "pages/account/email_dialog.h"

#include "core/notifier.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "pages/account/code_countdown.h"
#include "providers/user_info_provider.h"
#include "services/user_service.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/custom_button.h"
#include "widgets/custom_text_field.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<Result<void>> sendEmailCode(ApiClient *client, QString email)
{
    UserService users(*client);
    auto sending = users.sendEmailCode(std::move(email));
    co_return co_await std::move(sending);
}

QCoro::Task<Result<void>> sendRecoverAccountCode(ApiClient *client, QString email)
{
    UserService users(*client);
    auto sending = users.sendRecoverAccountCode(std::move(email));
    co_return co_await std::move(sending);
}

QCoro::Task<bool> bindEmail(ApiClient *client, UserInfoProvider *account, QString email,
                            QString code)
{
    UserService users(*client);
    auto binding = users.bindEmail(std::move(email), std::move(code));
    const Result<void> bound = co_await std::move(binding);
    if (!bound)
        co_return false; // the client has reported the failed call
    Notifier::toast(localizedText(u"email_binding_success"_s));
    // The record must carry the new address before the dialog closes.
    auto refreshing = account->refreshUserInfo();
    const Result<void> refreshed = co_await std::move(refreshing);
    co_return bool(refreshed);
}

QCoro::Task<bool> recoverAccount(UserInfoProvider *account, QString email, QString code)
{
    auto recovering = account->recoverAccount(std::move(email), std::move(code));
    const Result<void> recovered = co_await std::move(recovering);
    if (!recovered)
        co_return false;
    Notifier::toast(localizedText(u"account_recovery_success"_s));
    co_return true;
}

} // namespace

EmailDialogDescriptor EmailDialog::emailBinding(ApiClient &client, UserInfoProvider &account)
{
    EmailDialogDescriptor descriptor;
    descriptor.titleKey = u"bind_email_title"_s;
    descriptor.reasonKey = u"bind_email_reason"_s;
    descriptor.requestCode = [client = &client](QString email) {
        return sendEmailCode(client, std::move(email));
    };
    descriptor.codeSentKey = u"email_code_sent"_s;
    descriptor.codeFailedKey = u"email_code_send_failed"_s;
    descriptor.primaryKey = u"bind_email"_s;
    descriptor.submit = [client = &client, account = &account](QString email, QString code) {
        return bindEmail(client, account, std::move(email), std::move(code));
    };
    return descriptor;
}

EmailDialogDescriptor EmailDialog::accountRecovery(ApiClient &client, UserInfoProvider &account)
{
    EmailDialogDescriptor descriptor;
    descriptor.titleKey = u"account_recovery_title"_s;
    descriptor.reasonKey = u"account_recovery_reason"_s;
    descriptor.reasonWidth = 500;
    descriptor.requestCode = [client = &client](QString email) {
        return sendRecoverAccountCode(client, std::move(email));
    };
    descriptor.primaryKey = u"recover_account"_s;
    descriptor.submit = [account = &account](QString email, QString code) {
        return recoverAccount(account, std::move(email), std::move(code));
    };
    return descriptor;
}

bool EmailDialog::isValidEmail(const QString &email)
{
    // "\s" as ECMAScript has it: every Unicode space (no-break, full-width, ...), not ASCII only.
    static const QRegularExpression pattern =
            Helper::ecmaRegex(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s, false);
    return pattern.match(email).hasMatch();
}

EmailDialog::EmailDialog(EmailDialogDescriptor descriptor, QWidget *parent)
    : QDialog(parent)
    , m_descriptor(std::move(descriptor))
    , m_countdown(new CodeCountdown(this))
    , m_email(new CustomTextField(localizedText(u"please_enter_email"_s), {}, 1, 0, this))
    , m_code(new CustomTextField(localizedText(u"please_enter_email_code"_s), {}, 1, 0, this))
    , m_sendCode(new CustomButton(QString(), {}, ButtonType::outlined, false, this))
    , m_cancel(new CustomButton(
              localizedText(u"cancel"_s), [this] { reject(); }, ButtonType::text, false, this))
    , m_submit(new CustomButton(
              localizedText(m_descriptor.primaryKey), [this] { submit(); }, ButtonType::primary,
              false, this))
{
    setModal(true);
    setWindowTitle(localizedText(m_descriptor.titleKey));
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(this, "surface", u"page"_s);
    setMinimumWidth(m_descriptor.reasonWidth > 0 ? m_descriptor.reasonWidth + 48 : 480);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(theme::spacing::xl, theme::spacing::xl, theme::spacing::xl,
                               theme::spacing::xl);
    column->setSpacing(theme::spacing::m);

    auto *title = new QLabel(localizedText(m_descriptor.titleKey), this);
    AppTheme::setVariant(title, "role", u"title"_s);
    column->addWidget(title);

    auto *reason = new QFrame(this);
    AppTheme::setVariant(reason, "tint", u"info"_s);
    if (m_descriptor.reasonWidth > 0)
        reason->setFixedWidth(m_descriptor.reasonWidth);
    auto *reasonRow = new QHBoxLayout(reason);
    reasonRow->setContentsMargins(theme::spacing::m, theme::spacing::m, theme::spacing::m,
                                  theme::spacing::m);
    auto *info = new QLabel(reason);
    info->setPixmap(MaterialIcon::pixmap(u"info_outline"_s, theme::color(theme::colors::primary),
                                         20, devicePixelRatioF()));
    reasonRow->addWidget(info, 0, Qt::AlignTop);
    auto *reasonText = new QLabel(localizedText(m_descriptor.reasonKey), reason);
    AppTheme::setVariant(reasonText, "role", u"secondary"_s);
    reasonText->setWordWrap(true);
    reasonRow->addWidget(reasonText, 1);
    column->addWidget(reason);

    auto *emailLabel = new QLabel(localizedText(u"email"_s), this);
    AppTheme::setVariant(emailLabel, "role", u"heading"_s);
    column->addWidget(emailLabel);
    if (auto *line = qobject_cast<QLineEdit *>(m_email->editor()))
        line->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(m_email);

    auto *codeLabel = new QLabel(localizedText(u"email_verification_code"_s), this);
    AppTheme::setVariant(codeLabel, "role", u"heading"_s);
    column->addWidget(codeLabel);
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(theme::spacing::s);
    if (auto *line = qobject_cast<QLineEdit *>(m_code->editor()))
        line->setInputMethodHints(Qt::ImhDigitsOnly);
    codeRow->addWidget(m_code, 1, Qt::AlignTop);
    // The code field keeps room for its whole hint (inside its 12 px padding, 1 px border and
    // the line's own 2 px margins) next to the longer English button text; the dialog widens.
    if (auto *line = qobject_cast<QLineEdit *>(m_code->editor())) {
        line->ensurePolished();
        line->setMinimumWidth(
                std::max(200,
                         line->fontMetrics().horizontalAdvance(line->placeholderText()) + 2 * 13
                                 + 2 * 2 + 8));
    }
    // Never narrower than its text: the dialog widens instead.
    m_sendCode->setSizePolicy(QSizePolicy::Minimum, m_sendCode->sizePolicy().verticalPolicy());
    codeRow->addWidget(m_sendCode, 0, Qt::AlignTop);
    column->addLayout(codeRow);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(m_cancel);
    m_submit->setMinimumWidth(140);
    actions->addWidget(m_submit);
    column->addSpacing(theme::spacing::s);
    column->addLayout(actions);

    connect(m_countdown, &CodeCountdown::changed, this, &EmailDialog::render);
    render();
    // Takes the keyboard focus on opening, so that Escape reaches the dialog.
    setFocusPolicy(Qt::StrongFocus);
    m_email->editor()->setFocus();
}

EmailDialog::~EmailDialog() = default;

void EmailDialog::render()
{
    const QString sendLabel = m_countdown->label(localizedText(u"send_verification_code"_s));
    m_sendCode->setLabel(sendLabel);
    // Its whole label inside the 24 px padding on each side.
    m_sendCode->ensurePolished();
    m_sendCode->setMinimumWidth(
            std::max(140, m_sendCode->fontMetrics().horizontalAdvance(sendLabel) + 2 * 24));
    // The dialog's own minimum width would otherwise hide the row's needs from its layout.
    if (layout()) {
        setMinimumWidth(std::max(m_descriptor.reasonWidth > 0 ? m_descriptor.reasonWidth + 48 : 480,
                                 layout()->totalMinimumSize().width()));
    }
    m_sendCode->setLoading(m_sendingCode);
    if (m_countdown->isRunning())
        m_sendCode->setOnPressed({});
    else
        m_sendCode->setOnPressed([this] { sendCode(); });
    m_submit->setLoading(m_submitting);
    m_cancel->setEnabled(!m_submitting);
}

void EmailDialog::sendCode()
{
    if (m_sendingCode || m_countdown->isRunning())
        return;
    const QString email = Helper::trimmed(m_email->text());
    if (email.isEmpty()) {
        Notifier::toast(localizedText(u"please_enter_email"_s));
        return;
    }
    if (!isValidEmail(email)) {
        Notifier::toast(u"邮箱格式不正确"_s);
        return;
    }
    m_sendingCode = true;
    render();
    QCoro::connect(m_descriptor.requestCode(email), this, [this](const Result<void> &sent) {
        if (sent) {
            if (m_descriptor.codeSentKey)
                Notifier::toast(localizedText(*m_descriptor.codeSentKey));
            m_countdown->start();
        } else if (m_descriptor.codeFailedKey) {
            Notifier::toast(localizedText(*m_descriptor.codeFailedKey));
        }
        m_sendingCode = false;
        render();
    });
}

void EmailDialog::submit()
{
    if (m_submitting)
        return;
    const QString email = Helper::trimmed(m_email->text());
    const QString code = Helper::trimmed(m_code->text());
    if (email.isEmpty()) {
        Notifier::toast(localizedText(u"please_enter_email"_s));
        return;
    }
    if (code.isEmpty()) {
        Notifier::toast(localizedText(u"please_enter_email_code"_s));
        return;
    }
    m_submitting = true;
    render();
    QCoro::connect(m_descriptor.submit(email, code), this, [this](bool close) {
        m_submitting = false;
        render();
        if (close)
            accept();
    });
}

void EmailDialog::reject()
{
    if (m_submitting)
        return; // no way out while the request runs
    QDialog::reject();
}

void EmailDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_submitting) {
            event->accept(); // not handled, and nobody else closes the dialog either
            return;
        }
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EmailDialog::closeEvent(QCloseEvent *event)
{
    if (m_submitting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
