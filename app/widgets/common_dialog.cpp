/*
 * Builds a modal card with two buttons and turns whichever way it ends into a single answer. Both
 * buttons lead through accept() or reject() to done(), which closes the window, emits answered and
 * then runs the callback if confirmed. The destructor answers false when done() never ran. Both
 * paths share m_answered, which lets only the first answer out. showWarning() wraps all this in a
 * coroutine around a dialog that deletes itself on closing.
 */
#include "widgets/common_dialog.h"

#include "core/host.h"
#include "host_api/answer_of.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/dialog_card.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCircle = 72;
constexpr int kIcon = 36;
constexpr int kShadowMargin = 24;

// Gives the colour as style sheet text with its alpha replaced by `opacity`, from 0 to 1. The
// colour comes by value, so the caller's stays as it was.
QString sheetColor(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return theme::cssColor(color);
}

} // namespace

CommonDialog::CommonDialog(DialogType type, const QString &title, const QString &content,
                           const QString &confirmText, const QString &cancelText,
                           std::function<void()> onConfirm, QWidget *parent)
    : QDialog(parent)
    , m_type(type)
    , m_onConfirm(std::move(onConfirm))
    , m_confirm(new QPushButton(confirmText))
    , m_cancel(new QPushButton(cancelText))
{
    const DialogConfig config = getDialogConfig(type);
    setModal(true);

    // The card installs the dialog's layout and adds itself to it, so the dialog sets no layout of
    // its own here.
    auto *card = m_card = new DialogCard(*this, kShadowMargin, {QColor(0, 0, 0, 40), 24, {0, 6}});
    card->setObjectName(u"commonDialogCard"_s);
    card->setMaximumWidth(kMaximumWidth);
    // The second rule is more specific than the first, so it wins once fitDesktop() sets the
    // property "plain" to true, and the rounding goes without a new style sheet.
    card->setStyleSheet(u"#commonDialogCard { background: %1; border-radius: %2px; }"
                        "#commonDialogCard[plain=\"true\"] { border: 1px solid %3;"
                        " border-radius: 0px; }"_s.arg(
                                theme::cssColor(theme::color(theme::colors::surface)),
                                QString::number(theme::radius::dialog),
                                theme::cssColor(theme::color(theme::colors::windowOutline))));

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(theme::spacing::xl, theme::spacing::xxl, theme::spacing::xl,
                               theme::spacing::xl);
    column->setSpacing(theme::spacing::l);

    auto *circle = new QLabel(card);
    circle->setFixedSize(kCircle, kCircle);
    circle->setAlignment(Qt::AlignCenter);
    // A radius of half the side, 72 / 2 = 36, makes the square label a circle.
    circle->setStyleSheet(u"background: %1; border-radius: %2px;"_s.arg(
            sheetColor(config.color, 0.1), QString::number(kCircle / 2)));
    circle->setPixmap(MaterialIcon::pixmap(config.icon, config.color, kIcon, devicePixelRatioF()));
    column->addWidget(circle, 0, Qt::AlignHCenter);

    auto *titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(u"commonDialogTitle"_s);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(u"color: %1; font-size: %2px; font-weight: 700;"_s.arg(
            theme::cssColor(theme::color(theme::colors::textPrimary)),
            QString::number(theme::fontSize::title)));
    column->addWidget(titleLabel);

    // Rich text only for the line height; the content itself is escaped.
    auto *contentLabel = new QLabel(card);
    contentLabel->setObjectName(u"commonDialogContent"_s);
    contentLabel->setTextFormat(Qt::RichText);
    // Escaping comes before the line breaks are replaced. The other way round, the break tags put
    // in here would be escaped too and show up as text.
    contentLabel->setText(u"<div style=\"line-height: 150%;\">"_s
                          + content.toHtmlEscaped().replace(u'\n', u"<br>"_s) + u"</div>"_s);
    contentLabel->setAlignment(Qt::AlignCenter);
    contentLabel->setWordWrap(true);
    contentLabel->setStyleSheet(u"color: %1; font-size: %2px;"_s.arg(
            theme::cssColor(theme::color(theme::colors::textSecondary)),
            QString::number(theme::fontSize::bodyLarge)));
    column->addWidget(contentLabel);
    column->addSpacing(theme::spacing::s);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(theme::spacing::m);
    const QString common = u"border-radius: 12px; padding: 12px 16px; font-size: 15px;"_s;
    // The buttons are made in the initialiser list, before there is a card, so they have no parent
    // until they are handed over here.
    m_cancel->setParent(card);
    m_cancel->setCursor(Qt::PointingHandCursor);
    // Without auto default, Cancel does not become the default button when it has the focus, so
    // Enter still confirms.
    m_cancel->setAutoDefault(false);
    m_cancel->setStyleSheet(
            u"QPushButton { background: transparent; color: %1; border: 1.5px solid %2; %3 }"
            "QPushButton:focus { border-color: %4; }"_s.arg(
                    theme::cssColor(theme::color(theme::colors::textSecondary)),
                    theme::cssColor(theme::color(theme::colors::border)), common,
                    theme::cssColor(theme::color(theme::colors::textHint))));
    m_confirm->setParent(card);
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setDefault(true);
    // The gradient runs from the accent at 80% opacity in the top left corner to the full accent
    // in the bottom right.
    m_confirm->setStyleSheet(
            u"QPushButton { color: white; font-weight: 700; border: none; %1"
            " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %2, stop:1 %3); }"_s.arg(
                    common, sheetColor(config.color, 0.8), sheetColor(config.color, 1.0)));
    auto *glow = new QGraphicsDropShadowEffect(m_confirm);
    glow->setColor(QColor(config.color.red(), config.color.green(), config.color.blue(), 90));
    glow->setBlurRadius(12);
    glow->setOffset(0, 3);
    m_confirm->setGraphicsEffect(glow);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_confirm, 1);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    m_confirm->setFocus();
}

// The switch has no default branch, so a compiler can warn when a new kind is left out. The return
// after it covers a value outside the enum, which gets the look of info.
CommonDialog::DialogConfig CommonDialog::getDialogConfig(DialogType type)
{
    using namespace theme::colors;
    switch (type) {
    case DialogType::warning:
        return {u"warning_amber"_s, dialogWarning.light};
    case DialogType::help:
        return {u"help_outline"_s, dialogHelp.light};
    case DialogType::info:
        return {u"info_outline"_s, dialogInfo.light};
    case DialogType::success:
        return {u"check_circle_outline"_s, dialogSuccess.light};
    case DialogType::error:
        return {u"error_outline"_s, dialogError.light};
    }
    return {u"info_outline"_s, dialogInfo.light};
}

// Showing a dialog through show(), open() or exec() passes through here, so the card fits the
// desktop before the window appears. Hiding leaves the card alone.
void CommonDialog::setVisible(bool visible)
{
    if (visible)
        m_card->fitDesktop();
    QDialog::setVisible(visible);
}

// The members are still used after QDialog::done(). That holds with WA_DeleteOnClose as well,
// since Qt then deletes the dialog later from the event loop, not within the call.
void CommonDialog::done(int result)
{
    QDialog::done(result);
    if (m_answered)
        return;
    // Set before the signal and the callback, so that a second done(), even one called from inside
    // them, does not answer again.
    m_answered = true;
    const bool confirmed = result == QDialog::Accepted;
    Q_EMIT answered(confirmed);
    // After closing, so that whatever onConfirm shows is not covered by this dialog.
    if (confirmed && m_onConfirm)
        m_onConfirm();
}

CommonDialog::~CommonDialog()
{
    // Destroyed unanswered (with its parent, say): whoever waits hears a cancel.
    if (!m_answered) {
        // The signal goes out while this is still a whole CommonDialog and its connections stand;
        // QObject's destructor cuts them later. onConfirm is not called on this path.
        m_answered = true;
        Q_EMIT answered(false);
    }
}

// Gives null only when no window is active and there is no host widget either. The host widget may
// sit deep inside a window, hence window().
QWidget *dialogParent()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    QWidget *host = host::hostWidget();
    return host ? host->window() : nullptr;
}

// The strings come by value, so the coroutine frame holds its own copies and does not depend on
// the caller's while it is suspended. `parent` is used only before the wait.
QCoro::Task<bool> CommonDialog::showWarning(QString title, QString content, QString confirmText,
                                            QString cancelText, std::function<void()> onConfirm,
                                            QWidget *parent)
{
    if (!parent)
        parent = dialogParent();
    auto *dialog = new CommonDialog(DialogType::warning, title, content, confirmText, cancelText,
                                    std::move(onConfirm), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Made before the dialog opens, so that no answer can come ahead of it.
    auto answer = answerOf(dialog, &CommonDialog::answered);
    // open() returns at once, unlike exec(), which would run a nested event loop here.
    dialog->open();
    const std::optional<bool> confirmed = co_await answer;
    // No value means no answer came, which counts as a cancel.
    co_return confirmed.value_or(false);
}
