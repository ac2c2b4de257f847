/*
 * Shows one of two stacked views, a signed-out notice or the account with its recovery card, and
 * chooses again whenever the account state reports a change. Both views are built once in the
 * constructor. retranslate() sets the fixed texts and ends in render(), which picks the view and
 * fills in what depends on the user's record. Both e-mail forms open through openDialogWith(),
 * which keeps them to one at a time. Closing the window adjusts its settings, stops the listening
 * and then hands over to m_goHome.
 */
#include "pages/account/user_info_page.h"

#include "core/host.h"
#include "core/notifier.h"
#include "host_api/clipboard.h"
#include "i18n/translation_lookup.h"
#include "pages/account/email_dialog.h"
#include "providers/user_info_provider.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/custom_button.h"
#include "widgets/own_window.h"
#include "widgets/page_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    AppTheme::setVariant(frame, "surface", u"card"_s);
    return frame;
}

// Word wrap is on by default here; labels that must stay on one line, such as those in the heading
// row, switch it off afterwards.
QLabel *label(const char *role, QWidget *parent)
{
    auto *text = new QLabel(parent);
    AppTheme::setVariant(text, "role", QString::fromLatin1(role));
    text->setWordWrap(true);
    return text;
}

} // namespace

UserInfoPage::UserInfoPage(ApiClient &client, UserInfoProvider &account,
                           std::function<void()> goHome, QWidget *parent)
    : QWidget(parent)
    , m_client(client)
    , m_account(account)
    , m_goHome(std::move(goHome))
    , m_stack(new QStackedWidget(this))
{
    // A QWidget subclass without its own paintEvent() draws a style sheet background only with
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(this, "surface", u"page"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 40, 0, 0);
    auto *row = new QHBoxLayout;
    row->addStretch();
    // The column takes the width it can get between 500 and 700 pixels, and the stretches share
    // the rest. An 800-pixel window leaves 50 on each side; at the minimum of 600 the column fills
    // the whole width.
    m_stack->setMaximumWidth(kColumnWidth);
    m_stack->setMinimumWidth(qMin(kColumnWidth, 500));
    row->addWidget(m_stack, 1);
    row->addStretch();
    outer->addLayout(row, 1);

    // Both views must exist before retranslate() and render() run, since these use the widgets
    // without testing for null.
    m_signedOut = buildSignedOut();
    m_signedIn = buildSignedIn();
    m_stack->addWidget(m_signedOut);
    m_stack->addWidget(m_signedIn);

    connect(&m_account, &UserInfoProvider::changed, this, &UserInfoPage::render);
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &UserInfoPage::retranslate);
    // Sets the first texts and, through render(), the first view, so the page is right before any
    // change is signalled.
    retranslate();

    m_window = new OwnWindow(this, {kWindowSize, kMinimumSize, kMaximumSize}, [this] {
        // These steps reach the window and the listener through this page, so they have to come
        // before goHome(). The lambda captures `this` and reads m_window when it runs, not when it
        // is created.
        PageWindow &window = PageWindow::of(this);
        window.skipTaskbar = true;
        window.update();
        m_window->stopListening();
        // Replacing the route destroys this page: nothing of it is touched afterwards.
        const std::function<void()> goHome = m_goHome;
        if (goHome)
            goHome();
    });
}

UserInfoPage::~UserInfoPage() = default;

// Builds the notice without texts. The stretch at the end keeps the card at the top and at its
// natural height instead of letting it fill the page.
QWidget *UserInfoPage::buildSignedOut()
{
    auto *holder = new QWidget(m_stack);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(theme::spacing::l, 0, theme::spacing::l, 0);
    QFrame *frame = card(holder);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(32, 40, 32, 40);
    inner->setSpacing(theme::spacing::m);
    auto *icon = new QLabel(frame);
    icon->setPixmap(MaterialIcon::pixmap(u"person_off"_s, theme::color(theme::colors::textHint), 64,
                                         devicePixelRatioF()));
    inner->addWidget(icon, 0, Qt::AlignHCenter);
    m_signedOutTitle = label("title", frame);
    m_signedOutTitle->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_signedOutTitle);
    m_signedOutText = label("secondary", frame);
    m_signedOutText->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_signedOutText);
    column->addWidget(frame);
    column->addStretch();
    return holder;
}

// Builds the account card and the recovery card inside a scroll area. Texts come from
// retranslate(); the uid and the visibility of the binding button come from render().
QWidget *UserInfoPage::buildSignedIn()
{
    auto *scroll = new QScrollArea(m_stack);
    // Lets the content follow the viewport's width, so the wrapped texts reflow and the page
    // scrolls once it is too tall.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    AppTheme::setVariant(content, "surface", u"page"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(theme::spacing::l, 0, theme::spacing::l, theme::spacing::l);
    column->setSpacing(theme::spacing::m);

    QFrame *account = card(content);
    auto *accountColumn = new QVBoxLayout(account);
    accountColumn->setContentsMargins(theme::spacing::xl, theme::spacing::xl, theme::spacing::xl,
                                      theme::spacing::xl);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(theme::spacing::s);
    auto *person = new QLabel(account);
    person->setPixmap(MaterialIcon::pixmap(
            u"account_circle"_s, theme::color(theme::colors::primary), 28, devicePixelRatioF()));
    heading->addWidget(person);
    m_accountHeading = label("heading", account);
    m_accountHeading->setWordWrap(false);
    heading->addWidget(m_accountHeading);
    m_uid = label("link", account);
    m_uid->setWordWrap(false);
    // The uid is data, not a translated text. With Qt's automatic format a value that looked like
    // markup would be rendered as rich text instead of shown literally.
    m_uid->setTextFormat(Qt::PlainText);
    m_uid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading->addWidget(m_uid);
    m_copy = new QPushButton(account);
    m_copy->setIcon(
            MaterialIcon::icon(u"content_copy"_s, theme::color(theme::colors::textSecondary)));
    m_copy->setIconSize(QSize(18, 18));
    m_copy->setFlat(true);
    m_copy->setFixedSize(32, 32);
    m_copy->setCursor(Qt::PointingHandCursor);
    connect(m_copy, &QPushButton::clicked, this, &UserInfoPage::copyUid);
    heading->addWidget(m_copy);
    heading->addStretch();
    m_bindEmail = new CustomButton(
            QString(), [this] { openEmailBinding(); }, ButtonType::text, false, account);
    m_bindEmail->setIcon(MaterialIcon::icon(u"email"_s, theme::color(theme::colors::primary)));
    heading->addWidget(m_bindEmail);
    accountColumn->addLayout(heading);
    column->addWidget(account);

    QFrame *recovery = card(content);
    auto *recoveryColumn = new QVBoxLayout(recovery);
    recoveryColumn->setContentsMargins(theme::spacing::xl, theme::spacing::xl, theme::spacing::xl,
                                       theme::spacing::xl);
    recoveryColumn->setSpacing(theme::spacing::m);
    m_recoveryTitle = label("heading", recovery);
    recoveryColumn->addWidget(m_recoveryTitle);
    m_recoveryText = label("secondary", recovery);
    recoveryColumn->addWidget(m_recoveryText);
    m_recover = new CustomButton(
            QString(), [this] { openAccountRecovery(); }, ButtonType::primary, false, recovery);
    m_recover->setIcon(MaterialIcon::icon(u"search"_s, theme::color(theme::colors::primaryText)));
    recoveryColumn->addWidget(m_recover);
    column->addWidget(recovery);
    column->addStretch();
    // The scroll area takes ownership of the content, which is handed over once its layout is
    // complete.
    scroll->setWidget(content);
    return scroll;
}

void UserInfoPage::retranslate()
{
    m_signedOutTitle->setText(localizedText(u"not_logged_in"_s));
    m_signedOutText->setText(localizedText(u"please_login_to_view_user_info"_s));
    // The colon is added here, so the translations must not bring their own or it would appear
    // twice.
    m_accountHeading->setText(localizedText(u"user_id"_s) + u':');
    m_bindEmail->setLabel(localizedText(u"bind_email_reminder"_s));
    m_recoveryTitle->setText(localizedText(u"account_recovery_title"_s));
    m_recoveryText->setText(localizedText(u"account_recovery_reason"_s));
    m_recover->setLabel(localizedText(u"account_recovery"_s));
    render();
}

// Null once the dialog has been deleted, because m_dialog is a QPointer.
EmailDialog *UserInfoPage::openDialog() const
{
    return m_dialog;
}

// Reads the stack rather than the account, so the answer is what the last render() put on screen.
bool UserInfoPage::showsSignedIn() const
{
    return m_stack->currentWidget() == m_signedIn;
}

// The signed-in view needs both the login state and a loaded record. A user who is logged in but
// whose record is absent sees the signed-out card, and the early return keeps `info` from being
// dereferenced while empty.
void UserInfoPage::render()
{
    const std::optional<UserInfo> &info = m_account.userInfo();
    if (!m_account.isLoggedIn() || !info) {
        m_stack->setCurrentWidget(m_signedOut);
        return;
    }
    m_stack->setCurrentWidget(m_signedIn);
    m_uid->setText(info->uid);
    // An absent address and an empty one both count as not bound. Once a reloaded record carries
    // an address, the next change signal hides the button.
    m_bindEmail->setVisible(!info->email || info->email->isEmpty());
}

void UserInfoPage::copyUid()
{
    const std::optional<UserInfo> &info = m_account.userInfo();
    const QString uid = info ? info->uid : QString();
    // The clipboard and the notifier are looked up at each click, and either lookup may give null,
    // so each use has its own test.
    if (const std::shared_ptr<Clipboard> clipboard = host::plugin<Clipboard>())
        clipboard->setText(uid);
    if (Notifier *notifier = Notifier::current())
        notifier->showToast(localizedText(u"copied_to_clipboard"_s));
}

// Binding and recovery use the same dialog class; only the descriptor passed on differs.
void UserInfoPage::openEmailBinding()
{
    openDialogWith(EmailDialog::emailBinding(m_client, m_account));
}

void UserInfoPage::openAccountRecovery()
{
    openDialogWith(EmailDialog::accountRecovery(m_client, m_account));
}

// Opens the form over the page and returns at once: open() makes the dialog modal without a nested
// event loop, so results do not come back through this call.
void UserInfoPage::openDialogWith(EmailDialogDescriptor descriptor)
{
    if (m_dialog)
        return; // one dialog at a time
    m_dialog = new EmailDialog(std::move(descriptor), this);
    // Closing must delete the dialog: that resets m_dialog to null and lets the test above pass
    // next time. A dialog merely hidden would block every later opening. It also gives each
    // opening a fresh form.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->open();
}
