/*
 * Builds the about page and runs its outside actions, such as the update check and the log switch,
 * through replaceable hooks. The slow actions are coroutines started without waiting for them;
 * each takes a guarded pointer to the page first, since the page may be deleted while the action
 * waits. Their results end in the version label, the update dialog or one timed message bar.
 * Layout runs apart from this: a resize of the page or of its window leads to applyLayout(), which
 * chooses one column or two.
 */
#include "pages/settings/about_page.h"

#include "core/clock.h"
#include "core/detach.h"
#include "i18n/translation_lookup.h"
#include "providers/setting_provider.h"
#include "services/version_service.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "utils/log_service.h"
#include "widgets/bundled_image.h"
#include "widgets/flow_layout.h"
#include "widgets/plain_label.h"
#include "widgets/update_dialog.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString css(const theme::ColorToken &token)
{
    return theme::cssColor(theme::color(token));
}

// A coroutine of its own, so that the service lives in its frame until the answer is there. The
// hook's lambda only calls it: if the lambda awaited by itself, it would read its capture from a
// closure that may be gone by then. The client must outlive the wait.
QCoro::Task<QString> versionOf(ApiClient *client)
{
    VersionService service(*client);
    co_return co_await service.getCurrentVersion();
}

QCoro::Task<std::optional<CheckUpdateResponse>> checkWith(ApiClient *client)
{
    VersionService service(*client);
    co_return co_await service.checkUpdate();
}

// Reads the setting after the switch has finished, so the caller learns the state that really
// holds.
QCoro::Task<bool> toggleOn(SettingProvider *settings)
{
    co_await settings->toggleLogToFile();
    co_return settings->logToFileEnabled();
}

} // namespace

// The hooks keep references to both arguments, so the settings and the client must outlive every
// use of the hooks.
AboutPageHooks AboutPageHooks::forApplication(SettingProvider &settings, ApiClient &client)
{
    AboutPageHooks hooks;
    hooks.currentVersion = [&client] {
        return versionOf(&client);
    };
    hooks.checkUpdate = [&client] {
        return checkWith(&client);
    };
    hooks.showUpdateDialog = [](CheckUpdateResponse response) {
        return UpdateDialog::show(std::move(response));
    };
    hooks.toggleLogToFile = [&settings] {
        return toggleOn(&settings);
    };
    hooks.logFilePath = &LogService::getLogFilePath;
    hooks.logDirectoryPath = &LogService::getLogDirectoryPath;
    // Without app info the address is empty, and openUrl() then does nothing.
    hooks.websiteUrl = [&settings] {
        return settings.appInfo() ? settings.appInfo()->websiteUrl : QString();
    };
    hooks.openUrl = [](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    };
    hooks.supportEmail = QStringLiteral(TAVOLUNE_SUPPORT_EMAIL);
    return hooks;
}

AboutPage::AboutPage(AboutPageHooks hooks, const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
    , m_clock(clock)
{
    setObjectName(u"aboutPage"_s);
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#aboutPage { background: %1; }"_s.arg(css(theme::colors::background)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(scroll);
    m_content->setObjectName(u"aboutContent"_s);
    m_content->setStyleSheet(
            u"#aboutContent { background: %1; }"_s.arg(css(theme::colors::background)));
    m_row = new QBoxLayout(QBoxLayout::TopToBottom, m_content);
    // The stretch factors matter side by side: of 900 free pixels, the main content gets about 500
    // and the preview 400, as far as their minimum sizes allow.
    m_row->addWidget(buildMainContent(), 5);
    m_row->addWidget(buildAppPreview(), 4);
    scroll->setWidget(m_content);
    outer->addWidget(scroll, 1);

    // The message bar is added below the scroll area and not inside it, so it stays in view
    // wherever the content is scrolled.
    m_message = widgets::plainLabel(
            QString(), u"color: white; background: #323232; padding: 10px 16px; font-size: 14px;"_s,
            this);
    m_message->setObjectName(u"aboutMessage"_s);
    m_message->hide();
    outer->addWidget(m_message);
    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, m_message, &QWidget::hide);

    // Both calls need the finished widgets: applyLayout() changes m_row, and the version is
    // written into the label made by buildMainContent().
    applyLayout();
    core::detach(loadCurrentVersion());
}

AboutPage::~AboutPage() = default;

// Makes the left or upper part of the page and sets the logo, version, update and link members
// that the handlers use later. Needs m_content as the parent.
QWidget *AboutPage::buildMainContent()
{
    auto *main = new QWidget(m_content);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // A button rather than a label, because its clicks are counted by handleLogoClick().
    m_logo = new QPushButton(main);
    m_logo->setObjectName(u"logoTile"_s);
    m_logo->setFixedSize(72, 72);
    m_logo->setIcon(QIcon(bundledPixmap(u":/assets/images/logo_white.png"_s)));
    m_logo->setIconSize(QSize(48, 48));
    m_logo->setStyleSheet(
            u"#logoTile { border: none; border-radius: 18px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #2563EB, stop:1 #7C3AED); }"_s);
    connect(m_logo, &QPushButton::clicked, this, &AboutPage::handleLogoClick);
    column->addWidget(m_logo);

    column->addWidget(widgets::plainLabel(
            localizedText(u"app_main_title"_s),
            u"font-size: 32px; font-weight: 800; color: %1;"_s.arg(css(theme::colors::textPrimary)),
            main));
    column->addWidget(widgets::plainLabel(
            localizedText(u"app_subtitle"_s),
            u"font-size: 16px; color: %1;"_s.arg(css(theme::colors::textSecondary)), main));

    // Version card.
    auto *card = new QWidget(main);
    card->setObjectName(u"versionCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
            u"#versionCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
                    css(theme::colors::surfaceMuted), css(theme::colors::border)));
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 12, 16, 12);
    auto *verified = new QLabel(card);
    verified->setPixmap(
            MaterialIcon::pixmap(u"verified"_s, theme::color(theme::colors::primary), 28));
    cardRow->addWidget(verified);
    auto *versionColumn = new QVBoxLayout();
    versionColumn->addWidget(widgets::plainLabel(
            localizedText(u"current_version"_s),
            u"font-size: 12px; color: %1;"_s.arg(css(theme::colors::textSecondary)), card));
    // A start value that stays on show until loadCurrentVersion() delivers a version, and for good
    // if that comes back empty.
    m_version = widgets::plainLabel(u"v1.0.0"_s, u"font-size: 18px; font-weight: 700;"_s, card);
    m_version->setObjectName(u"aboutVersion"_s);
    versionColumn->addWidget(m_version);
    cardRow->addLayout(versionColumn, 1);
    column->addWidget(card);

    m_update = new QPushButton(main);
    m_update->setObjectName(u"checkUpdateButton"_s);
    m_update->setFixedHeight(56);
    m_update->setStyleSheet(
            u"#checkUpdateButton { background: %1; color: white; border: none; border-radius: "
            u"12px; font-size: 16px; font-weight: 700; }"
            "#checkUpdateButton:disabled { background: %2; }"_s.arg(
                    css(theme::colors::settingsAccent), css(theme::colors::disabledFill)));
    connect(m_update, &QPushButton::clicked, this, [this] { core::detach(checkForUpdates()); });
    column->addWidget(m_update);

    column->addWidget(widgets::plainLabel(localizedText(u"quick_links"_s),
                                          u"font-size: 16px; font-weight: 700;"_s, main));
    auto *chips = new QWidget(main);
    auto *flow = new FlowLayout(chips, 0, 12, 12);
    struct Link
    {
        const char16_t *icon;
        const char16_t *key;
        // A function and not a text: the address is asked for at the click, so a website address
        // that becomes known after the page was built is still used.
        std::function<QString()> address;
        bool mail;
    };
    const QList<Link> links{
            {u"language", u"official_website", [this] { return m_hooks.websiteUrl(); }, false},
            {u"privacy_tip", u"privacy_policy",
             [this] {
                 const QString site = m_hooks.websiteUrl();
                 // An empty site stays empty; with the path added it would no longer look like a
                 // missing address.
                 return site.isEmpty() ? QString() : site + u"/privacy"_s;
             },
             false},
            {u"email", u"contact_us",
             [this] {
                 return m_hooks.supportEmail.isEmpty() ? QString()
                                                       : u"mailto:"_s + m_hooks.supportEmail;
             },
             true},
    };
    for (const Link &link : links) {
        auto *chip = new QPushButton(localizedText(QString::fromUtf16(link.key)) + u"  ›"_s, chips);
        chip->setObjectName(u"linkChip"_s);
        chip->setProperty("link", QString::fromUtf16(link.key));
        chip->setIcon(MaterialIcon::icon(QString::fromUtf16(link.icon),
                                         theme::color(theme::colors::settingsAccent)));
        chip->setStyleSheet(
                u"#linkChip { background: %1; border: 1px solid %2; border-radius: 16px; padding: 8px 14px; font-size: 14px; }"_s
                        .arg(css(theme::colors::surface), css(theme::colors::border)));
        // The handler takes copies of the function and the flag, because `links` is gone once this
        // method returns.
        connect(chip, &QPushButton::clicked, this,
                [this, address = link.address, mail = link.mail] { openUrl(address(), mail); });
        flow->addWidget(chip);
        m_links.append(chip);
    }
    column->addWidget(chips);
    column->addStretch();

    m_update->setText(localizedText(u"check_update"_s));
    m_update->setIcon(MaterialIcon::icon(u"refresh"_s, Qt::white));
    return main;
}

// Draws a mock window out of coloured labels above a line of text. It is decoration only, so no
// widget of it is kept in a member.
QWidget *AboutPage::buildAppPreview()
{
    auto *preview = new QWidget(m_content);
    auto *column = new QVBoxLayout(preview);
    column->setContentsMargins(0, 0, 0, 0);
    auto *window = new QWidget(preview);
    window->setObjectName(u"appPreview"_s);
    window->setAttribute(Qt::WA_StyledBackground);
    window->setStyleSheet(
            u"#appPreview { background: %1; border: 1px solid %2; border-radius: 16px; }"_s.arg(
                    css(theme::colors::surfaceMuted), css(theme::colors::border)));
    auto *inside = new QVBoxLayout(window);
    inside->setContentsMargins(20, 20, 20, 20);
    inside->setSpacing(12);
    const QString grey = u"background: #D9DDE3; border-radius: 6px;"_s;
    auto *top = new QHBoxLayout();
    auto *icon = new QLabel(window);
    icon->setFixedSize(40, 40);
    icon->setStyleSheet(u"background: #2563EB; border-radius: 10px;"_s);
    top->addWidget(icon);
    auto *bars = new QVBoxLayout();
    for (int width : {140, 90}) {
        auto *bar = new QLabel(window);
        bar->setFixedSize(width, 10);
        bar->setStyleSheet(grey);
        bars->addWidget(bar);
    }
    top->addLayout(bars);
    top->addStretch();
    inside->addLayout(top);
    for (int i = 0; i < 3; ++i) {
        auto *block = new QLabel(window);
        block->setFixedHeight(60);
        block->setStyleSheet(grey);
        inside->addWidget(block);
    }
    column->addWidget(window);
    auto *text = widgets::plainLabel(
            localizedText(u"app_features_desc"_s),
            u"font-size: 14px; color: %1;"_s.arg(css(theme::colors::textSecondary)), preview);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch();
    return preview;
}

// The page's own width counts as well as the window's, since it limits the side margins of the
// wide layout.
void AboutPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

bool AboutPage::event(QEvent *event)
{
    // The layout follows the window, which the page may share with the settings navigation.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // Showing the page or giving it a new parent can change its window, so the filter moves
        // from the old window to the new one.
        QWidget *top = window();
        if (top != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = top;
            // A page that is its own window needs no filter, as its resizeEvent() already covers
            // that case.
            if (top != this)
                top->installEventFilter(this);
        }
        applyLayout();
    }
    return QWidget::event(event);
}

bool AboutPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        applyLayout();
    return QWidget::eventFilter(watched, event);
}

void AboutPage::applyLayout()
{
    // The window's width decides, not the page's own.
    const int width = window()->width();
    m_wide = width > kNarrowMaxWidth;
    if (m_wide) {
        m_row->setDirection(QBoxLayout::LeftToRight);
        // A tenth of the window at each side, but never so much that the page, which shares
        // the window with the settings navigation, squeezes its two columns.
        const int room = this->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The margin is a tenth of the window, capped by half of the room beyond the minimum
        // content, and at least 16. A 1400 pixel window asks for 140, but with only 200 to spare
        // the margin is 100; with nothing to spare the cap drops to zero or below and 16 holds.
        // The scroll bar's width is taken off whether the bar shows or not, so the margins do not
        // jump when it appears.
        const int side = std::max(16, std::min(width / 10, (room - kWideMinimumContent) / 2));
        m_row->setContentsMargins(side, 48, side, 48);
        m_row->setSpacing(80);
    } else {
        m_row->setDirection(QBoxLayout::TopToBottom);
        m_row->setContentsMargins(32, 48, 32, 48);
        m_row->setSpacing(60);
    }
}

QCoro::Task<> AboutPage::loadCurrentVersion()
{
    if (!m_hooks.currentVersion)
        co_return;
    // Taken before the wait: once the coroutine resumes, `this` may be deleted, and only the
    // guarded pointer can tell.
    QPointer<AboutPage> self(this);
    auto reading = m_hooks.currentVersion();
    const QString version = co_await std::move(reading);
    if (self && !version.isEmpty())
        m_version->setText(u"v"_s + version);
}

// Runs one check at a time: the flag turns away a second call while the first one waits, and the
// disabled button shows it. The success and failure paths meet at the end, where the button is
// restored.
QCoro::Task<> AboutPage::checkForUpdates()
{
    if (m_checking || !m_hooks.checkUpdate)
        co_return;
    QPointer<AboutPage> self(this);
    m_checking = true;
    m_update->setEnabled(false);
    m_update->setText(localizedText(u"checking_update"_s));
    try {
        auto checking = m_hooks.checkUpdate();
        std::optional<CheckUpdateResponse> response = co_await std::move(checking);
        if (!self)
            co_return;
        // No answer at all is reported like an answer without an update.
        if (!response || !response->hasUpdate) {
            showMessage(localizedText(u"already_latest_version"_s), kMessageMs);
        } else if (m_hooks.showUpdateDialog) {
            // The ignored version is not consulted here: the user asked.
            core::detach(m_hooks.showUpdateDialog(*response));
        }
    } catch (const std::exception &error) {
        // A failure may also arrive after the page is gone, so it is tested here too before the
        // message is shown.
        if (self)
            showMessage(localizedText(u"check_update_failed"_s) + u": "_s
                                + QString::fromUtf8(error.what()),
                        kMessageMs);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike; if the flag stayed set, later clicks would do
    // nothing. An update dialog is started without waiting, so the button comes back while the
    // dialog may still be open.
    m_checking = false;
    m_update->setEnabled(true);
    m_update->setText(localizedText(u"check_update"_s));
}

// Counts clicks in a series whose time runs from its first tap and is not renewed by later ones. A
// tap that comes too late is not lost: it becomes tap one of a new series.
void AboutPage::handleLogoClick()
{
    const QDateTime now = m_clock.now();
    // Whole seconds, the fraction dropped: a tap 30.9 s after the first still counts.
    if (!m_firstTap || m_firstTap->msecsTo(now) / 1000 > kSeriesSeconds) {
        m_firstTap = now;
        m_tapCount = 1;
        return;
    }
    // This tap is counted before the comparison, so the tap that reaches kTapsToToggle goes on to
    // the switch.
    if (++m_tapCount < kTapsToToggle)
        return;
    // Cleared before the switch starts, because the switch finishes later and the next one must
    // need a full new series.
    m_tapCount = 0;
    m_firstTap.reset();
    core::detach(toggleLogSwitch());
}

QCoro::Task<> AboutPage::toggleLogSwitch()
{
    if (!m_hooks.toggleLogToFile)
        co_return;
    QPointer<AboutPage> self(this);
    auto toggling = m_hooks.toggleLogToFile();
    const bool on = co_await std::move(toggling);
    // The hooks are members and are read again below, so the coroutine ends here when the page was
    // deleted during the wait.
    if (!self)
        co_return;
    // The text for the switched-off state. When logging is on, the message names the log file if
    // there is one, otherwise the directory, and nothing after the colon when neither is known.
    QString message = u"日志输出已关闭"_s;
    if (on) {
        std::optional<QString> file;
        if (m_hooks.logFilePath) {
            auto asking = m_hooks.logFilePath();
            file = co_await std::move(asking);
        }
        if (file) {
            message = u"日志输出已开启\n日志文件: "_s + *file;
        } else {
            std::optional<QString> directory;
            if (m_hooks.logDirectoryPath) {
                auto asking = m_hooks.logDirectoryPath();
                directory = co_await std::move(asking);
            }
            message = u"日志输出已开启\n日志目录: "_s + directory.value_or(QString());
        }
    }
    if (self)
        showMessage(message, kLogMessageMs);
}

// Decides whether an address may go to the system. A mail address has no host, so it is checked by
// its path, which must contain an @; a web address needs a host. Other schemes, such as file, are
// refused in both cases, and so is a web address given as mail.
bool AboutPage::isOpenable(const QUrl &url, bool mail)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (mail)
        return scheme == u"mailto"_s && url.path().contains(u'@');
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

void AboutPage::openUrl(const QString &address, bool mail)
{
    // Strict parsing makes malformed text an invalid address; the default mode would repair it,
    // for example by encoding a space.
    const QUrl url(address, QUrl::StrictMode);
    // An address that fails the test is dropped silently, with no message to the user.
    if (!address.isEmpty() && isOpenable(url, mail) && m_hooks.openUrl)
        m_hooks.openUrl(url);
}

// One label and one timer serve all messages. A new text replaces the old one, and starting a
// running timer restarts it, so the new text gets its full time instead of the rest of the old
// one's.
void AboutPage::showMessage(const QString &text, int ms)
{
    m_message->setText(text);
    m_message->show();
    m_messageTimer.start(intervals::scaled(std::chrono::milliseconds(ms)));
}
