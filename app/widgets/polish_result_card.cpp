/*
 * Draws one engine's polish result from a snapshot of the provider's state. select() takes the
 * snapshot, apply() stores it in m_values, and render() derives the status, the visible parts and
 * their texts from it; isStale() compares the stored snapshot with a fresh one. User actions go
 * back to the provider through retry() and chooseMode(). The fold's progress drives the arrow's
 * angle, and syncExpanded() brings the fold in line with the expanded state after each render.
 */
#include "widgets/polish_result_card.h"

#include "i18n/translation_lookup.h"
#include "providers/polish_manager_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/collapsible_text.h"
#include "widgets/fold_box.h"
#include "widgets/rotating_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QToolButton *toolButton(const QString &name, const QString &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    // The expand arrow passes no icon name, because a RotatingIcon placed on that button draws its
    // glyph.
    if (!icon.isEmpty())
        button->setIcon(MaterialIcon::icon(icon, theme::color(theme::colors::textSecondary)));
    return button;
}

// Compares field by field. A field of PolishResult that is not listed here cannot make the card
// stale, so one that render() starts to use must be added.
bool samePolish(const PolishResult &a, const PolishResult &b)
{
    return a.text == b.text && a.reasoningContent == b.reasoningContent
            && a.errorCode == b.errorCode && a.errorMsg == b.errorMsg && a.isPartial == b.isPartial;
}

} // namespace

bool PolishCardValues::operator==(const PolishCardValues &other) const
{
    // The presence check comes first: past it both results exist or neither does, so testing
    // `result` alone makes both dereferences valid.
    if (result.has_value() != other.result.has_value()
        || (result && !samePolish(*result, *other.result)))
        return false;
    // storedMode is compared raw, so an empty one and "1" count as different although
    // displayMode() gives "1" for both.
    return isLoading == other.isLoading && isDone == other.isDone && storedMode == other.storedMode;
}

// The members are built in the order the header declares them, which must be kept: m_arrow, m_menu
// and m_body are parents of later members, and m_answerText takes m_answer.
PolishResultCard::PolishResultCard(Engine engine, PolishManagerProvider &polish,
                                   PolishCardHooks hooks, QWidget *parent)
    : EngineResultCard(std::move(engine), polish, std::move(hooks), parent)
    , m_retry(toolButton(u"retryButton"_s, u"refresh"_s, this))
    , m_copy(toolButton(u"copyButton"_s, u"content_copy"_s, this))
    , m_arrow(toolButton(u"expandArrow"_s, QString(), this))
    , m_arrowIcon(new RotatingIcon(u"chevron_right"_s, theme::color(theme::colors::textSecondary),
                                   20, m_arrow))
    , m_menu(toolButton(u"modeMenu"_s, u"more_horiz"_s, this))
    , m_menuList(new QMenu(m_menu))
    , m_body(new QWidget(this))
    , m_error(new QLabel(m_body))
    , m_reasoning(new CollapsibleText(QString(), false, m_body))
    , m_answer(new QLabel(m_body))
    , m_answerText(m_answer, u"answerLongText"_s)
{
    setObjectName(u"polishCard"_s);
    connect(m_retry, &QToolButton::clicked, this, &PolishResultCard::retry);
    connect(m_copy, &QToolButton::clicked, this, &PolishResultCard::copyAnswer);
    connect(m_arrow, &QToolButton::clicked, this, &PolishResultCard::pressArrow);

    m_menuList->setObjectName(u"displayModeMenu"_s);
    for (const QString &mode : {u"1"_s, u"2"_s, u"3"_s}) {
        if (mode == u"3"_s)
            m_menuList->addSeparator();
        QAction *action = m_menuList->addAction(modeText(mode));
        action->setData(mode);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, mode] { chooseMode(mode); });
    }
    // The check marks are set at each opening, because triggering a checkable action flips its own
    // mark. An engine without a stored mode gets the mark on "1".
    connect(m_menuList, &QMenu::aboutToShow, this, [this] {
        for (QAction *action : m_menuList->actions())
            action->setChecked(action->data().toString() == m_values.displayMode());
    });
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setMenu(m_menuList);

    m_error->setObjectName(u"errorText"_s);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_answer->setObjectName(u"answerText"_s);
    m_answer->setTextFormat(Qt::PlainText);
    m_answer->setWordWrap(true);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_body->setObjectName(u"cardBody"_s);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(12, 0, 12, 12);
    body->setSpacing(8);
    body->addWidget(m_error);
    body->addWidget(m_reasoning);
    body->addWidget(m_answer);

    // The arrow turns with the fold: right-pointing, a quarter turn (down) open, half (left)
    // closed.
    m_arrowIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow->setFixedSize(28, 28);
    // The icon's size hint is 20 by 20, so it sits (28 - 20) / 2 = 4 pixels from the button's left
    // and top edges.
    m_arrowIcon->move((28 - m_arrowIcon->sizeHint().width()) / 2,
                      (28 - m_arrowIcon->sizeHint().height()) / 2);
    assemble({m_retry, m_copy, m_arrow, m_menu}, m_body);
    // Progress 0 gives 180 degrees, 0.5 gives 135 and 1 gives 90.
    const auto turnArrow = [this](double progress) {
        m_arrowIcon->setAngle(180.0 - 90.0 * progress);
    };
    // The signal reports only later changes, so the starting angle is set directly from the
    // current progress.
    turnArrow(fold().progress());
    connect(&fold(), &FoldBox::progressChanged, this, turnArrow);

    m_values = select(polish, this->engine().id);
    render();
}

// Reads the provider without changing it. An id absent from the loading and completed states
// counts as not loading and not done.
PolishCardValues PolishResultCard::select(const PolishManagerProvider &polish,
                                          const QString &engineId)
{
    PolishCardValues values;
    values.result = polish.polishResults().value(engineId);
    values.isLoading = polish.loadingStates().value(engineId, false);
    values.isDone = polish.completedStates().value(engineId, false);
    values.storedMode = polish.collapsedStates().value(engineId);
    return values;
}

// An error code outranks text, so a result with both is Body::error. Reasoning without any answer
// text is already enough for Body::answer.
PolishResultCard::Body PolishResultCard::bodyKind(const PolishCardValues &values)
{
    if (values.failed())
        return Body::error;
    if (values.answer().isEmpty() && values.reasoning().isEmpty())
        return Body::empty;
    return Body::answer;
}

bool PolishResultCard::isStale() const
{
    return !(select(polish(), engine().id) == m_values);
}

void PolishResultCard::apply(PolishCardValues values)
{
    unschedule();
    m_values = std::move(values);
    render();
}

QString PolishResultCard::modeText(const QString &mode)
{
    // Any value other than "1" and "2" gets the last text, so an unknown mode reads like "3".
    return localizedText(mode == u"1"_s           ? u"normal_mode_translate_every_time"_s
                                 : mode == u"2"_s ? u"remember_collapsed_translate_on_expand"_s
                                                  : u"completely_disable"_s);
}

// Each action's text is rebuilt from the mode kept in its data; the separator carries none and is
// skipped. The render at the end renews the fallback error text, which is localized when it is
// drawn.
void PolishResultCard::retranslate()
{
    for (QAction *action : m_menuList->actions()) {
        if (!action->isSeparator())
            action->setText(modeText(action->data().toString()));
    }
    m_reasoning->retranslate();
    render();
}

void PolishResultCard::refresh()
{
    apply(select(polish(), engine().id));
}

void PolishResultCard::render()
{
    countRender();
    const bool failed = m_values.failed();
    // Once reasoning has arrived without answer text, the card's own loading state goes off even
    // while isLoading is true; in the answer body the reasoning box is told that it is thinking
    // instead.
    setLoading(m_values.isLoading && !m_values.thinking());
    // Failure outranks completion: a result with an error code shows as failed even when isDone is
    // set.
    showStatus(failed ? Status::failed : m_values.isDone ? Status::done : Status::none);
    m_retry->setVisible(failed);

    const Body kind = bodyKind(m_values);
    m_shownBody = kind;
    m_error->setVisible(kind == Body::error);
    // Body::error implies failed(), which needs a result, so the dereference is valid. A result
    // without a message of its own gets the localized fallback.
    if (kind == Body::error)
        m_error->setText(m_values.result->errorMsg.value_or(localizedText(u"polish_error"_s)));
    // Reasoning belongs to the answer body only; a failed result shows its message and whatever
    // answer text it has.
    const QString reasoning = kind == Body::answer ? m_values.reasoning() : QString();
    m_reasoning->setVisible(!reasoning.isEmpty());
    if (!reasoning.isEmpty()) {
        m_reasoning->setText(reasoning);
        m_reasoning->setThinking(m_values.thinking());
    }
    // An answer cut off or broken off shows what came of it below the reason.
    const QString answer =
            kind == Body::answer || kind == Body::error ? m_values.answer() : QString();
    m_answerText.show(answer);
    syncExpanded();
}

void PolishResultCard::syncExpanded()
{
    // An empty body takes no room, so an open fold of nothing is no blank strip.
    m_body->layout()->setContentsMargins(12, 0, 12, m_shownBody == Body::empty ? 0 : 12);
    fold().setOpen(isExpanded());
}

double PolishResultCard::arrowAngle() const
{
    return m_arrowIcon->angle();
}

// In mode "2", opening a card that has no result also requests the polish. In the other modes, or
// when any result is present, even a failed one, the press only folds or unfolds.
void PolishResultCard::pressArrow()
{
    // Taken before the toggle, since isExpanded() describes the new state afterwards.
    const bool wasCollapsed = !isExpanded();
    toggleExpanded();
    if (wasCollapsed && !m_values.result && m_values.displayMode() == u"2"_s)
        retry();
    syncExpanded();
}

// The mode is stored first so that refresh() reads it back. Choosing "2" or "3" also collapses the
// card, which the refresh carries to the fold; "1" leaves the expansion as it is.
void PolishResultCard::chooseMode(const QString &mode)
{
    polish().updateLocalPolishEngineCollapsedState(engine(), mode);
    if (mode != u"1"_s)
        setExpanded(false);
    refresh();
}

// Sends the provider's present input text, which may differ from the text that led to the result
// on show.
void PolishResultCard::retry()
{
    followEngine(); // an edit may be newer than the last notification
    polish().handlePolish(polish().inputText(), engine());
}

void PolishResultCard::copyAnswer()
{
    copyText(m_values.answer());
}
