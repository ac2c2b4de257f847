/*
 * Shows an image fitted into a popup and lets the wheel zoom it and a drag pan it. Showing or
 * resizing the dialog runs fit, which sets the scale limits and resets the zoom; the wheel reaches
 * zoomBy through the event filter. m_scale mirrors the view's transform, so the two must be
 * changed together.
 */
#include "pages/clipboard_history/image_preview_dialog.h"

#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/dialog_card.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEdge = 24; // space to the window's edges
constexpr int kButtonSize = 36;

QToolButton *overlayButton(const QString &icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(MaterialIcon::icon(icon, Qt::white));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The primary blue at 70 %, drawn by the button's own palette.
    QPalette colors = button->palette();
    colors.setColor(QPalette::Button, QColor(37, 99, 235, 178));
    button->setPalette(colors);
    button->setAutoFillBackground(true);
    return button;
}

} // namespace

ImagePreviewDialog::ImagePreviewDialog(const QImage &image, std::function<void()> onCopy,
                                       QWidget *window)
    : QDialog(window, Qt::Popup | Qt::FramelessWindowHint)
    , m_image(image)
    , m_onCopy(std::move(onCopy))
    , m_view(new QGraphicsView(this))
{
    setObjectName(u"imageDialog"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    m_view->setObjectName(u"imageView"_s);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setBackgroundBrush(Qt::NoBrush);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    // Makes the scaling in zoomBy keep the image point under the pointer in place.
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    m_view->setRenderHint(QPainter::SmoothPixmapTransform);
    m_view->setScene(new QGraphicsScene(this));
    // The dialog is still hidden, so this only creates the scene item; the fitting waits for
    // showEvent.
    setImage(image);
    // Wheel events go to the viewport, not to the dialog, so they have to be caught there.
    m_view->viewport()->installEventFilter(this);

    // placeButtons uses both buttons without a null check, so they are created before the dialog
    // is given its size.
    m_close = overlayButton(u"close"_s, u"closeImage"_s, this);
    m_copy = overlayButton(u"content_copy"_s, u"copyImage"_s, this);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_copy, &QToolButton::clicked, this, &ImagePreviewDialog::copy);

    if (window) {
        const QRect area = window->rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
        const QSize limit(window->width() * 9 / 10, window->height() * 9 / 10);
        // The smaller of the two limits wins on each axis: a 1000 px wide window gives min(952,
        // 900) = 900, a 200 px wide one min(152, 180) = 152.
        const QSize size = area.size().boundedTo(limit);
        resize(size);
        const QPoint centre = window->mapToGlobal(window->rect().center());
        // A popup is a top-level window, so it is placed in global coordinates.
        move(centre - QPoint(size.width() / 2, size.height() / 2));
    }
}

void ImagePreviewDialog::setVisible(bool visible)
{
    // Decided before the dialog is shown, so that the first paint already knows whether to fill
    // the background.
    if (visible)
        m_plain = !DialogCard::desktopShowsThrough();
    QDialog::setVisible(visible);
}

void ImagePreviewDialog::paintEvent(QPaintEvent *)
{
    if (!m_plain)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), theme::color(theme::colors::surfaceMuted));
    painter.setPen(theme::color(theme::colors::border));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ImagePreviewDialog::setImage(const QImage &image)
{
    m_image = image;
    if (m_item) {
        // removeItem hands the item back to the caller, which then has to delete it.
        m_view->scene()->removeItem(m_item);
        delete m_item;
        m_item = nullptr;
    }
    if (!m_image.isNull())
        m_item = m_view->scene()->addPixmap(QPixmap::fromImage(m_image));
    if (isVisible())
        fit();
}

void ImagePreviewDialog::copy()
{
    // The callback runs before accept, because closing also schedules the dialog's deletion.
    if (m_onCopy)
        m_onCopy();
    accept();
}

void ImagePreviewDialog::zoomBy(double factor)
{
    if (!m_item)
        return;
    // The range holds because m_fit is the smaller of two ratios and m_max twice the larger. With
    // limits 0.5 and 2.0, a step of 1.15 from 1.9 would give 2.185 and stops at 2.0.
    const double target = std::clamp(m_scale * factor, m_fit, m_max);
    if (qFuzzyCompare(target, m_scale))
        return;
    // scale multiplies the current transform, so it gets the ratio of new to old scale.
    m_view->scale(target / m_scale, target / m_scale);
    m_scale = target;
}

void ImagePreviewDialog::fit()
{
    // Comes first because the viewport size read below follows from it.
    m_view->setGeometry(rect());
    if (!m_item)
        return;
    const QSizeF image = m_item->boundingRect().size();
    const QSizeF view = m_view->viewport()->size();
    if (image.isEmpty() || view.isEmpty())
        return;
    const double sx = view.width() / image.width();
    const double sy = view.height() / image.height();
    // A 1800 x 720 image in a 900 x 720 view has ratios 0.5 and 1.0: it is fitted at 0.5 and can
    // grow to 2.0.
    m_fit = std::min(sx, sy);
    m_max = kMaxCoverFactor * std::max(sx, sy);
    // Without the reset the fitted scale would be multiplied onto the previous zoom.
    m_view->resetTransform();
    m_view->scale(m_fit, m_fit);
    m_scale = m_fit;
    m_view->centerOn(m_item);
}

void ImagePreviewDialog::placeButtons()
{
    m_close->move(width() - kButtonSize - 8, 8);
    m_copy->move(width() - kButtonSize - 8, height() - kButtonSize - 8);
    m_close->raise();
    m_copy->raise();
}

void ImagePreviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fit();
    placeButtons();
}

void ImagePreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fit();
    placeButtons();
}

bool ImagePreviewDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        zoomBy(wheel->angleDelta().y() > 0 ? 1.15 : 1 / 1.15);
        // Consuming the event keeps the view from scrolling as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
