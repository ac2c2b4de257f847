/*
 * Builds the labels and the filled box that previews are made of. Both label functions run a new
 * QLabel through one helper that applies text, font and colour. The mouse release links the parts:
 * a selectable label ignores a release that was a plain click, Qt then offers it to the parent,
 * and a box with a tap handler takes it there.
 */
#include "pages/clipboard_history/clipboard_card_parts.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace clipboard_history {

namespace {

// Returns the label it was given, so that a new label can be created and dressed in one
// expression.
QLabel *dressed(QLabel *label, const QString &text, int size, const QColor &color, bool bold)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(pixelFont(size, bold));
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

class SelectableText final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressAt = event->position().toPoint();
        QLabel::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The base class handles the release first, so the ignore() below is not overwritten by
        // it.
        QLabel::mouseReleaseEvent(event);
        if ((event->position().toPoint() - m_pressAt).manhattanLength() < 4 && !hasSelectedText())
            event->ignore();
    }

private:
    QPoint m_pressAt;
};

} // namespace

QFont pixelFont(int size, bool bold)
{
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

QLabel *plainLabel(const QString &text, int size, const QColor &color, QWidget *parent, bool bold)
{
    return dressed(new QLabel(parent), text, size, color, bold);
}

QLabel *selectableText(const QString &text, int size, const QColor &color, QWidget *parent,
                       bool bold)
{
    QLabel *label = dressed(new SelectableText(parent), text, size, color, bold);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

RoundedBox::RoundedBox(QColor fill, int radius, QWidget *parent)
    : QWidget(parent)
    , m_fill(std::move(fill))
    , m_radius(radius)
{}

void RoundedBox::setFill(QColor fill, int radius)
{
    m_fill = std::move(fill);
    m_radius = radius;
    update();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    // A fully transparent fill is a valid state in which the box draws nothing and its children
    // stay visible.
    if (m_fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

void RoundedBox::enterEvent(QEnterEvent *event)
{
    // The handler is looked up at each event, so its owner can clear it at run time by assigning
    // nullptr.
    if (onHover)
        onHover(true);
    QWidget::enterEvent(event);
}

void RoundedBox::leaveEvent(QEvent *event)
{
    if (onHover)
        onHover(false);
    QWidget::leaveEvent(event);
}

void RoundedBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even if the mouse has left it, so the
    // position is checked: letting go outside cancels the tap.
    if (onTap && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint())) {
        onTap();
        // An accepted release stops here and does not reach the parent, which might act on the
        // same click again.
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RoundedBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (onResize)
        onResize();
}

} // namespace clipboard_history
