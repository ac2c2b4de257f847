/*
 * Draws one navigation row and turns a click or a key press into a call of its handler. The
 * background and focus ring are painted by the row itself, while icon and title are child labels
 * that render() recolours when the selection changes. Hover and press are tracked from the mouse
 * events, and a resize breaks the title anew.
 */
#include "pages/settings/side_navigation_item.h"

#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMarginH = 8;
constexpr int kMarginV = 1; // with the neighbour's, 2 px between two backgrounds
constexpr int kPaddingH = 6; // inside the rounded background

} // namespace

SideNavigationItem::SideNavigationItem(const QString &icon, const QString &title, bool selected,
                                       std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_iconName(icon)
    , m_selected(selected)
    , m_onTap(std::move(onTap))
    , m_icon(new QLabel(this))
    , m_title(new QLabel(title, this))
    , m_titleText(title)
{
    // The small outer margin keeps neighbouring rows' backgrounds apart.
    setFixedHeight(kHeight + 2 * kMarginV);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by a click, so clicking a row leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // The row is what takes the keyboard and the click: a screen reader names it by its title.
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    m_icon->setFixedSize(kIconSize, kIconSize);
    m_title->setObjectName(u"navigationTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    // Long titles (English) take a second line rather than widening the 220 px navigation; the
    // breaks are set by breakTitle(), never by the label.
    m_title->setWordWrap(false);
    m_title->setMinimumWidth(0);
    // The label's own width hint is ignored, so the layout alone decides the width that
    // breakTitle() measures against.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    // Margin and padding put the icon 8 + 6 = 14 px from the edge; in a row 220 px wide, 192 px
    // remain for icon, gap and title.
    row->setContentsMargins(kMarginH + kPaddingH, kMarginV, kMarginH + kPaddingH, kMarginV);
    row->setSpacing(theme::spacing::s);
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    render();
}

QString SideNavigationItem::title() const
{
    // Returns the title as given, since the label's text may contain added line breaks.
    return m_titleText;
}

void SideNavigationItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    breakTitle();
}

void SideNavigationItem::breakTitle()
{
    QFont bold = m_title->font();
    bold.setWeight(QFont::Bold);
    // Before the first layout there may be no width to break at; the text then stays as it is
    // until a resize.
    const int width = m_title->contentsRect().width();
    if (width <= 0)
        return;
    QTextLayout layout(m_titleText, bold);
    QTextOption option;
    // Breaks between words where possible and inside a word when it is wider than the line by
    // itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Trimming drops the space at which a line was broken, which would otherwise shift the
        // text.
        lines << m_titleText.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const QString shown = lines.join(u'\n');
    if (shown != m_title->text())
        m_title->setText(shown);
}

void SideNavigationItem::setSelected(bool selected)
{
    // The layout calls this on all its rows after a tap, so the check limits the redrawing to rows
    // that really change.
    if (m_selected == selected)
        return;
    m_selected = selected;
    render();
}

void SideNavigationItem::render()
{
    const QColor accent = theme::colors::settingsAccent.light;
    const QColor iconColor = m_selected ? accent : theme::color(theme::colors::textSecondary);
    // The colour is part of the pixmap, so a change of selection needs a new one.
    m_icon->setPixmap(MaterialIcon::pixmap(m_iconName, iconColor, kIconSize, devicePixelRatioF()));
    QFont font = m_title->font();
    font.setPixelSize(theme::fontSize::body);
    font.setWeight(m_selected ? QFont::Bold : QFont::Normal);
    m_title->setFont(font);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText,
                     m_selected ? accent : theme::color(theme::colors::textPrimary));
    m_title->setPalette(palette);
    update();
}

void SideNavigationItem::paintEvent(QPaintEvent *)
{
    QColor fill;
    // Selection wins over hover, so a selected row looks the same under the pointer.
    if (m_selected)
        fill = theme::color(theme::colors::infoTint);
    else if (m_hovered)
        fill = theme::color(theme::colors::surfaceMuted);
    const bool ring = AppTheme::showsFocusRing(*this);
    if (!fill.isValid() && !ring)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outer margin stays unpainted: a row of 220 x 46 gets a box of 204 x 44.
    const QRectF box = QRectF(rect()).adjusted(kMarginH, kMarginV, -kMarginH, -kMarginV);
    painter.setPen(ring ? QPen(theme::colors::settingsAccent.light, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box, theme::radius::medium, theme::radius::medium);
}

void SideNavigationItem::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void SideNavigationItem::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_pressed = false;
    update();
}

void SideNavigationItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void SideNavigationItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs the left button pressed and released on this row, so dragging off before the
    // release cancels it. The test covers the whole row, including its unpainted margin.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton
            && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Last: the tap may replace the page and rebuild the navigation this row belongs to.
    if (tapped && m_onTap)
        m_onTap();
}

void SideNavigationItem::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        // Accepted before the handler runs, so the event is not touched after it.
        event->accept();
        if (m_onTap)
            m_onTap();
        return;
    }
    // Other keys go to the base class, which lets them pass on to the parent.
    QWidget::keyPressEvent(event);
}
