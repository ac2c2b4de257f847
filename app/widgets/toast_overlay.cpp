/*
 * Shows short-lived messages on top of a window. Callers fetch the overlay with of(), which makes
 * one per window on demand; each show call then builds a child widget, marks it with a dynamic
 * property, sizes it, puts it in the bottom or top column and starts the timer that deletes it.
 * The property is how resizing and clearing tell messages from other children, while the two
 * layouts give the order in which texts are read back. An event filter on the parent keeps the
 * overlay as large as the window, and each resize fits the messages again.
 */
#include "widgets/toast_overlay.h"

#include "core/clock.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWindowMargin = 24;
constexpr auto kMessageProperty = "toastMessage";
constexpr auto kNotificationProperty = "toastNotification";

QLabel *messageLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Without this the label would guess the format and render a text that looks like HTML as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setStyleSheet(u"QLabel { color: white; background: transparent; }"_s);
    return label;
}

// The width the text takes on one line per paragraph, as long as it may be.
int naturalWidth(const QLabel &label)
{
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString &line : label.text().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = label.contentsMargins();
    // Two pixels beyond the measured text keep a line that just fits from wrapping: 100 of text
    // with side margins of 16 gives 134.
    return widest + margins.left() + margins.right() + 2;
}

} // namespace

ToastOverlay::ToastOverlay(QWidget *parent)
    : QWidget(parent)
    , m_top(new QVBoxLayout)
    , m_stack(new QVBoxLayout)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_top);
    // The stretch takes the spare height, which pushes one column to the top edge and the other to
    // the bottom.
    layout->addStretch();
    layout->addLayout(m_stack);
    layout->setContentsMargins(kWindowMargin, 16, kWindowMargin, 48);
    m_top->setSpacing(8);
    m_stack->setSpacing(8);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

ToastOverlay *ToastOverlay::of(QWidget *window)
{
    if (!window)
        return nullptr;
    // Direct children only: a dialog owned by this window may have an overlay of its own deeper in
    // the tree.
    if (auto *own = window->findChild<ToastOverlay *>(QString(), Qt::FindDirectChildrenOnly))
        return own;
    auto *overlay = new ToastOverlay(window);
    overlay->show();
    return overlay;
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The parent already has its new size when this event arrives, so rect() is current. The event
    // is still passed on.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitMessages();
}

void ToastOverlay::showToast(const QString &text, std::chrono::milliseconds duration)
{
    QLabel *toast = messageLabel(text, this);
    toast->setProperty(kMessageProperty, true);
    toast->setAlignment(Qt::AlignCenter);
    // Margins rather than style-sheet padding: the label counts them when it wraps.
    toast->setContentsMargins(16, 8, 16, 8);
    toast->setStyleSheet(
            u"QLabel { background: rgba(30, 30, 30, 220); color: white; border-radius: 8px; }"_s);
    // Measured last, because the margins and the style sheet both affect the size.
    fitMessage(toast);
    m_stack->addWidget(toast, 0, Qt::AlignHCenter);
    toast->show();
    raise();
    // The toast is the timer's context, so a toast deleted earlier by clearToasts() is not touched
    // again.
    QTimer::singleShot(intervals::scaled(duration), toast, &QObject::deleteLater);
}

void ToastOverlay::showNotification(const QString &title, const QString &message,
                                    std::chrono::milliseconds duration)
{
    auto *card = new QFrame(this);
    card->setObjectName(u"toastNotification"_s);
    card->setProperty(kMessageProperty, true);
    // Kept on the card so that notifications() need not look into its labels.
    card->setProperty(kNotificationProperty, QString(title + u'\n' + message));
    card->setStyleSheet(u"#toastNotification { background: rgba(30, 30, 30, 235);"
                        " border-radius: 10px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(4);
    QLabel *heading = messageLabel(title, card);
    heading->setObjectName(u"notificationTitle"_s);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    QLabel *body = messageLabel(message, card);
    body->setObjectName(u"notificationMessage"_s);
    column->addWidget(body);
    fitMessage(card);
    m_top->addWidget(card, 0, Qt::AlignHCenter);
    card->show();
    raise();
    QTimer::singleShot(intervals::scaled(duration), card, &QObject::deleteLater);
}

void ToastOverlay::fitMessages()
{
    for (QWidget *message : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (message->property(kMessageProperty).toBool())
            fitMessage(message);
    }
}

void ToastOverlay::fitMessage(QWidget *message) const
{
    // A window 400 wide leaves 352, one 1000 wide is capped at 480, and a very narrow one still
    // gives 120.
    const int room = std::max(120, std::min(kMaxMessageWidth, width() - 2 * kWindowMargin));
    message->ensurePolished();
    // A label measures its height at no less than its minimum width: free the last fit first.
    message->setMinimumSize(0, 0);
    message->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (auto *label = qobject_cast<QLabel *>(message)) {
        const int width = std::min(naturalWidth(*label), room);
        label->setFixedSize(width, label->heightForWidth(width));
        return;
    }
    // A card is as wide as its wider label plus the layout's margins, up to the room; its layout
    // then works out the height with both labels wrapped.
    int widest = 0;
    for (QLabel *label : message->findChildren<QLabel *>()) {
        label->ensurePolished();
        widest = std::max(widest, naturalWidth(*label));
    }
    const QMargins margins = message->layout()->contentsMargins();
    const int width = std::min(widest + margins.left() + margins.right(), room);
    message->setFixedSize(width, message->layout()->totalHeightForWidth(width));
}

void ToastOverlay::clearToasts()
{
    for (QWidget *message : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Deleting a message also takes it out of its layout. The list is a copy, so deleting
        // while walking it is fine.
        if (message->property(kMessageProperty).toBool())
            delete message;
    }
}

QStringList ToastOverlay::texts() const
{
    QStringList shown;
    for (int i = 0; i < m_stack->count(); ++i) {
        if (const auto *toast = qobject_cast<QLabel *>(m_stack->itemAt(i)->widget()))
            shown.append(toast->text());
    }
    return shown;
}

QStringList ToastOverlay::notifications() const
{
    QStringList shown;
    for (int i = 0; i < m_top->count(); ++i) {
        if (const QWidget *card = m_top->itemAt(i)->widget())
            shown.append(card->property(kNotificationProperty).toString());
    }
    return shown;
}
