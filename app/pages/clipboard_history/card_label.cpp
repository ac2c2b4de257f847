/*
 * Both factories share one private constructor, which sets plain text, pixel font and text colour,
 * and for a selectable label adds wrapping, text interaction and the I-beam cursor. The press
 * handler stores where the button went down, and the release handler measures the distance from
 * there to tell a click from a drag.
 */
#include "pages/clipboard_history/card_label.h"

#include <QMouseEvent>

namespace clipboard_history {

CardLabel::CardLabel(const QString &text, int size, const QColor &color, QWidget *parent, bool bold,
                     bool selectable)
    : QLabel(parent)
    , m_selectable(selectable)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(pixelFont(size, bold));
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
    if (!selectable)
        return;
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
}

CardLabel *CardLabel::plain(const QString &text, int size, const QColor &color, QWidget *parent,
                            bool bold)
{
    return new CardLabel(text, size, color, parent, bold, /*selectable=*/false);
}

CardLabel *CardLabel::selectable(const QString &text, int size, const QColor &color,
                                 QWidget *parent, bool bold)
{
    return new CardLabel(text, size, color, parent, bold, /*selectable=*/true);
}

QFont CardLabel::pixelFont(int size, bool bold)
{
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

void CardLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    QLabel::mousePressEvent(event);
}

void CardLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // QLabel goes first, so that ignore() below has the last word on the event. Moving 2 px right
    // and 1 px down gives 3 and still counts as a click; 2 and 2 give 4 and do not.
    QLabel::mouseReleaseEvent(event);
    // A click that selected nothing is the box's: it copies the entry.
    if (m_selectable && (event->position().toPoint() - m_pressAt).manhattanLength() < 4
        && !hasSelectedText())
        event->ignore();
}

} // namespace clipboard_history
