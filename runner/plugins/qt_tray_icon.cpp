#include "plugins/qt_tray_icon.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

bool paletteIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::WindowText).lightness()
            > palette.color(QPalette::Window).lightness();
}

// Used when the image cannot be read, so that the icon never docks empty.
QIcon drawnIcon(bool dark)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(dark ? Qt::black : Qt::white);
    painter.setPen(QPen(dark ? Qt::white : Qt::black, 4));
    painter.drawEllipse(QRectF(6, 6, 52, 52));
    return QIcon(pixmap);
}

// The image at `path` read as the format its name ends in. QIcon(path) would let every image
// plugin Qt has look at the file first, which loads them all at start.
QIcon iconFrom(const QString &path)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

QtTrayIcon::QtTrayIcon()
    : m_dark(paletteIsDark())
{
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    notifyToggleClick();
            });
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

QtTrayIcon::~QtTrayIcon()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    delete m_menu;
}

void QtTrayIcon::destroy()
{
    // A rebuild removes the icon and sets it again at once; hiding is deferred to the event loop
    // so that the tray does not undock and redock it on every rebuild.
    m_hidePending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_hidePending) {
            m_hidePending = false;
            m_icon.hide();
        }
    });
}

void QtTrayIcon::setIcon(const QString &path)
{
    m_hidePending = false;
    QIcon icon = iconFrom(path);
    if (icon.isNull())
        icon = drawnIcon(isDarkAppearance());
    m_icon.setIcon(icon);
    m_icon.setToolTip(QGuiApplication::applicationDisplayName());
    // A rebuild keeps the menu it had until the new one is set.
    if (m_menu)
        m_icon.show();
    else
        m_showWithMenu = true;
}

void QtTrayIcon::setContextMenu(QList<TrayMenuItem> items)
{
    // Replacing the menu while it is open would close it under the user's pointer (the rows are
    // rebuilt often at start: sign-in, settings, notices). The open one stays until it closes.
    if (m_menu && m_menu->isVisible()) {
        m_pendingItems = std::move(items);
        return;
    }
    m_pendingItems.reset();
    buildMenu(std::move(items));
}

void QtTrayIcon::buildMenu(QList<TrayMenuItem> items)
{
    auto *menu = new QMenu();
    // After the closing menu has delivered a chosen row's signal.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!m_pendingItems || (m_menu && m_menu->isVisible()))
                return;
            QList<TrayMenuItem> pending = std::move(*m_pendingItems);
            m_pendingItems.reset();
            buildMenu(std::move(pending));
        });
    });
    QStringList rows;
    for (TrayMenuItem &item : items) {
        if (item.separator) {
            menu->addSeparator();
            rows.append(u"-"_s);
            continue;
        }
        rows.append(item.label);
        QAction *action = menu->addAction(item.label);
        connect(action, &QAction::triggered, menu, [onClick = std::move(item.onClick)] {
            if (onClick)
                onClick();
        });
    }
    m_icon.setContextMenu(menu);
    // The popup's texts cannot be read from outside the process; this line shows what was built.
    qDebug().noquote() << u"🍔 托盘菜单: "_s + rows.join(u" | "_s);
    // A row's action may rebuild the menu while the old one is still delivering its signal.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = menu;
    if (std::exchange(m_showWithMenu, false))
        m_icon.show();
}

bool QtTrayIcon::isDarkAppearance() const
{
    return m_dark;
}

void QtTrayIcon::setAppearanceChangedCallback(std::function<void()> callback)
{
    m_appearanceChanged = std::move(callback);
}

bool QtTrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance()
        && event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = paletteIsDark();
        if (dark != m_dark) {
            m_dark = dark;
            if (m_appearanceChanged) {
                const std::function<void()> callback = m_appearanceChanged;
                callback();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
