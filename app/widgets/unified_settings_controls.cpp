/*
 * Lays out and paints the parts of a settings page, with texts coming from one helper that
 * attaches a font and a theme variant. User input only goes outward: the switch and the button
 * call the function they were given, and the owner answers through setters that repaint or refresh
 * the state. Loading works alike in both: a flag hides the normal look, shows a progress ring and
 * blocks input. The ring drives its timer from its own show and hide events, so changing its
 * visibility is enough to start or stop it. The dialog measures its action buttons whenever it is
 * shown and arranges them in a row or a column.
 */
#include "widgets/unified_settings_controls.h"

#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/dialog_card.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A spacing of 0 leaves the font's own spacing alone. Other values are pixels added between
// letters and may be negative, which draws them closer together, as in the page title's -0.5.
QFont settingsFont(int pixelSize, QFont::Weight weight, qreal letterSpacing = 0)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QLabel *makeLabel(const QString &text, const char *variant, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // Titles and subtitles are shown literally, even when they contain something that reads as
    // markup.
    label->setTextFormat(Qt::PlainText);
    AppTheme::setVariant(label, "settings", QString::fromLatin1(variant));
    return label;
}

} // namespace

UnifiedProgressRing::UnifiedProgressRing(int size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(size, size);
    // The ring lies over other controls, so a click on it has to reach the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A step of 12 degrees every 16 ms makes a full turn in 30 ticks, about half a second. The
        // remainder keeps the angle between 0 and 348.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void UnifiedProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the width but at least 2, so a ring of 20 gets 2 and one of 50 gets
    // 5.
    const qreal stroke = qMax(2.0, width() / 10.0);
    QPen pen(m_color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // A pen is centred on its path, so the path moves in by half a stroke to keep the outer edge
    // inside the widget. A ring of 20 is drawn along an 18 by 18 rectangle.
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // drawArc() counts in sixteenths of a degree, with positive angles running counter-clockwise.
    // Negating the growing angle makes the ring turn clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

void UnifiedProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Tied to visibility together with hideEvent(), so a hidden ring causes no timer wake-ups or
    // repaints.
    m_timer.start();
}

void UnifiedProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

UnifiedSettingsContainer::UnifiedSettingsContainer(QWidget *child, QWidget *parent)
    : QScrollArea(parent)
    , m_column(nullptr)
{
    // The body follows the width of the view, which lets wrapped texts reflow; this matters
    // because the horizontal scroll bar is switched off below.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    AppTheme::setVariant(body, "surface", u"page"_s);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(kInset, kInset, kInset, kInset);
    m_column->setSpacing(0);
    if (child)
        m_column->addWidget(child);
    // Sections stay at the top when the page is taller than they are.
    m_column->addStretch();
    setWidget(body);
    // The viewport is a separate widget behind the body, so it needs the same surface to match it.
    AppTheme::setVariant(viewport(), "surface", u"page"_s);
}

UnifiedSettingsCard::UnifiedSettingsCard(QWidget *child, std::optional<QMargins> padding,
                                         QWidget *parent)
    : QWidget(parent)
    , m_panel(new QFrame(this))
    , m_column(new QVBoxLayout(m_panel))
{
    auto *outer = new QVBoxLayout(this);
    // The space below belongs to the outer layout, outside the panel, so the panel's background
    // does not reach into it.
    outer->setContentsMargins(0, 0, 0, kSpaceBelow);
    outer->setSpacing(0);
    outer->addWidget(m_panel);
    AppTheme::setVariant(m_panel, "surface", u"muted"_s);
    // Only a missing padding falls back to the default; margins of zero given by the caller are
    // used as they are.
    const QMargins margins = padding.value_or(
            QMargins(kDefaultPadding, kDefaultPadding, kDefaultPadding, kDefaultPadding));
    m_column->setContentsMargins(margins);
    m_column->setSpacing(0);
    if (child)
        m_column->addWidget(child);
}

QMargins UnifiedSettingsCard::padding() const
{
    return m_column->contentsMargins();
}

UnifiedPageTitle::UnifiedPageTitle(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(makeLabel(title, "pageTitle", settingsFont(18, QFont::Bold, -0.5), this))
    , m_subtitle(makeLabel(subtitle, "subtitle", settingsFont(14, QFont::Normal), this))
{
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, theme::spacing::l);
    layout->setSpacing(theme::spacing::s);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
}

void UnifiedPageTitle::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

UnifiedSectionTitle::UnifiedSectionTitle(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_label(makeLabel(title, "section", settingsFont(13, QFont::Bold, 0.5), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, theme::spacing::m, 0, theme::spacing::l);
    layout->addWidget(m_label);
}

void UnifiedSectionTitle::setTitle(const QString &title)
{
    m_label->setText(title);
}

UnifiedSwitch::UnifiedSwitch(bool value, std::function<void(bool)> onChanged, bool loading,
                             QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_loading(loading)
    , m_onChanged(std::move(onChanged))
    , m_spinner(new UnifiedProgressRing(kSpinnerSize, theme::colors::settingsAccent.light, this))
{
    // The size is fixed before setLoading() runs below, because centring the ring depends on it.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Applies the initial state in one place: the ring's visibility, its position and the cursor.
    // It uses m_spinner, which the initialiser list has already created.
    setLoading(loading);
}

QSize UnifiedSwitch::sizeHint() const
{
    return kTrackSize;
}

void UnifiedSwitch::setValue(bool value)
{
    // Setting a value emits nothing and calls nothing, so an owner may answer flipped() with
    // setValue() without starting a loop.
    if (m_value == value)
        return;
    m_value = value;
    update();
}

void UnifiedSwitch::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
    setCursor(loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    placeSpinner();
    update();
}

void UnifiedSwitch::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
}

// Both ways of input end here. The new value is worked out before anyone is told, so if a listener
// of flipped() calls setValue() at once, the callback that follows still receives the value the
// user asked for.
void UnifiedSwitch::flip()
{
    if (m_loading || !isEnabled())
        return;
    const bool requested = !m_value;
    Q_EMIT flipped(requested);
    if (m_onChanged)
        m_onChanged(requested);
}

void UnifiedSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the switch does nothing, so the user can back out of a click by dragging
    // away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        flip();
    event->accept();
}

void UnifiedSwitch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        // The key counts as handled even when flip() refuses it, for instance while loading.
        // Otherwise Return could travel on to a parent, such as a dialog with a default button.
        flip();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UnifiedSwitch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSpinner();
}

void UnifiedSwitch::placeSpinner()
{
    // Centres the ring: in the 44 by 24 track a ring of 20 lands at (12, 2).
    m_spinner->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
}

void UnifiedSwitch::paintEvent(QPaintEvent *)
{
    if (m_loading)
        return; // only the ring shows
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 44 by 24 this gives a track of 42 by 22 with a corner radius of 11, which makes both ends
    // half circles.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal round = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_value ? theme::colors::settingsAccent.light
                             : theme::color(theme::colors::disabledFill));
    painter.drawRoundedRect(track, round, round);
    // The knob is 3 from the track's edges: with a track 22 high it is 16 across and starts at x =
    // 4 when off and x = 24 when on.
    const qreal knob = track.height() - 6;
    const qreal x = m_value ? track.right() - 3 - knob : track.left() + 3;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (AppTheme::showsFocusRing(*this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme::colors::settingsAccent.light, 1, Qt::DotLine));
        painter.drawRoundedRect(track, round, round);
    }
}

UnifiedSettingsItem::UnifiedSettingsItem(const QString &icon, const QString &title,
                                         const QString &subtitle, QWidget *trailing,
                                         QWidget *parent)
    : QWidget(parent)
    , m_title(makeLabel(title, "itemTitle", settingsFont(15, QFont::Medium), this))
    , m_subtitle(makeLabel(subtitle, "itemSubtitle", settingsFont(13, QFont::Normal), this))
    , m_trailing(trailing)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, theme::spacing::m, 0, theme::spacing::m);
    row->setSpacing(0);

    auto *iconBox = new QLabel(this);
    iconBox->setFixedSize(kIconBox, kIconBox);
    iconBox->setAlignment(Qt::AlignCenter);
    AppTheme::setVariant(iconBox, "settings", u"iconBox"_s);
    iconBox->setPixmap(MaterialIcon::pixmap(icon, theme::colors::settingsAccent.light, kIconSize,
                                            devicePixelRatioF()));
    row->addWidget(iconBox, 0, Qt::AlignVCenter);
    row->addSpacing(theme::spacing::l);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::spacing::xs);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // The stretch factor hands the texts all the width that the icon and the trailing control
    // leave over.
    row->addLayout(texts, 1);

    // The gap is added only along with a control, so a row without one gives that space to its
    // texts.
    if (m_trailing) {
        m_trailing->setParent(this);
        row->addSpacing(theme::spacing::l);
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
}

void UnifiedSettingsItem::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

UnifiedButton::UnifiedButton(const QString &label, std::function<void()> onPressed, bool loading,
                             const QString &icon, QWidget *parent)
    : QPushButton(parent)
    , m_label(label)
    , m_onPressed(std::move(onPressed))
    , m_loading(loading)
    , m_icon(new QLabel(this))
    , m_text(makeLabel(label, "buttonText", settingsFont(15, QFont::Bold), this))
    , m_content(new QWidget(this))
    , m_spinner(new UnifiedProgressRing(kSpinnerSize, Qt::white, this))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    AppTheme::setVariant(this, "buttonType", u"unified"_s);

    // Icon and label are drawn by child labels, so that their gap is exactly 8.
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::spacing::s);
    m_icon->setFixedSize(kIconSize, kIconSize);
    // A hidden label takes no room in the layout and no spacing either, so a button without an
    // icon centres its text alone.
    m_icon->setVisible(!icon.isEmpty());
    if (!icon.isEmpty())
        m_icon->setPixmap(MaterialIcon::pixmap(icon, Qt::white, kIconSize, devicePixelRatioF()));
    row->addWidget(m_icon);
    row->addWidget(m_text);
    // The content covers part of the button, and without this a press on the icon or text might
    // not count as a press on the button.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(theme::spacing::xl, 0, theme::spacing::xl, 0);
    // Stretches on both sides centre whichever of the content and the ring is visible.
    layout->addStretch();
    layout->addWidget(m_content);
    layout->addWidget(m_spinner);
    layout->addStretch();

    // The function is looked up at the moment of the click, so setOnPressed() takes effect without
    // connecting again.
    connect(this, &QPushButton::clicked, this, [this] {
        if (!m_loading && m_onPressed)
            m_onPressed();
    });
    updateState();
}

// The button's own text stays empty, so the base class could not know how wide the labels are. The
// content is measured even while the ring hides it, so the width does not jump when loading starts
// or ends.
QSize UnifiedButton::sizeHint() const
{
    const int inner = m_content->sizeHint().width();
    return {qMax(inner, int(kSpinnerSize)) + 2 * theme::spacing::xl, kHeight};
}

void UnifiedButton::setLabel(const QString &label)
{
    m_label = label;
    m_text->setText(label);
    // The hint depends on the label, so the surrounding layout has to be told to ask again.
    updateGeometry();
}

void UnifiedButton::setLoading(bool loading)
{
    m_loading = loading;
    updateState();
}

void UnifiedButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    updateState();
}

// Derives the enabled state and what is visible from m_loading and m_onPressed. It has to run
// after any change to either; an empty function counts as false and leaves the button disabled.
void UnifiedButton::updateState()
{
    setEnabled(!m_loading && m_onPressed);
    AppTheme::setVariant(this, "loading", m_loading);
    m_content->setVisible(!m_loading);
    m_spinner->setVisible(m_loading);
}

UnifiedDialog::UnifiedDialog(QWidget *title, QWidget *content, QList<QAbstractButton *> actions,
                             QWidget *parent)
    : QDialog(parent)
    , m_card(new DialogCard(*this, theme::spacing::xl, {AppColors::shadow(), 24, {0, 4}}))
    , m_content(content)
    , m_actions(new QBoxLayout(QBoxLayout::LeftToRight))
    , m_actionButtons(std::move(actions))
{
    setModal(true);
    AppTheme::setVariant(m_card, "settings", u"dialog"_s);
    m_card->setMaximumWidth(kMaximumWidth);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kPadding);
    if (title)
        column->addWidget(title);
    if (content)
        column->addWidget(content);
    // The card owns the buttons from here on. arrangeActions() only rebuilds the layout around
    // them.
    for (QAbstractButton *button : std::as_const(m_actionButtons))
        button->setParent(m_card);
    column->addLayout(m_actions);
    arrangeActions();
}

bool UnifiedDialog::actionsStacked() const
{
    return m_actions->direction() == QBoxLayout::TopToBottom;
}

// show(), open() and exec() all pass through here, so the card is fitted before the window
// appears, whichever of them is used.
void UnifiedDialog::setVisible(bool visible)
{
    if (visible)
        m_card->fitDesktop();
    QDialog::setVisible(visible);
}

void UnifiedDialog::showEvent(QShowEvent *event)
{
    // Labels or styles may have changed the buttons' size hints since the constructor measured
    // them, so the choice is made again before each showing.
    arrangeActions();
    QDialog::showEvent(event);
}

void UnifiedDialog::arrangeActions()
{
    // Side by side needs the buttons' widths and the gaps between them within the widest card.
    int needed = 0;
    for (QAbstractButton *button : std::as_const(m_actionButtons))
        needed += button->sizeHint().width();
    // With no buttons the gap count would be -1, hence the lower bound of 0.
    needed += theme::spacing::s * int(qMax<qsizetype>(0, m_actionButtons.size() - 1));
    // The limit is 480 - 32 = 448, and an exact fit stays in a row. With gaps of 8, three buttons
    // of 140 need 436 and stay side by side, while three of 150 need 466 and are stacked.
    const bool stack = needed > kMaximumWidth - 2 * kPadding;

    // Empties the layout of the last arrangement, including its stretch. Without this every call
    // would add the buttons and the stretch again.
    while (QLayoutItem *item = m_actions->takeAt(0))
        delete item; // widget items only wrap the buttons; the buttons stay
    m_actions->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_actions->setSpacing(stack ? kActionSpacing : theme::spacing::s);
    // In a row the stretch pushes the buttons to the right. A column has none, and its buttons get
    // no alignment, so they can fill the card's width.
    if (!stack)
        m_actions->addStretch();
    for (QAbstractButton *button : std::as_const(m_actionButtons))
        m_actions->addWidget(button, 0, stack ? Qt::Alignment() : Qt::AlignVCenter);
}
