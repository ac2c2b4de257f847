/*
 * A screen region is captured by freezing each screen into a pixmap, covering it with a window
 * that shows the dimmed pixmap, and letting the user drag a rectangle there. Each window ends in
 * finish(), which emits an image for a selection or a null image for a cancel. The windows'
 * signals are relayed through the first one, where the capture coroutine waits for one answer. It
 * then closes all windows and puts the region on the clipboard as PNG and image data. The list of
 * overlays is shared by all captures and also serves as the mark that one is running.
 */
#include "plugins/overlay_screen_capturer.h"

#include "host_api/answer_of.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {
// Guarded pointers, because an overlay deletes itself once closed, which the window manager can
// cause at any time; its entry then reads as null.
QList<QPointer<RegionSelectionOverlay>> s_overlays;
}

RegionSelectionOverlay::RegionSelectionOverlay(QScreen *screen, QPixmap grab, QString hint)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , m_grab(std::move(grab))
    , m_hint(std::move(hint))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setGeometry(screen->geometry());
    setScreen(screen);
}

QRect RegionSelectionOverlay::selection() const
{
    // Normalises a drag in any direction: pressed at (300, 200) and released at (100, 50), it
    // gives the corner (100, 50) and the size 200 x 150. A press without movement gives an empty
    // rectangle.
    return QRect(QPoint(std::min(m_start.x(), m_end.x()), std::min(m_start.y(), m_end.y())),
                 QSize(std::abs(m_end.x() - m_start.x()), std::abs(m_end.y() - m_start.y())));
}

void RegionSelectionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_grab);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
    const QRect selected = selection();
    if (m_dragging && !selected.isEmpty()) {
        const qreal ratio = m_grab.devicePixelRatio();
        // The selection is in widget coordinates and the pixmap's source in device pixels. At a
        // ratio of 2, the selection (100, 50) 200 x 150 is taken from (200, 100) 400 x 300, so the
        // undimmed part lines up with the dimmed one around it.
        const QRectF source(selected.x() * ratio, selected.y() * ratio, selected.width() * ratio,
                            selected.height() * ratio);
        painter.drawPixmap(QRectF(selected), m_grab, source);
        painter.setPen(QPen(QColor(0x25, 0x63, 0xEB), 1));
        // A one-pixel pen draws the right and bottom edges just outside the given rectangle;
        // shrinking it by one keeps the outline within the selection.
        painter.drawRect(selected.adjusted(0, 0, -1, -1));
    }
    if (m_dragging || m_hint.isEmpty())
        return;
    // How to select and how to leave, in a dark pill at the top centre.
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QSize box(metrics.horizontalAdvance(m_hint) + 2 * 18, metrics.height() + 2 * 10);
    const QRect area(QPoint((width() - box.width()) / 2, 48), box);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(area, box.height() / 2.0, box.height() / 2.0);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, m_hint);
}

void RegionSelectionOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_start = m_end = event->position().toPoint();
    update();
}

void RegionSelectionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_end = event->position().toPoint();
    update();
}

void RegionSelectionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_end = event->position().toPoint();
    const QRect selected = selection();
    if (selected.width() < 2 || selected.height() < 2) {
        update(); // a click is not a region; let the user drag again
        return;
    }
    const qreal ratio = m_grab.devicePixelRatio();
    // QPixmap::copy takes whole device pixels, so each value is scaled and rounded on its own: at
    // a ratio of 1.5, x = 101 becomes 151.5 and then 152.
    const QRect source(qRound(selected.x() * ratio), qRound(selected.y() * ratio),
                       qRound(selected.width() * ratio), qRound(selected.height() * ratio));
    finish(m_grab.copy(source).toImage());
}

void RegionSelectionOverlay::finish(const QImage &region)
{
    // An overlay answers once. After a selection, the close() that follows runs closeEvent, whose
    // null image would otherwise be emitted as a second, canceling answer.
    if (m_done)
        return;
    m_done = true;
    Q_EMIT finished(region);
}

void RegionSelectionOverlay::closeEvent(QCloseEvent *event)
{
    finish(QImage()); // closed by the window manager: the capture is canceled
    QWidget::closeEvent(event);
}

void RegionSelectionOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        finish(QImage());
}

void RegionSelectionOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    activateWindow();
    raise();
    // Only one widget can hold the keyboard, so with several screens the overlay shown last gets
    // it. Escape still cancels the whole capture, since that overlay's signal is relayed to the
    // first.
    grabKeyboard();
}

QList<RegionSelectionOverlay *> OverlayScreenCapturer::activeOverlays()
{
    QList<RegionSelectionOverlay *> overlays;
    for (const QPointer<RegionSelectionOverlay> &overlay : s_overlays) {
        if (overlay)
            overlays.append(overlay.data());
    }
    return overlays;
}

QCoro::Task<ScreenCapturer::Outcome> OverlayScreenCapturer::captureRegion(QString hint)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!clipboard || screens.isEmpty())
        co_return Outcome{Status::Failed, u"no screen to capture"_s};
    // There is no await between this check and the assignment of s_overlays, so on the main thread
    // two captures cannot both get past it.
    if (!activeOverlays().isEmpty())
        co_return Outcome{Status::Failed, u"a capture is already running"_s};
    // Cleared before anything can fail, so after a cancel or an error the clipboard is empty
    // rather than holding an earlier image that could pass for the result.
    clipboard->clear(QClipboard::Clipboard);

    // Grab every screen before any overlay covers it.
    QList<std::pair<QScreen *, QPixmap>> grabs;
    for (QScreen *screen : screens) {
        QPixmap grab = screen->grabWindow(0);
        // No window exists yet, so leaving here needs no cleanup.
        if (grab.isNull())
            co_return Outcome{Status::Failed, u"the screen could not be grabbed"_s};
        grabs.append({screen, std::move(grab)});
    }

    // Every overlay reports through the first one; the first answer ends the capture.
    auto *first = new RegionSelectionOverlay(grabs.first().first, grabs.first().second, hint);
    s_overlays = {first};
    for (qsizetype i = 1; i < grabs.size(); ++i) {
        auto *overlay = new RegionSelectionOverlay(grabs.at(i).first, grabs.at(i).second, hint);
        QObject::connect(overlay, &RegionSelectionOverlay::finished, first,
                         &RegionSelectionOverlay::finished);
        s_overlays.append(overlay);
    }
    // The overlays delete themselves as they close.
    auto selecting = answerOf(first, &RegionSelectionOverlay::finished);
    for (const QPointer<RegionSelectionOverlay> &overlay : s_overlays)
        overlay->show();
    const std::optional<QImage> selected = co_await selecting;
    // No answer at all is treated like a cancel: both end as a null image.
    const QImage region = selected.value_or(QImage());
    for (const QPointer<RegionSelectionOverlay> &overlay : s_overlays) {
        if (overlay) {
            overlay->releaseKeyboard();
            // Overlays that gave no answer emit a null image as they close. That no longer
            // matters, as the region was copied out above.
            overlay->close();
        }
    }
    s_overlays.clear();
    if (region.isNull())
        co_return Outcome{Status::Canceled, {}};

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!region.save(&buffer, "PNG"))
        co_return Outcome{Status::Failed, u"the region could not be encoded"_s};
    auto *mime = new QMimeData;
    mime->setData(u"image/png"_s, png);
    mime->setImageData(region);
    // The clipboard takes ownership of the mime data. It offers the encoded bytes to programs that
    // ask for image/png, and the image for conversion to other formats.
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    co_return Outcome{Status::Captured, {}};
}
