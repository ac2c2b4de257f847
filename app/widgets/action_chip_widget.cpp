#include "widgets/action_chip_widget.h"

#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kChipIconSize = 14;
constexpr int kChipGap = 4;
constexpr int kChipPaddingX = 10;
constexpr int kChipPaddingY = 5;

QFont chipLabelFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

ActionChipWidget::ActionChipWidget(const QString &icon, const QString &label,
                                   std::function<void()> onTap, const QColor &color,
                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_onTap(std::move(onTap))
    , m_color(color)
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

QSize ActionChipWidget::sizeHint() const
{
    const QFontMetrics metrics(chipLabelFont(font()));
    const int width =
            2 * kChipPaddingX + kChipIconSize + kChipGap + metrics.horizontalAdvance(text());
    return {width, 2 * kChipPaddingY + std::max(kChipIconSize, metrics.height())};
}

void ActionChipWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ground fills the inside of the border only, so that the border keeps its own tint.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF inside = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath ground;
    ground.addRoundedRect(inside, inside.height() / 2, inside.height() / 2);
    // A pressed or hovered chip deepens its tint, in place of a ripple.
    const qreal groundAlpha = isDown() ? 0.2 : m_hovered ? 0.15 : 0.1;
    painter.fillPath(ground, withAlpha(m_color, groundAlpha));
    QPainterPath border;
    border.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    painter.setPen(QPen(withAlpha(m_color, AppTheme::showsFocusRing(*this) ? 0.8 : 0.3), 1));
    painter.drawPath(border);

    const int iconY = (height() - kChipIconSize) / 2;
    painter.drawPixmap(kChipPaddingX, iconY,
                       MaterialIcon::pixmap(m_icon, m_color, kChipIconSize, devicePixelRatioF()));
    painter.setFont(chipLabelFont(font()));
    painter.setPen(m_color);
    const int textX = kChipPaddingX + kChipIconSize + kChipGap;
    painter.drawText(QRect(textX, 0, width() - textX, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

void ActionChipWidget::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionChipWidget::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
