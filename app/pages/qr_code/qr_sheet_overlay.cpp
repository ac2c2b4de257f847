/*
 * Lays a dimmed child widget over a window and centres a panel in it. The constructor and each
 * resize of the parent, seen through an event filter, run the same geometry step, so both sizes
 * follow from the window's current one.
 */
#include "pages/qr_code/qr_sheet_overlay.h"

#include "theme/app_theme.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>

using namespace Qt::StringLiterals;

QrSheetOverlay::QrSheetOverlay(double widthFraction, double heightFraction, bool maximal,
                               QWidget *window)
    : QWidget(window)
    , m_widthFraction(widthFraction)
    , m_heightFraction(heightFraction)
    , m_maximal(maximal)
    , m_panel(new QFrame(this))
{
    m_panel->setObjectName(u"qrSheetPanel"_s);
    AppTheme::setVariant(m_panel, "surface", u"card"_s);
    if (window)
        window->installEventFilter(this);
    fit();
    show();
    raise();
}

bool QrSheetOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fit();
    // The event is passed on, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void QrSheetOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.38 * 255)));
}

void QrSheetOverlay::fit()
{
    if (QWidget *window = parentWidget())
        setGeometry(window->rect());
    // In a 1000 x 700 window, fractions of 0.8 give 800 x 560, and a maximal panel sits at (100,
    // 70).
    const QSize limit(qRound(width() * m_widthFraction), qRound(height() * m_heightFraction));
    QSize size = limit;
    if (!m_maximal)
        size = m_panel->sizeHint().boundedTo(limit);
    m_panel->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}
