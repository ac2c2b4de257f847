#include "widgets/polish_result_card.h"

#include "core/host.h"
#include "core/notifier.h"
#include "host_api/clipboard.h"
#include "i18n/translation_lookup.h"
#include "providers/polish_manager_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/collapsible_text.h"
#include "widgets/engine_icon.h"
#include "widgets/fold_box.h"
#include "widgets/loading_dots_widget.h"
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
    if (!icon.isEmpty())
        button->setIcon(MaterialIcon::icon(icon, theme::color(theme::colors::textSecondary)));
    return button;
}

bool samePolish(const PolishResult &a, const PolishResult &b)
{
    return a.text == b.text && a.reasoningContent == b.reasoningContent
            && a.errorCode == b.errorCode && a.errorMsg == b.errorMsg && a.isPartial == b.isPartial;
}

} // namespace

bool PolishCardValues::operator==(const PolishCardValues &other) const
{
    if (result.has_value() != other.result.has_value()
        || (result && !samePolish(*result, *other.result)))
        return false;
    return isLoading == other.isLoading && isDone == other.isDone && storedMode == other.storedMode;
}

PolishResultCard::PolishResultCard(Engine engine, PolishManagerProvider &polish,
                                   PolishCardHooks hooks, QWidget *parent)
    : QFrame(parent)
    , m_engine(std::move(engine))
    , m_polish(polish)
    , m_hooks(std::move(hooks))
    , m_icon(new EngineIcon(m_engine, 25, this))
    , m_name(new QLabel(m_engine.name, this))
    , m_dots(new LoadingDotsWidget(this))
    , m_model(new QLabel(modelLine(m_engine), this))
    , m_status(new QLabel(this))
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
{
    setObjectName(u"polishCard"_s);
    setProperty("engineId", m_engine.id);
    m_name->setObjectName(u"engineName"_s);
    m_dots->setObjectName(u"engineDots"_s);
    m_name->setTextFormat(Qt::PlainText);
    m_model->setObjectName(u"modelLine"_s);
    m_model->setTextFormat(Qt::PlainText);
    m_model->setVisible(!m_model->text().isEmpty());
    m_status->setObjectName(u"statusIcon"_s);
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
    connect(m_menuList, &QMenu::aboutToShow, this, [this] {
        for (QAction *action : m_menuList->actions())
            action->setChecked(action->data().toString() == m_values.displayMode());
    });
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setMenu(m_menuList);

    auto *header = new QWidget(this);
    header->setObjectName(u"cardHeader"_s);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 8, 8);
    headerLayout->setSpacing(8);
    m_icon->setParent(header);
    headerLayout->addWidget(m_icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    nameRow->addWidget(m_name);
    nameRow->addWidget(m_dots);
    nameRow->addStretch();
    names->addLayout(nameRow);
    names->addWidget(m_model);
    headerLayout->addLayout(names, 1);
    for (QWidget *widget : {static_cast<QWidget *>(m_status), static_cast<QWidget *>(m_retry),
                            static_cast<QWidget *>(m_copy), static_cast<QWidget *>(m_arrow),
                            static_cast<QWidget *>(m_menu)}) {
        widget->setParent(header);
        headerLayout->addWidget(widget);
    }
    for (QWidget *widget : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_dots),
                            static_cast<QWidget *>(m_model)})
        widget->setParent(header);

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
    m_arrowIcon->move((28 - m_arrowIcon->sizeHint().width()) / 2,
                      (28 - m_arrowIcon->sizeHint().height()) / 2);
    m_fold = new FoldBox(m_body, isExpanded(), this);
    m_fold->setObjectName(u"cardFold"_s);
    const auto turnArrow = [this](double progress) {
        m_arrowIcon->setAngle(180.0 - 90.0 * progress);
    };
    turnArrow(m_fold->progress());
    connect(m_fold, &FoldBox::progressChanged, this, turnArrow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_fold);

    // One repaint per frame however many chunks arrive in it; the timer is the card's child so
    // that its work counts as the card's.
    m_frame.setParent(this);
    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &PolishResultCard::refresh);
    connect(&m_polish, &PolishManagerProvider::resultChanged, this,
            [this](const QString &engineId) {
                if (engineId == m_engine.id)
                    schedule();
            });
    // The coarse signal fires for every engine's chunk too: repaint only when this card's values
    // moved (a mode switch, a reset, a cancel).
    connect(&m_polish, &PolishManagerProvider::changed, this, [this] {
        followEngine();
        if (!(select(m_polish, m_engine.id) == m_values))
            schedule();
    });
    m_values = select(m_polish, m_engine.id);
    render();
}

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

PolishResultCard::Body PolishResultCard::bodyKind(const PolishCardValues &values)
{
    if (values.failed())
        return Body::error;
    if (values.answer().isEmpty() && values.reasoning().isEmpty())
        return Body::empty;
    return Body::answer;
}

QString PolishResultCard::modelLine(const Engine &engine)
{
    if (engine.model && !engine.model->modelName.isEmpty())
        return engine.model->modelName;
    return engine.customModel.value_or(QString());
}

void PolishResultCard::showEngine(const Engine &engine, EngineIcon &icon, QLabel &name,
                                  QLabel &model)
{
    icon.setAddress(models::getEngineIconUrl(engine));
    if (name.text() != engine.name) {
        name.setText(engine.name);
        icon.setName(engine.name);
    }
    const QString line = modelLine(engine);
    if (model.text() != line) {
        model.setText(line);
        model.setVisible(!line.isEmpty());
    }
}

void PolishResultCard::copyText(const QString &text)
{
    if (text.isEmpty())
        return;
    const std::shared_ptr<Clipboard> clipboard = host::plugin<Clipboard>();
    if (!clipboard) {
        Notifier::toast(localizedText(u"copy_failed"_s));
        return;
    }
    clipboard->setText(text);
    Notifier::toast(localizedText(u"copied_to_clipboard"_s));
}

bool PolishResultCard::isExpanded() const
{
    return !m_hooks.isExpanded || m_hooks.isExpanded(m_engine.id);
}

void PolishResultCard::schedule()
{
    if (!m_frame.isActive())
        m_frame.start();
}

void PolishResultCard::showEvent(QShowEvent *event)
{
    // The holder clears its loading flags silently when the page goes out of sight.
    if (!(select(m_polish, m_engine.id) == m_values))
        schedule();
    QFrame::showEvent(event);
}

void PolishResultCard::apply(PolishCardValues values)
{
    m_frame.stop();
    m_values = std::move(values);
    render();
}

QString PolishResultCard::modeText(const QString &mode)
{
    return localizedText(mode == u"1"_s           ? u"normal_mode_translate_every_time"_s
                                 : mode == u"2"_s ? u"remember_collapsed_translate_on_expand"_s
                                                  : u"completely_disable"_s);
}

void PolishResultCard::retranslate()
{
    for (QAction *action : m_menuList->actions()) {
        if (!action->isSeparator())
            action->setText(modeText(action->data().toString()));
    }
    m_reasoning->retranslate();
    render();
}

void PolishResultCard::detach()
{
    m_frame.stop();
    m_polish.disconnect(this);
    m_hooks = {};
}

void PolishResultCard::followEngine()
{
    // An engine edited in the settings keeps its id: the card takes its new name, model, key
    // and address, for what it shows and for what it sends.
    std::optional<Engine> current = m_polish.currentEngine(m_engine.id);
    if (!current)
        return;
    m_engine = std::move(*current);
    PolishResultCard::showEngine(m_engine, *m_icon, *m_name, *m_model);
}

void PolishResultCard::refresh()
{
    apply(select(m_polish, m_engine.id));
}

void PolishResultCard::render()
{
    ++m_renders;
    const bool failed = m_values.failed();
    m_dots->setVisible(m_values.isLoading && !m_values.thinking());
    const QString state = failed ? u"failed"_s : m_values.isDone ? u"done"_s : QString();
    m_status->setVisible(!state.isEmpty());
    if (!state.isEmpty() && m_status->property("state").toString() != state) {
        m_status->setPixmap(MaterialIcon::pixmap(
                failed ? u"error"_s : u"check_circle"_s,
                theme::color(failed ? theme::colors::error : theme::colors::success), 18,
                devicePixelRatioF()));
    }
    m_status->setProperty("state", state);
    m_retry->setVisible(failed);

    const Body kind = bodyKind(m_values);
    m_shownBody = kind;
    m_error->setVisible(kind == Body::error);
    if (kind == Body::error)
        m_error->setText(m_values.result->errorMsg.value_or(localizedText(u"polish_error"_s)));
    const QString reasoning = kind == Body::answer ? m_values.reasoning() : QString();
    m_reasoning->setVisible(!reasoning.isEmpty());
    if (!reasoning.isEmpty()) {
        m_reasoning->setText(reasoning);
        m_reasoning->setThinking(m_values.thinking());
    }
    const QString answer = kind == Body::answer ? m_values.answer() : QString();
    m_answer->setVisible(!answer.isEmpty());
    if (m_answer->text() != answer)
        m_answer->setText(answer);
    syncExpanded();
}

void PolishResultCard::syncExpanded()
{
    // An empty body takes no room, so an open fold of nothing is no blank strip.
    m_body->layout()->setContentsMargins(12, 0, 12, m_shownBody == Body::empty ? 0 : 12);
    m_fold->setOpen(isExpanded());
}

double PolishResultCard::arrowAngle() const
{
    return m_arrowIcon->angle();
}

void PolishResultCard::pressArrow()
{
    const bool wasCollapsed = !isExpanded();
    if (m_hooks.toggle)
        m_hooks.toggle(m_engine.id);
    if (wasCollapsed && !m_values.result && m_values.displayMode() == u"2"_s)
        retry();
    syncExpanded();
}

void PolishResultCard::chooseMode(const QString &mode)
{
    m_polish.updateLocalPolishEngineCollapsedState(m_engine, mode);
    if (mode != u"1"_s && m_hooks.setExpanded)
        m_hooks.setExpanded(m_engine.id, false);
    refresh();
}

void PolishResultCard::retry()
{
    followEngine(); // an edit may be newer than the last notification
    m_polish.handlePolish(m_polish.inputText(), m_engine);
}

void PolishResultCard::copyAnswer()
{
    copyText(m_values.answer());
}
