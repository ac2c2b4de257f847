/*
 * Builds the welcome page once in the constructor, then refills its texts and visibility in
 * render(), which runs at construction, when the settings holder or the locale changes and when
 * the check box changes. initState(), queued behind construction, either hides the window or shows
 * it now and again after a delay. The grant buttons only start detached requests on the holder;
 * the page redraws when the holder emits changed(). start() records the dismissal in the holder,
 * and the delayed second show reads that record to keep the window closed.
 */
#include "pages/home/home_page.h"

#include "core/clock.h"
#include "core/detach.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "providers/setting_provider.h"
#include "services/service_settings.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/bundled_image.h"
#include "widgets/custom_button.h"
#include "widgets/page_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLogoSize = 100;
constexpr int kRowIconSize = 24;

QLabel *textLabel(const QString &role, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Wrapping lets a long translation take more lines in a narrow window, where the page has no
    // horizontal scroll bar.
    label->setWordWrap(true);
    AppTheme::setVariant(label, "role", role);
    return label;
}

QLabel *iconLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(u"icon"_s);
    label->setFixedSize(kRowIconSize, kRowIconSize);
    return label;
}

// Takes the icon size from the label's width, so the label needs its fixed size first. The pixel
// ratio is read at this call and not followed afterwards.
void setIcon(QLabel *label, const QString &name, const QColor &color)
{
    label->setPixmap(MaterialIcon::pixmap(name, color, label->width(), label->devicePixelRatioF()));
}

// A frame that acts as one button: click, Enter or Space runs the callback.
class TappableFrame final : public QFrame
{
public:
    TappableFrame(std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // A plain QFrame takes no keyboard focus, and without focus keyPressEvent() would get no
        // Enter or Space.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the position is tested: dragging off the frame before letting go cancels the tap.
        if (rect().contains(event->position().toPoint()))
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            m_onTap();
            // Returning without the base call leaves the event accepted, so a key handled here
            // does not travel on to the parent.
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// One permission: its state icon, name and description, and a badge when granted or a grant
// button when not. Tinted green or orange by the state.
class PermissionRow final : public QFrame
{
public:
    PermissionRow(const QString &name, std::function<void()> onGrant, QWidget *parent)
        : QFrame(parent)
        , m_icon(iconLabel(this))
        , m_title(textLabel(u"heading"_s, this))
        , m_text(textLabel(u"secondary"_s, this))
        , m_badge(new QLabel(this))
        , m_grant(new QPushButton(this))
    {
        setObjectName(name);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(theme::spacing::l, theme::spacing::l, theme::spacing::l,
                                   theme::spacing::l);
        layout->setSpacing(theme::spacing::m);
        layout->addWidget(m_icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(theme::spacing::xs);
        texts->addWidget(m_title);
        texts->addWidget(m_text);
        layout->addLayout(texts, 1);
        m_badge->setObjectName(u"grantedBadge"_s);
        AppTheme::setVariant(m_badge, "badge", u"success"_s);
        m_grant->setObjectName(u"grantButton"_s);
        AppTheme::setVariant(m_grant, "buttonType", u"small"_s);
        m_grant->setCursor(Qt::PointingHandCursor);
        // The callback moves into the connection, which ends with the button, its context object.
        QObject::connect(m_grant, &QPushButton::clicked, m_grant, std::move(onGrant));
        layout->addWidget(m_badge, 0, Qt::AlignVCenter);
        layout->addWidget(m_grant, 0, Qt::AlignVCenter);
    }

    // Badge and button exclude each other: with `granted` false the row gets the warning tint and
    // icon, the button shows and the badge hides. Both get their text each time, so that whichever
    // shows next is already in the current language.
    void render(const QString &title, const QString &text, bool granted)
    {
        AppTheme::setVariant(this, "tint", granted ? u"success"_s : u"warning"_s);
        setIcon(m_icon, granted ? u"check_circle"_s : u"warning"_s,
                theme::color(granted ? theme::colors::success : theme::colors::warning));
        m_title->setText(title);
        m_text->setText(text);
        m_badge->setText(localizedText(u"permission_granted"_s));
        m_grant->setText(localizedText(u"grant_permission"_s));
        m_badge->setVisible(granted);
        m_grant->setVisible(!granted);
    }

private:
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_text;
    QLabel *m_badge;
    QPushButton *m_grant;
};

// Asks for a permission only when the settings holder does not find it granted. The holder
// lives until exit, so it outlives the awaits.
QCoro::Task<> requestAccessibility(SettingProvider &settings)
{
    // Checked anew at the click, because the row only shows the state of the last render.
    const bool granted = co_await settings.checkAccessAllowed();
    if (!granted)
        co_await settings.requestAccessAllowed();
}

QCoro::Task<> requestScreenRecording(SettingProvider &settings)
{
    const Result<bool> granted = co_await settings.checkScreenRecordingAllowed();
    // A check that failed counts as not granted, so the request is still made. The failure is
    // tested first, as there is no value to read after one.
    if (!granted || !*granted)
        co_await settings.requestScreenRecordingAllowed();
}

} // namespace

// The widget pointers have no initial value and are filled in as the page is built. The
// connections to render() and the first call of it therefore come at the end, once everything it
// touches exists.
HomePage::HomePage(SettingProvider &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_window(&PageWindow::of(this))
{
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(this, "surface", u"page"_s);
    // The welcome window, centred each time its route is shown; it keeps no placement.
    m_window->placement =
            PageWindow::Placement{kWindowSize, kMinimumWindowSize, kMaximumWindowSize};
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it.
    auto *canvas = new QWidget;
    canvas->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(canvas, "surface", u"page"_s);
    scroll->setWidget(canvas);
    auto *centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(theme::spacing::xl, theme::spacing::xxl, theme::spacing::xl,
                                 theme::spacing::xxl);
    auto *column = new QWidget(canvas);
    column->setObjectName(u"welcomeColumn"_s);
    column->setMaximumWidth(kColumnWidth);
    // Maximum keeps the column from growing taller than its content, so the vertical centring has
    // spare room to share out above and below it.
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The column has the stretch factor, so it takes the width first, up to its maximum of 500.
    // Only the width beyond that goes to the two spacers, in equal parts, which centres the
    // column; in a narrower window they shrink to nothing.
    centring->addStretch();
    centring->addWidget(column, 100, Qt::AlignVCenter);
    centring->addStretch();

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme::spacing::xl);

    auto *logo = new QLabel(column);
    logo->setObjectName(u"logo"_s);
    logo->setFixedSize(kLogoSize, kLogoSize);
    logo->setScaledContents(true);
    logo->setPixmap(bundledPixmap(u":/assets/images/logo_black.png"_s));
    layout->addWidget(logo, 0, Qt::AlignHCenter);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(theme::spacing::s);
    m_title = textLabel(u"title"_s, column);
    m_title->setObjectName(u"title"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_description = textLabel(u"body"_s, column);
    m_description->setObjectName(u"description"_s);
    m_description->setAlignment(Qt::AlignCenter);
    heading->addWidget(m_title);
    heading->addWidget(m_description);
    layout->addLayout(heading);

    // The rows share one parent so that render() can show or hide them together. m_guide does the
    // same for the guide, and exactly one of the two is meant to be visible at a time.
    m_permissions = new QWidget(column);
    auto *rows = new QVBoxLayout(m_permissions);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(theme::spacing::l);
    // The callbacks capture the holder and not the page, since a detached request may still be
    // waiting when the page is gone.
    SettingProvider *holder = &m_settings;
    m_accessibilityRow = new PermissionRow(
            u"accessibilityRow"_s, [holder] { core::detach(requestAccessibility(*holder)); },
            m_permissions);
    m_screenRecordingRow = new PermissionRow(
            u"screenRecordingRow"_s, [holder] { core::detach(requestScreenRecording(*holder)); },
            m_permissions);
    rows->addWidget(m_accessibilityRow);
    rows->addWidget(m_screenRecordingRow);
    layout->addWidget(m_permissions);

    m_guide = new QWidget(column);
    auto *guideLayout = new QVBoxLayout(m_guide);
    guideLayout->setContentsMargins(0, 0, 0, 0);
    guideLayout->setSpacing(theme::spacing::m);
    auto *guideBox = new QFrame(m_guide);
    guideBox->setObjectName(u"guideBox"_s);
    AppTheme::setVariant(guideBox, "tint", u"info"_s);
    auto *guideBoxLayout = new QVBoxLayout(guideBox);
    guideBoxLayout->setContentsMargins(theme::spacing::l, theme::spacing::l, theme::spacing::l,
                                       theme::spacing::l);
    guideBoxLayout->setSpacing(theme::spacing::s);
    auto *guideTitleRow = new QHBoxLayout;
    guideTitleRow->setSpacing(theme::spacing::s);
    QLabel *bulb = iconLabel(guideBox);
    // The guide's icons do not depend on any state, so they are drawn once here, unlike those of
    // the permission rows.
    setIcon(bulb, u"lightbulb"_s, theme::color(theme::colors::primary));
    m_guideHeading = textLabel(u"heading"_s, guideBox);
    guideTitleRow->addWidget(bulb);
    guideTitleRow->addWidget(m_guideHeading, 1);
    guideBoxLayout->addLayout(guideTitleRow);
    m_guideText = textLabel(u"secondary"_s, guideBox);
    m_guideText->setObjectName(u"guideText"_s);
    guideBoxLayout->addWidget(m_guideText);
    guideLayout->addWidget(guideBox);

    auto *website = new TappableFrame([this] { launchWebsite(); }, m_guide);
    website->setObjectName(u"websiteLink"_s);
    AppTheme::setVariant(website, "surface", u"muted"_s);
    auto *websiteLayout = new QHBoxLayout(website);
    websiteLayout->setContentsMargins(theme::spacing::l, theme::spacing::m, theme::spacing::l,
                                      theme::spacing::m);
    websiteLayout->setSpacing(theme::spacing::s);
    QLabel *globe = iconLabel(website);
    setIcon(globe, u"language"_s, theme::color(theme::colors::textSecondary));
    m_websiteText = textLabel(u"link"_s, website);
    QLabel *external = iconLabel(website);
    setIcon(external, u"open_in_new"_s, theme::color(theme::colors::textSecondary));
    websiteLayout->addWidget(globe);
    websiteLayout->addWidget(m_websiteText, 1);
    websiteLayout->addWidget(external);
    guideLayout->addWidget(website);
    layout->addWidget(m_guide);

    auto *bottom = new QVBoxLayout;
    bottom->setSpacing(theme::spacing::l);
    m_dontShowAgainBox = new QCheckBox(column);
    m_dontShowAgainBox->setObjectName(u"dontShowAgain"_s);
    AppTheme::setVariant(m_dontShowAgainBox, "role", u"body"_s);
    // The choice is only kept in the page for now; start() is what writes it to the settings, so
    // ticking the box and leaving without the button changes nothing there.
    connect(m_dontShowAgainBox, &QCheckBox::stateChanged, this, [this](int state) {
        // A partly checked box counts as unchecked.
        m_dontShowAgain = state == Qt::Checked;
        render();
    });
    // Made with an empty label, which render() fills in.
    m_startButton = new CustomButton(
            QString(), [this] { start(); }, ButtonType::primary, false, column);
    m_startButton->setObjectName(u"startButton"_s);
    bottom->addWidget(m_dontShowAgainBox);
    bottom->addWidget(m_startButton);
    layout->addLayout(bottom);

    connect(&m_settings, &SettingProvider::changed, this, &HomePage::render);
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &HomePage::render);
    render();
    // After the first frame, as the page's start-up runs once it is on screen.
    QTimer::singleShot(0, this, &HomePage::initState);
}

bool HomePage::bothGranted() const
{
    return m_settings.isAccessAllowed() && m_settings.isScreenRecordingAllowed();
}

void HomePage::initState()
{
    // Either flag is enough to keep the window away: the lasting choice or a dismissal alone.
    if (m_settings.dontShowWelcomePage() || m_settings.welcomeDismissed()) {
        setSkipTaskbar(true);
        m_window->hideWindow();
        return;
    }
    m_window->showWindow();
    // Some window managers drop the first raise of a window that was hidden at start. A close in
    // between dismissed the welcome page: the window then stays closed.
    QTimer::singleShot(intervals::scaled(kSecondShowDelay), this, [this] {
        // The dismissal alone needs testing: the lasting choice was off when this timer was set,
        // and start() records a dismissal whether or not the box is ticked.
        if (m_settings.welcomeDismissed())
            return;
        m_window->showWindow();
        setSkipTaskbar(false);
    });
}

void HomePage::render()
{
    // One flag picks the form of the whole page. With only one of the two permissions granted it
    // is false: both rows stay, the granted one with its badge and the other with its button, and
    // the guide stays hidden.
    const bool granted = bothGranted();
    m_title->setText(localizedText(granted ? u"welcome_to_use"_s : u"welcome_to_tavolune"_s));
    m_description->setText(
            localizedText(granted ? u"welcome_completed_description"_s : u"welcome_description"_s));
    m_permissions->setVisible(!granted);
    m_guide->setVisible(granted);
    // The members are declared as QFrame because PermissionRow is known only in this file. The
    // casts hold because the constructor stores nothing but PermissionRow objects in them.
    static_cast<PermissionRow *>(m_accessibilityRow)
            ->render(localizedText(u"accessibility_permission"_s),
                     localizedText(u"accessibility_permission_description"_s),
                     m_settings.isAccessAllowed());
    static_cast<PermissionRow *>(m_screenRecordingRow)
            ->render(localizedText(u"screen_recording_permission"_s),
                     localizedText(u"screen_recording_permission_description"_s),
                     m_settings.isScreenRecordingAllowed());
    m_guideHeading->setText(localizedText(u"zephora_guide"_s));
    m_guideText->setText(localizedText(u"welcome_zephora_description"_s));
    m_websiteText->setText(localizedText(u"visit_website"_s));
    {
        // m_dontShowAgain is the truth and the box only shows it. Without the blocker, a change
        // made by setChecked() would emit stateChanged(), whose handler calls render() again from
        // inside render().
        const QSignalBlocker blocker(m_dontShowAgainBox);
        m_dontShowAgainBox->setText(localizedText(u"dont_show_again"_s));
        m_dontShowAgainBox->setChecked(m_dontShowAgain);
    }
    m_startButton->setLabel(localizedText(u"start_using"_s));
}

void HomePage::start()
{
    // Recorded whether or not the box is ticked: a second show still pending reads it and leaves
    // the window hidden.
    m_settings.setWelcomeDismissed();
    if (m_dontShowAgain)
        m_settings.setDontShowWelcomePage();
    setSkipTaskbar(true);
    m_window->hideWindow();
}

void HomePage::setSkipTaskbar(bool skip)
{
    // The field is set before update(), so that the update works with the new value.
    m_window->skipTaskbar = skip;
    m_window->update();
}

QString HomePage::builtInWebsiteUrl()
{
    const Result<QUrl> service = service_settings::baseUrl();
    if (!service)
        return {};
    // Only scheme, host and port are carried over: a base address with port 8080 and the path
    // "/api" keeps the port and loses the path. Without an explicit port, port() gives -1, and
    // setPort(-1) leaves the port unset.
    QUrl site;
    site.setScheme(service->scheme());
    site.setHost(service->host());
    site.setPort(service->port());
    return site.toString();
}

QString HomePage::websiteUrl() const
{
    const std::optional<AppInfo> &info = m_settings.appInfo();
    // An empty website counts the same as missing application information, and both fall through
    // to the built-in address.
    if (info && !info->websiteUrl.isEmpty())
        return info->websiteUrl;
    return builtInWebsiteUrl();
}

// The address is worked out at the click, so application information that arrived after the page
// was built is still used.
void HomePage::launchWebsite()
{
    // Opens only what the system can open; a failure to open is not shown.
    core::detach(Helper::openDefaultBrowser(websiteUrl()));
}
