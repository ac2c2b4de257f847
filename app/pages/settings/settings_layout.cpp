/*
 * Fills the settings window with a navigation column on the left and, on the right, a stack that
 * holds one nested page. The constructor builds the navigation, then the stack, then opens the
 * nested route "/" and asks for the version, because the later steps write to widgets the earlier
 * ones create. A tap on a row ends in handleMenuItemSelected(), which stores the route and
 * arguments, recolours the rows and replaces the page. The stored selection is also read when the
 * rows are rebuilt after a language change, so the highlight survives it.
 */
#include "pages/settings/settings_layout.h"

#include "i18n/translation_lookup.h"
#include "pages/settings/side_navigation_item.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/page_window.h"

#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the route selected at the start and as the fallback of resolveNestedRoute(). The
// two must agree, or the first page shown would not belong to the highlighted row.
const QString kHotKey = u"/settings/hotKey"_s;
constexpr int kNavigationGap = 6; // between the navigation's parts, above each heading
const QString kTranslateSettings = u"/translate-settings"_s;
const QString kSettingType = u"settingType"_s;

// The "settingType" an entry or a selection carries; none when absent or none.
std::optional<QVariant> settingTypeIn(const std::optional<QVariantMap> &arguments)
{
    if (!arguments)
        return std::nullopt;
    // A null or invalid value counts as absent, so isItemSelected() has a single "none" case to
    // compare.
    const auto it = arguments->constFind(kSettingType);
    if (it == arguments->cend() || !it->isValid() || it->isNull())
        return std::nullopt;
    return *it;
}

// The white brand mark: the bubbles of the black logo, drawn white on a clear ground.
QPixmap whiteLogo(int size, qreal ratio)
{
    // An image that cannot be loaded gives a null pixmap, and the brand label then stays empty.
    QImage image(u":/assets/images/logo_black.png"_s);
    if (image.isNull())
        return {};
    // The loop below reads and writes pixels as QRgb, which needs 32 bits a pixel with the colour
    // not multiplied by the alpha.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Brightness becomes opacity, weakened by the alpha the pixel already had. Opaque
            // black gives 0 and vanishes, opaque white gives 255, and a grey of 200 at alpha 128
            // gives 200 * 128 / 255 = 100.
            const int light = qGray(line[x]) * qAlpha(line[x]) / 255;
            line[x] = qRgba(255, 255, 255, light);
        }
    }
    // Scaled in device pixels: size 28 at ratio 1.5 makes 42 pixels, and the ratio set on the
    // pixmap brings it back to 28 logical ones. Without that the logo would show too large on a
    // scaled screen.
    QPixmap pixmap = QPixmap::fromImage(
            image.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The side navigation's panel: white, right-hand corners rounded.
class NavigationPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::color(theme::colors::surface));
        const qreal r = theme::radius::large;
        QPainterPath path;
        path.moveTo(0, 0);
        path.lineTo(width() - r, 0);
        // The corner itself is the control point, and the curve starts and ends r away from it.
        // The left-hand corners are plain points at x = 0, so they stay square.
        path.quadTo(width(), 0, width(), r);
        path.lineTo(width(), height() - r);
        path.quadTo(width(), height(), width() - r, height());
        path.lineTo(0, height());
        path.closeSubpath();
        painter.drawPath(path);
    }
};

} // namespace

SettingsLayout::SettingsLayout(SettingsPages pages, SettingsLayoutHooks hooks, QWidget *parent)
    : QWidget(parent)
    , PageLifecycleMixin(this)
    , m_pages(std::move(pages))
    , m_hooks(std::move(hooks))
    , m_selectedRoute(kHotKey)
{
    auto *body = new QWidget;
    AppTheme::setVariant(body, "settings", u"backdrop"_s);
    body->setObjectName(u"settingsLayoutBody"_s);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The selected route is set in the initialiser list, so the rows built here already show the
    // right one as selected.
    row->addWidget(buildNavigation());
    m_navigator = new QStackedWidget(body);
    row->addWidget(m_navigator, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wrapWithLifecycleDetector(body));

    // The settings window, set up whenever its route becomes the current one. No title and no
    // limits: those stay as the previous page left them. The first opening shows the window.
    PageWindow &window = PageWindow::of(this);
    window.placement = PageWindow::Placement{kWindowSize, {}, {}};
    window.skipTaskbar = true;
    window.showOnFirstActivation = true;
    window.preventClose = true;
    window.hideAfterClose = true;
    window.onClose = [this] {
        onWindowClose();
    };

    // A language change from inside the window renames the entries at once.
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &SettingsLayout::buildEntries);
    // The nested navigator starts at "/", which shows the fallback page.
    showNested(u"/"_s, {});
    readVersion();
}

SettingsLayout::~SettingsLayout() = default;

// Gives 3 headings and 11 rows, the 14 of kEntryCount. Titles are looked up during the call, so a
// list made before a language change keeps its old titles; buildEntries() therefore asks for a new
// one each time.
QList<SettingEntry> SettingsLayout::settingEntries()
{
    const auto header = [](const QString &key) -> SettingEntry {
        // The inner braces fill the SettingItemBase part of the aggregate. The values go in by
        // position, so a change to the field order in the header has to be repeated here and in
        // the next lambda.
        return SettingHeader{{localizedText(key)}};
    };
    const auto item = [](const QString &key, const QString &icon, const QString &route,
                         std::optional<QVariantMap> arguments = std::nullopt) -> SettingEntry {
        return SettingItem{{localizedText(key)}, icon, route, std::move(arguments)};
    };
    const auto engine = [](int type) {
        return QVariantMap{{kSettingType, type}};
    };
    return {
            header(u"feature_management_section"_s),
            item(u"hotkey_settings"_s, u"keyboard"_s, kHotKey),
            item(u"menu_bar_settings"_s, u"menu"_s, u"/settings/menuBar"_s),
            item(u"zephora"_s, u"touch_app"_s, u"/settings/zephora"_s),
            item(u"feature_manager"_s, u"app_registration"_s, u"/settings/featureManager"_s),
            header(u"engine_settings_section"_s),
            item(u"translation_engine_settings"_s, u"translate"_s, kTranslateSettings, engine(0)),
            item(u"polish_engine_settings"_s, u"auto_fix_high"_s, kTranslateSettings, engine(1)),
            item(u"ocr_engine_settings"_s, u"image_search"_s, kTranslateSettings, engine(2)),
            header(u"general_settings_section"_s),
            item(u"general_settings"_s, u"settings"_s, u"/settings/general"_s),
            item(u"language_settings"_s, u"language"_s, u"/settings/language"_s),
            item(u"feedback"_s, u"feedback"_s, u"/settings/feedback"_s),
            item(u"about"_s, u"info"_s, u"/settings/about"_s),
    };
}

// The three engine rows share one route and differ in their "settingType" alone, so the route does
// not settle the match. With kTranslateSettings and type 1 selected, the polish row matches, while
// the rows of type 0 and 2 do not. Rows without a type match by route, provided the selection has
// no type either.
bool SettingsLayout::isItemSelected(const SettingItem &item, const QString &selectedRoute,
                                    const std::optional<QVariantMap> &selectedArguments)
{
    if (item.route != selectedRoute)
        return false;
    const std::optional<QVariant> mine = settingTypeIn(item.arguments);
    const std::optional<QVariant> selected = settingTypeIn(selectedArguments);
    if (!mine && !selected)
        return true;
    return mine && selected && *mine == *selected;
}

// Entries without arguments reach this as an invalid QVariant, which is not a map and gives 0.
int SettingsLayout::settingTypeOf(const QVariant &arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariant value = arguments.toMap().value(kSettingType);
    bool ok = false;
    // A missing key yields an invalid value, whose conversion fails and also ends in 0. Text that
    // reads as a number converts, so "2" gives 2.
    const int type = value.toInt(&ok);
    return ok ? type : 0;
}

QList<NestedRoute> SettingsLayout::nestedRoutes(const SettingsPages &pages)
{
    // Adapts the builder that takes a number to the common signature that takes route arguments.
    // It captures a copy, so the returned routes do not depend on `pages` staying alive.
    const auto engines = [build = pages.translateSettings](const QVariant &arguments) -> QWidget * {
        return build ? build(settingTypeOf(arguments)) : nullptr;
    };
    // A new page needs its route here as well as a row in settingEntries(). A row whose route is
    // not listed would open the fallback page while staying highlighted itself.
    return {
            {kHotKey, pages.hotKey},
            {u"/settings/menuBar"_s, pages.menuBar},
            {u"/settings/featureManager"_s, pages.featureManager},
            {u"/settings/zephora"_s, pages.zephora},
            {u"/settings/general"_s, pages.general},
            {u"/settings/language"_s, pages.language},
            {u"/settings/feedback"_s, pages.feedback},
            {u"/settings/about"_s, pages.about},
            {kTranslateSettings, pages.translateSettings ? NestedPageBuilder(engines) : nullptr},
    };
}

QString SettingsLayout::resolveNestedRoute(const QString &name)
{
    // Just the names matter here, so the table is made with empty builders and no page is created.
    // "/" is not among them and therefore becomes kHotKey.
    for (const NestedRoute &route : nestedRoutes({})) {
        if (route.name == name)
            return route.name;
    }
    return kHotKey;
}

QWidget *SettingsLayout::buildNavigation()
{
    // Created without a parent; the row layout in the constructor takes it into the body.
    auto *panel = new NavigationPanel;
    panel->setObjectName(u"settingsNavigation"_s);
    panel->setFixedWidth(kNavigationWidth);
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setColor(AppColors::shadow());
    shadow->setBlurRadius(12);
    shadow->setOffset(2, 0);
    panel->setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(panel);
    // The title bar stays the system's here, so no room is kept for window buttons. Tight enough
    // that all entries show without scrolling in a window on a 1366 x 768 screen with a panel.
    column->setContentsMargins(0, theme::spacing::l, 0, theme::spacing::s);
    column->setSpacing(kNavigationGap);

    auto *brand = new QHBoxLayout;
    brand->setContentsMargins(theme::spacing::l, 0, theme::spacing::l, 0);
    brand->setSpacing(theme::spacing::m);
    auto *logo = new QLabel(panel);
    logo->setFixedSize(40, 40);
    logo->setAlignment(Qt::AlignCenter);
    AppTheme::setVariant(logo, "settings", u"logo"_s);
    logo->setPixmap(whiteLogo(28, devicePixelRatioF()));
    brand->addWidget(logo);
    auto *name = new QLabel(u"Kestrova"_s, panel);
    AppTheme::setVariant(name, "settings", u"brand"_s);
    brand->addWidget(name, 1);
    column->addLayout(brand);

    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(u"navigationList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The entry widget follows the width of the viewport, so rows fit the column and the list
    // scrolls vertically alone.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's own white shows through the list.
    AppTheme::setVariant(scroll, "settings", u"clear"_s);
    // The viewport is a widget of its own with its own background, so it needs the variant in
    // addition to the scroll area.
    AppTheme::setVariant(scroll->viewport(), "settings", u"clear"_s);
    auto *entries = new QWidget;
    AppTheme::setVariant(entries, "settings", u"clear"_s);
    // Must be set before buildEntries() runs below, which empties and fills this layout.
    m_entryColumn = new QVBoxLayout(entries);
    m_entryColumn->setContentsMargins(0, 0, 0, 0);
    m_entryColumn->setSpacing(0);
    scroll->setWidget(entries);
    column->addWidget(scroll, 1);
    buildEntries();

    auto *versionBox = new QWidget(panel);
    AppTheme::setVariant(versionBox, "tint", u"info"_s);
    auto *versionRow = new QHBoxLayout(versionBox);
    versionRow->setContentsMargins(theme::spacing::m, kNavigationGap, theme::spacing::m,
                                   kNavigationGap);
    versionRow->setSpacing(theme::spacing::s);
    auto *info = new QLabel(versionBox);
    info->setPixmap(MaterialIcon::pixmap(u"info_outline"_s, theme::colors::settingsAccent.light, 16,
                                         devicePixelRatioF()));
    versionRow->addWidget(info);
    m_version = new QLabel(versionBox);
    m_version->setObjectName(u"settingsVersion"_s);
    AppTheme::setVariant(m_version, "settings", u"version"_s);
    versionRow->addWidget(m_version, 1);
    auto *versionOuter = new QHBoxLayout;
    versionOuter->setContentsMargins(theme::spacing::l, 0, theme::spacing::l, 0);
    versionOuter->addWidget(versionBox);
    column->addLayout(versionOuter);
    // Stands until readVersion() has its answer, and stays if there is no version hook.
    m_version->setText(u"v"_s);
    return panel;
}

void SettingsLayout::buildEntries()
{
    // Rebuilt with fresh titles each time the navigation is built.
    while (QLayoutItem *item = m_entryColumn->takeAt(0)) {
        // Deleting later keeps a row alive until control is back in the event loop, so a rebuild
        // started from a row's own tap handler does not destroy the row under it. The stretch at
        // the end has no widget and is skipped.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // takeAt() passes the layout item to the caller, and deleting the item does not delete its
        // widget.
        delete item;
    }
    // The two lists run in parallel, one holding the row widgets and the other their entries. They
    // are cleared and filled together, so that one index serves both.
    m_items.clear();
    m_itemEntries.clear();
    for (const SettingEntry &entry : settingEntries()) {
        if (const auto *header = std::get_if<SettingHeader>(&entry)) {
            auto *caption = new QLabel(header->title);
            AppTheme::setVariant(caption, "settings", u"navHeader"_s);
            QFont font = caption->font();
            font.setPixelSize(theme::fontSize::caption);
            font.setWeight(QFont::Bold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
            caption->setFont(font);
            caption->setContentsMargins(theme::spacing::xl, kNavigationGap, theme::spacing::xl,
                                        theme::spacing::xs / 2);
            m_entryColumn->addWidget(caption);
            continue;
        }
        const auto &item = std::get<SettingItem>(entry);
        // Counts rows without the headings: the hotkey row is 0 and the first engine row, after
        // four others and a second heading, is 4.
        const int index = int(m_itemEntries.size());
        // The handler keeps the index and not a reference to `item`, which belongs to a temporary
        // list that is gone after the loop. The entry is looked up when the row is tapped.
        auto *row = new SideNavigationItem(
                item.icon, item.title, isItemSelected(item, m_selectedRoute, m_selectedArguments),
                [this, index] { handleMenuItemSelected(m_itemEntries.at(index)); });
        m_entryColumn->addWidget(row);
        m_items.append(row);
        m_itemEntries.append(item);
    }
    // Takes up the spare height, so the rows stay together at the top when the list is shorter
    // than the viewport.
    m_entryColumn->addStretch();
}

// Updates the existing rows in place rather than rebuilding them, so the tapped row outlives its
// own handler and keeps the keyboard focus.
void SettingsLayout::renderSelection()
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setSelected(
                isItemSelected(m_itemEntries.at(i), m_selectedRoute, m_selectedArguments));
}

void SettingsLayout::handleMenuItemSelected(const SettingItem &item)
{
    const SettingItem chosen = item; // the rows may be rebuilt below
    // The selection is stored before anything is rendered or built, so rows rebuilt while the page
    // is being made already show the new choice.
    m_selectedRoute = chosen.route;
    m_selectedArguments = chosen.arguments;
    renderSelection();
    // Always a replacement: the nested stack holds one page, even for the entry already shown.
    showNested(chosen.route, chosen.arguments ? QVariant(*chosen.arguments) : QVariant());
}

// The new page is built first and the old one leaves the stack afterwards, so the old page still
// exists while the builder runs.
void SettingsLayout::showNested(const QString &name, const QVariant &arguments)
{
    const QString route = resolveNestedRoute(name);
    QWidget *page = nullptr;
    // Route names in the table are distinct, so at most one builder runs.
    for (const NestedRoute &nested : nestedRoutes(m_pages)) {
        if (nested.name == route && nested.build)
            page = nested.build(arguments);
    }
    if (!page)
        page = new QWidget; // a page that is not part of the application yet
    // The pointer clears itself if the page was destroyed elsewhere. removeWidget() leaves the
    // page alive, so it has to be deleted as well, and later, since the request may come from the
    // page itself.
    if (m_page) {
        m_navigator->removeWidget(m_page);
        m_page->deleteLater();
    }
    m_page = page;
    // Holds the resolved name, so after the start it reads "/settings/hotKey" and not "/".
    m_shownRoute = route;
    m_navigator->addWidget(page);
    m_navigator->setCurrentWidget(page);
}

void SettingsLayout::readVersion()
{
    // Without a hook the label keeps its bare "v"; with an answer of "1.2.0" it reads "v1.2.0".
    if (!m_hooks.currentVersion)
        return;
    // The label changes only while the layout exists.
    QCoro::connect(m_hooks.currentVersion(), this, [this](const QString &version) {
        m_versionText = version;
        m_version->setText(u"v"_s + version);
    });
}

// Logs and nothing more; the window set-up is declared in the constructor and does not depend on
// this call.
void SettingsLayout::onPageActivated()
{
    qDebug().noquote() << u"🔴 SettingsLayout: onPageActivated"_s;
}

void SettingsLayout::onPageDeactivated()
{
    qDebug().noquote() << u"🔴 SettingsLayout: onPageDeactivated"_s;
}

// Calls a local copy of the hook, because the stored function would be destroyed together with the
// layout while it is still running. Nothing may touch a member after that call.
void SettingsLayout::onWindowClose()
{
    // The back step may destroy this layout; the window hides afterwards (`hideAfterClose`).
    const std::function<void()> goBack = m_hooks.goBack;
    if (goBack)
        goBack();
}
