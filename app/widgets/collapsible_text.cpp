/*
 * Keeps its look in three flags (thinking, expanded, hovered) and derives everything visible from
 * them. Events on the header arrive through an event filter, change a flag and lead to render(),
 * which sets the texts, colours and style sheets anew and ends in showBody(). New text takes the
 * shorter way straight to showBody(), since nothing in the header depends on it. The angle of the
 * arrow is the exception: the fold animation drives it, not render().
 */
#include "widgets/collapsible_text.h"

#include "i18n/translation_lookup.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/fold_animation.h"
#include "widgets/loading_dots_widget.h"
#include "widgets/rotating_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The members are initialised in the order the header declares them. m_header has to stay ahead of
// the widgets that take it as parent, and m_body ahead of m_bodyText, which is built on it.
CollapsibleText::CollapsibleText(const QString &text, bool isThinking, QWidget *parent)
    : QFrame(parent)
    , m_text(text)
    , m_thinking(isThinking)
    , m_header(new QFrame(this))
    , m_brain(new QLabel(m_header))
    , m_label(new QLabel(m_header))
    , m_dots(new LoadingDotsWidget(m_header))
    , m_hint(new QLabel(m_header))
    , m_arrow(new RotatingIcon(u"expand_more"_s, theme::color(theme::colors::textSecondary), 16,
                               m_header))
    , m_body(new QLabel(this))
    , m_bodyText(m_body, u"collapsibleBodyView"_s)
    , m_turn(new FoldAnimation(false, this))
{
    setObjectName(u"collapsibleText"_s);
    m_header->setObjectName(u"collapsibleHeader"_s);
    m_header->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal, so hover and clicks are read in eventFilter().
    m_header->installEventFilter(this);
    m_arrow->setObjectName(u"collapsibleArrow"_s);
    // Maps the animation value to degrees: 0.5 gives 90, 1 gives 180.
    connect(m_turn, &QVariantAnimation::valueChanged, m_arrow,
            [this](const QVariant &value) { m_arrow->setAngle(180.0 * value.toDouble()); });
    m_label->setObjectName(u"collapsibleLabel"_s);
    m_hint->setObjectName(u"collapsibleHint"_s);
    m_body->setObjectName(u"collapsibleBody"_s);
    // Plain text, so that anything in it that looks like markup is shown as written.
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_brain->setPixmap(MaterialIcon::pixmap(u"psychology"_s, theme::color(theme::colors::primary),
                                            14, devicePixelRatioF()));
    m_brain->setFixedSize(20, 20);
    m_brain->setAlignment(Qt::AlignCenter);
    m_brain->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(
            theme::cssColor(theme::color(theme::colors::infoTint))));

    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(8, 4, 8, 4);
    header->setSpacing(6);
    header->addWidget(m_brain);
    header->addWidget(m_label);
    header->addWidget(m_dots);
    header->addWidget(m_hint);
    header->addStretch();
    header->addWidget(m_arrow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
    // The first render() sets the labels and colours, so it comes after all widgets exist.
    render();
}

void CollapsibleText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Only the body is touched, so a text that keeps growing does not rebuild the style sheets on
    // each change.
    showBody();
}

void CollapsibleText::setThinking(bool isThinking)
{
    if (isThinking == m_thinking)
        return;
    m_thinking = isThinking;
    render();
}

void CollapsibleText::toggle()
{
    // Flipped first, because both the animation and render() below work from the new value.
    m_expanded = !m_expanded;
    m_turn->setOpen(m_expanded, isVisible()); // off screen there is nothing to watch turn
    render();
}

double CollapsibleText::arrowAngle() const
{
    return m_arrow->angle();
}

bool CollapsibleText::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header) {
        switch (event->type()) {
        case QEvent::Enter:
            m_hovered = true;
            render();
            break;
        case QEvent::Leave:
            m_hovered = false;
            render();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                toggle();
            // Every button's release is consumed on the header, though only the left one toggles.
            return true;
        default:
            break;
        }
    }
    // Enter and Leave also end here, so the header still gets them for its own handling.
    return QFrame::eventFilter(watched, event);
}

void CollapsibleText::render()
{
    const QColor blue = theme::color(theme::colors::primary);
    const QColor grey = theme::color(theme::colors::textSecondary);
    // The words are looked up again on each pass, which is why retranslate() needs no more than
    // render().
    m_label->setText(localizedText(m_thinking ? u"thinking"_s : u"think"_s));
    m_label->setStyleSheet(
            u"color: %1; font-size: 12px;"_s.arg(theme::cssColor(m_hovered ? blue : grey)));
    // The dots and the hint take turns: one of them is shown, never both.
    m_dots->setVisible(m_thinking);
    m_hint->setVisible(!m_thinking);
    m_hint->setText(localizedText(m_expanded ? u"collapse"_s : u"expand"_s));
    m_hint->setStyleSheet(u"color: %1; font-size: 11px;"_s.arg(theme::cssColor(grey)));
    m_arrow->setColor(m_hovered ? blue : grey);
    // The object name in the selector keeps the border off the labels inside: QLabel derives from
    // QFrame, so a bare QFrame rule would frame them too.
    m_header->setStyleSheet(
            u"QFrame#collapsibleHeader { border: %1 solid %2; border-radius: 6px; background: %3; }"_s
                    .arg(m_hovered ? u"1.5px"_s : u"1px"_s,
                         theme::cssColor(m_hovered ? theme::color(theme::colors::infoBorder)
                                                   : theme::color(theme::colors::border)),
                         theme::cssColor(m_hovered ? theme::color(theme::colors::infoTint)
                                                   : theme::color(theme::colors::surfaceMuted))));
    m_body->setStyleSheet(
            u"border: 1px solid %1; border-radius: 6px; padding: 8px; font-size: 12px;"_s.arg(
                    theme::cssColor(theme::color(theme::colors::border))));
    showBody();
}

void CollapsibleText::showBody()
{
    // Folded, the text is kept here only: a megabyte of thinking is laid out when it is read.
    m_bodyText.show(m_expanded ? m_text : QString());
}
