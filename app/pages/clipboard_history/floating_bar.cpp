/*
 * Builds a row of round icon buttons, doing all its work in the constructor. For each action it
 * paints a picture, wires the click to the shared callback with that action's key and records the
 * key, so the key list follows the button order. The bar ends up sized to its buttons and hidden.
 */
#include "pages/clipboard_history/floating_bar.h"

#include "i18n/translation_lookup.h"
#include "theme/material_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace clipboard_history {

FloatingBar::FloatingBar(const QList<Action> &actions, std::function<void(const QString &)> onClick,
                         QWidget *parent)
    : RoundedBox(Qt::transparent, 20, parent)
{
    setObjectName(QStringLiteral("floatingButtons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const qreal ratio = devicePixelRatioF();
    for (const Action &action : actions) {
        auto *button = new QToolButton(this);
        button->setObjectName(action.key);
        button->setToolTip(localizedText(action.key));
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoRaise(true);
        button->setFixedSize(kButtonSize, kButtonSize);
        // A white 12 px icon on a disc of the button's colour.
        QPixmap disc(kButtonSize * ratio, kButtonSize * ratio);
        // At ratio 2 the pixmap is 44 device pixels wide, yet the drawing below still counts in 22
        // logical units.
        disc.setDevicePixelRatio(ratio);
        disc.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is made into an icon.
            QPainter painter(&disc);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            QColor shadow = action.color;
            shadow.setAlphaF(0.3);
            painter.setBrush(shadow);
            painter.drawEllipse(QRectF(0, 1, kButtonSize, kButtonSize - 1));
            painter.setBrush(action.color);
            painter.drawEllipse(QRectF(1, 0, kButtonSize - 2, kButtonSize - 2));
            // The coloured disc is centred on (11, 10), so a 12 px icon starts at (5, 4).
            painter.drawPixmap(5, 4, MaterialIcon::pixmap(action.icon, Qt::white, 12, ratio));
        }
        button->setIcon(QIcon(disc));
        button->setIconSize(QSize(kButtonSize, kButtonSize));
        // A copy for the lambda, which outlives the caller's list.
        const QString key = action.key;
        connect(button, &QToolButton::clicked, this, [onClick, key] { onClick(key); });
        row->addWidget(button);
        m_keys.append(action.key);
    }
    adjustSize();
    hide();
}

} // namespace clipboard_history
