/*
 * Keeps one rendered picture and redraws from it. Setting a code only stores the inputs and marks
 * the picture stale; the next paint or placeholder query renders it, so several changes before a
 * paint cost one encoding. No picture means the placeholder is drawn.
 */
#include "pages/qr_code/qr_code_view.h"

#include "pages/qr_code/qr_renderer.h"
#include "theme/material_icon.h"

#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

QrCodeView::QrCodeView(int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setFixedSize(side, side);
}

void QrCodeView::setCode(const QString &text, const QrStyle &style, const QImage &logo,
                         double logoRatio, bool placeholderWhenEmpty)
{
    m_text = text;
    m_style = style;
    m_logo = logo;
    m_logoRatio = logoRatio;
    m_placeholderWhenEmpty = placeholderWhenEmpty;
    m_dirty = true;
    update();
}

const std::optional<QImage> &QrCodeView::image() const
{
    if (m_dirty) {
        // Cleared before rendering, so a text that cannot be encoded is remembered as no picture
        // and is not tried again until setCode.
        m_dirty = false;
        m_image.reset();
        if (!(m_placeholderWhenEmpty && m_text.isEmpty())) {
            const qreal ratio = devicePixelRatioF();
            // Rendered in device pixels and then tagged with the ratio: a side of 50 at ratio 1.5
            // gives 75 pixels.
            m_image = qrrender::renderCode(m_text, m_style, qRound(m_side * ratio), m_logo,
                                           m_logoRatio);
            if (m_image)
                m_image->setDevicePixelRatio(ratio);
        }
    }
    return m_image;
}

bool QrCodeView::showsPlaceholder() const
{
    return !image().has_value();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (const std::optional<QImage> &code = image()) {
        painter.drawImage(QRectF(0, 0, m_side, m_side), *code);
        return;
    }
    QColor cover = m_style.bg;
    cover.setAlphaF(0.99f);
    painter.fillRect(rect(), cover);
    const int iconSide = std::max(16, m_side / 3);
    const QPixmap icon = MaterialIcon::pixmap(u"qr_code"_s, QColor(0x9E9E9E), iconSide);
    painter.drawPixmap((m_side - iconSide) / 2, (m_side - iconSide) / 2, icon);
}
