/*
 * Keeps the main window in step with the route shown. A route change enters through
 * onRouteChanged(), which records the route, clears the old page's toasts, sizes and places the
 * window, and then hands the new page to m_pageWindow. Placements are stored in the settings under
 * the page key that the feature manager gives for a route; a route without a key gets no placement
 * here. The first showing of a page writes its record, and saveCurrentWindowConfig() only updates
 * a record that already exists, so the set-up has to come before the first save.
 */
#include "router/route_controller.h"

#include "core/notifier.h"
#include "core/window_manager_setting.h"
#include "features/feature_manager.h"
#include "host_api/window_control.h"
#include "providers/setting_provider.h"
#include "router/my_navigation_service.h"
#include "router/route_stack.h"
#include "utils/bool_text.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// Upper bound for each window placed here. It is applied again with a stored placement too, so the
// maximum kept in the record does not decide the limit.
const QSizeF kMaximumSize(2000, 2000);

QString sizeText(const QSizeF &size)
{
    return u"Size("_s + QString::number(size.width(), 'f', 1) + u", "_s
            + QString::number(size.height(), 'f', 1) + u')';
}

QString offsetText(const QPointF &position)
{
    return u"Offset("_s + QString::number(position.x(), 'f', 1) + u", "_s
            + QString::number(position.y(), 'f', 1) + u')';
}

} // namespace

RouteController::RouteController(FeatureManager &features, SettingProvider &settings,
                                 QObject *parent)
    : QObject(parent)
    , m_features(features)
    , m_settings(settings)
{
    s_instance = this;
    qDebug().noquote() << u"🎯 RouteController 初始化"_s;
}

RouteController::~RouteController()
{
    // Cleared only while it still points here, so destroying an older controller cannot drop a
    // newer one.
    if (s_instance == this)
        s_instance = nullptr;
    qDebug().noquote() << u"🎯 RouteController 销毁"_s;
}

RouteController &RouteController::instance()
{
    // The root has to construct the controller before the first call: the assert is checked in
    // debug builds only, and the reference is taken either way.
    Q_ASSERT_X(s_instance, "RouteController", "created by the root");
    return *s_instance;
}

PageWindowConfig RouteController::defaultFeatureWindow()
{
    // The minimum height equals the default height, so such a window can be narrowed from 1200 to
    // 400 but not made lower than 600.
    PageWindowConfig config;
    config.size = QSizeF(1200, 600);
    config.minimumSize = QSizeF(400, 600);
    return config;
}

void RouteController::onRouteChanged()
{
    // Empty until a route has been recorded, so opening the initial route leaves the welcome state
    // alone and the next change dismisses it.
    if (m_currentRoute)
        m_settings.setWelcomeDismissed();
    m_currentRoute = MyNavigationService::currentRouteName();
    qDebug().noquote() << u"🚪 路由变化: "_s + *m_currentRoute;
    // Toasts of the old page never linger over the new one.
    if (Notifier *notifier = Notifier::current())
        notifier->clearToasts();
    // Without a stack, or with no route on it, page is null and both m_pageWindow calls below
    // receive that null.
    const RouteStack *stack = RouteStack::instance();
    QWidget *page = stack ? stack->currentPage() : nullptr;
    m_pageWindow.applyLooksOf(page);
    setupWindowForCurrentRoute();
    // What the page asks of the window, now that its route is the current one.
    m_pageWindow.setPage(page);
    // Emitted last, so listeners find the route, the window and the page declaration already
    // updated.
    Q_EMIT changed();
}

void RouteController::setupWindowForCurrentRoute()
{
    WindowControl *window = WindowManagerSetting::window();
    if (!window)
        return;
    // Read before anything is resized: only a window that was visible at the start is shown and
    // focused at the end.
    const bool wasVisible = window->isVisible();
    qDebug().noquote() << u"🔍 _setupWindowForCurrentRoute isVisible: "_s
                    + utils::boolText(wasVisible);
    if (!m_currentRoute)
        return;
    const QString route = *m_currentRoute;
    const std::optional<QString> pageKey = m_features.getPageKeyForRoute(route);
    if (!pageKey) {
        qDebug().noquote() << u"❌ 未获取到页面窗口配置: "_s + route;
        return; // these pages declare their window themselves
    }
    const PageWindowConfig config =
            m_features.getWindowConfigForRoute(route).value_or(defaultFeatureWindow());
    qDebug().noquote() << u"🔧 设置窗口配置 - 路由: "_s + route + u", 页面: "_s + *pageKey;

    const auto stored = m_settings.pageWindowOptions().constFind(*pageKey);
    if (stored != m_settings.pageWindowOptions().constEnd()) {
        // A copy: the resize below saves this page's placement while it is applied.
        const WindowManagerPostion placement = stored.value();
        // Only the size and the position come from the record. The minimum is taken from the
        // current configuration, so a changed minimum also reaches pages that were placed before.
        const QSizeF size = placement.windowOptions.size.value_or(config.size);
        qDebug().noquote() << u"📂 使用保存的窗口配置: "_s + sizeText(size);
        qDebug().noquote() << u"📂 使用保存的窗口配置: "_s + offsetText(placement.position);
        CurrentPageWindow::applySizes(*window, size, config.minimumSize, kMaximumSize);
        window->setPosition(placement.position);
    } else {
        qDebug().noquote() << u"🆕 使用默认窗口配置: "_s + sizeText(config.size);
        CurrentPageWindow::applySizes(*window, config.size, config.minimumSize, kMaximumSize);
        qDebug().noquote() << u"🔧 居中显示"_s;
        // Centring depends on the size, so it follows applySizes(); the resulting position is read
        // back for the record.
        window->center();
        QPointF position = window->position();
        // Keeps the centred x and moves the window to the top edge: (360, 240) becomes (360, 0).
        if (config.isTop) {
            position.setY(0);
            window->setPosition(position);
        }
        WindowManagerPostion placement;
        placement.windowOptions.size = config.size;
        placement.windowOptions.minimumSize = config.minimumSize;
        placement.windowOptions.maximumSize = kMaximumSize;
        placement.position = position;
        m_settings.setPageWindowOptions(*pageKey, placement);
    }
    // The window manager's title bar stays on Linux: a frameless window could not be moved or
    // closed there.
    if (wasVisible)
        WindowManagerSetting::windowShowAndFocus();
    qDebug().noquote() << u"🔄 saveCurrentWindowConfig------------>end"_s;
}

void RouteController::saveCurrentWindowConfig()
{
    qDebug().noquote() << u"🔄 saveCurrentWindowConfig------------>"_s;
    // Asked afresh rather than taken from m_currentRoute, so the placement is filed under the
    // route that is shown at this moment.
    const QString route = MyNavigationService::currentRouteName();
    m_currentRoute = route;
    qDebug().noquote() << u"🔄 _saveFabPositionForCurrentRoute"_s + route;
    const std::optional<QString> pageKey = m_features.getPageKeyForRoute(route);
    WindowControl *window = WindowManagerSetting::window();
    if (!pageKey || !window)
        return;
    const QSizeF size = window->size();
    const QPointF position = window->position();
    const auto stored = m_settings.pageWindowOptions().constFind(*pageKey);
    if (stored == m_settings.pageWindowOptions().constEnd())
        return; // a page's first placement is always the one its first showing wrote
    // Only size and position are new; the limits are carried over from the existing record, which
    // is read before the write below replaces it.
    WindowManagerPostion placement;
    placement.windowOptions.size = size;
    placement.windowOptions.minimumSize = stored->windowOptions.minimumSize;
    placement.windowOptions.maximumSize = stored->windowOptions.maximumSize;
    placement.position = position;
    m_settings.setPageWindowOptions(*pageKey, placement);
    qDebug().noquote() << u"💾 保存窗口配置 - 页面: "_s + *pageKey + u", 大小: "_s + sizeText(size)
                    + u", 位置: "_s + offsetText(position);
}
