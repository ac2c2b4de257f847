/*
 * Draws the card of one engine: a header with name, state and buttons over a folding body that
 * shows an error, an ordinary answer or a study. Signals of the translation and engine providers
 * lead to schedule(), those of the favorites straight to renderFavorite(). refresh() takes a
 * CardValues snapshot with select() and hands it to apply(), which keeps it in m_values and draws
 * header and body from it; the buttons act on that same snapshot. translateAlone() starts a new
 * translation, whose output comes back through the provider's signals. Whether the card is open is
 * asked of the page through m_hooks, and detach() cuts both signals and hooks.
 */
#include "widgets/optimized_translation_result.h"

#include "core/detach.h"
#include "core/notifier.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "providers/engines_provider.h"
#include "providers/favorite_provider.h"
#include "providers/translate_manager_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"
#include "widgets/collapsible_text.h"
#include "widgets/engine_icon.h"
#include "widgets/engine_name_column.h"
#include "widgets/fold_box.h"
#include "widgets/loading_dots_widget.h"
#include "widgets/long_text_view.h"
#include "widgets/other_language_section.h"
#include "widgets/release_later.h"
#include "widgets/rotating_icon.h"
#include "widgets/speech.h"
#include "widgets/word_details_section.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Stands for a missing language in an ordinary favorite. It is one fixed text, while
// toggleLearningFavorite() passes a localized one for the same purpose.
const QString kUnknown = u"未知"_s;

// Whether an engine answered, or is answering, the translation shown.
bool someEngineRan(const TranslateManagerProvider &translate)
{
    // A loading state is enough, since an engine that has just started has no result yet. Learning
    // results are kept apart from the ordinary ones and have to be asked on their own.
    if (!translate.loadingStates().isEmpty()
        || (translate.learningResults() && !translate.learningResults()->isEmpty()))
        return true;
    // The map may hold an entry under the image key, which is no engine's answer. A map with that
    // key alone therefore counts as no run.
    const auto &results = translate.translationResults();
    return results && std::any_of(results->keyBegin(), results->keyEnd(), [](const QString &key) {
               return key != TranslateManagerProvider::kImageResultKey;
           });
}

// Whether the translation shown was made without the engine. Every engine of a run has a loading
// state from its start on. While an image is recognised, or when it held no text, no engine has
// run yet, so none is outside.
bool isOutsideRun(const TranslateManagerProvider &translate, const QString &engineId)
{
    // With results of engine A alone and nothing loading, engine B is outside and A is not. The
    // test is contains(), not has_value(), so an entry that is still empty keeps its engine inside
    // the run. Without a result map the answer is no for every engine.
    return translate.translationResults() && !translate.translationResults()->contains(engineId)
            && !translate.loadingStates().contains(engineId) && someEngineRan(translate);
}

} // namespace

// An error of either kind of result is enough, and isLoading is not asked: an error still held
// while the engine runs again keeps the card in the failed state.
bool CardValues::failed() const
{
    return (result && result->errorCode) || (learningResult && learningResult->errorCode);
}

// Decides on both the hint in the body and the refresh button in the header, so the two appear
// together.
bool CardValues::awaitsItsFirstRun() const
{
    // Engines outside full runs (modes "2" and "3") have their own empty card.
    return outsideRun && !result && !learningResult && !isLoading && displayMode() == u"1"_s;
}

// An ordinary result needs at least one entry, a study only the absence of an error. Neither
// counts while the engine loads, so a streaming answer shows the dots and no check mark.
bool CardValues::succeeded() const
{
    return (result && !result->errorCode && !result->transResults.isEmpty() && !isLoading)
            || (learningResult && !learningResult->errorCode && !isLoading);
}

// Members are initialised in the order the class declares them, and some initialisers read others:
// the icon, name and model line read m_engine, the parts of the body take m_body as parent, and
// m_itemsLayout is set on m_items. Moving a declaration in the class can hand a later one an
// uninitialised pointer.
OptimizedTranslationResult::OptimizedTranslationResult(Engine engine,
                                                       TranslateManagerProvider &translate,
                                                       EnginesProvider &engines,
                                                       FavoriteProvider &favorites, Speech *speech,
                                                       PageHooks hooks, QWidget *parent)
    : QFrame(parent)
    , m_engine(std::move(engine))
    , m_translate(translate)
    , m_engines(engines)
    , m_favorites(favorites)
    , m_speech(speech)
    , m_hooks(std::move(hooks))
    , m_icon(new EngineIcon(m_engine, 25, this))
    , m_name(new QLabel(m_engine.name, this))
    , m_dots(new LoadingDotsWidget(this))
    , m_model(new QLabel(modelLine(m_engine), this))
    , m_status(new QLabel(this))
    , m_retry(new QToolButton(this))
    , m_arrow(new RotatingIcon(u"chevron_right"_s, theme::color(theme::colors::textSecondary), 20,
                               this))
    , m_menu(new QToolButton(this))
    , m_body(new QWidget(this))
    , m_error(new QLabel(m_body))
    , m_outsideHint(new QLabel(m_body))
    , m_reasoningBox(new QFrame(m_body))
    , m_reasoning(new CollapsibleText(QString(), false, m_reasoningBox))
    , m_items(new QWidget(m_body))
    , m_itemsLayout(new QVBoxLayout(m_items))
    , m_actions(new QWidget(m_body))
    , m_favorite(new ActionButton(
              u"favorite_border"_s, std::nullopt, [this] { toggleFavorite(); }, false, std::nullopt,
              m_actions))
    , m_speak(new ActionButton(
              u"volume_up"_s, std::nullopt, [this] { speakTranslation(); }, false, std::nullopt,
              m_actions))
    , m_copy(new ActionButton(
              u"content_copy"_s, std::nullopt, [this] { copyTranslation(); }, false, std::nullopt,
              m_actions))
    , m_learning(new QWidget(m_body))
    , m_learningFavorite(new ActionButton(
              u"favorite_border"_s, std::nullopt, [this] { toggleLearningFavorite(); }, false,
              std::nullopt, m_learning))
    , m_learningCopy(new ActionButton(
              u"content_copy"_s, std::nullopt, [this] { copyTranslation(); }, false, std::nullopt,
              m_learning))
{
    setObjectName(u"resultCard"_s);
    setProperty("engineId", m_engine.id);
    // Without a Speech m_voice stays null. speakTranslation() checks for that, and the study's
    // sections are handed the null pointer as it is.
    if (m_speech)
        m_voice = std::make_unique<SpeakerVoice>(*m_speech, m_hooks.speechTurn);
    m_name->setObjectName(u"engineName"_s);
    m_name->setTextFormat(Qt::PlainText);
    m_model->setObjectName(u"modelLine"_s);
    m_model->setTextFormat(Qt::PlainText);
    m_model->setVisible(!m_model->text().isEmpty());
    m_status->setObjectName(u"statusIcon"_s);
    m_favorite->setAccessibleName(starName());
    m_learningFavorite->setAccessibleName(starName());
    m_retry->setObjectName(u"retryButton"_s);
    m_retry->setAutoRaise(true);
    m_retry->setIcon(MaterialIcon::icon(u"refresh"_s, theme::color(theme::colors::textSecondary)));
    connect(m_retry, &QToolButton::clicked, this, &OptimizedTranslationResult::retry);
    m_arrow->setObjectName(u"expandArrow"_s);
    m_menu->setObjectName(u"modeMenu"_s);
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setIcon(
            MaterialIcon::icon(u"more_horiz"_s, theme::color(theme::colors::textSecondary)));
    auto *menu = new QMenu(m_menu);
    for (const QString &mode : {u"1"_s, u"2"_s, u"3"_s}) {
        if (mode == u"3"_s)
            menu->addSeparator();
        QAction *action = menu->addAction(modeText(mode));
        // The mode travels with its action: the check marks below and the new texts in
        // retranslate() are both found from this data, not from the action's place in the menu.
        // The separator is in the same list of actions and carries no mode.
        action->setData(mode);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, mode] { chooseMode(mode); });
    }
    // Check marks are set at each opening because Qt flips a checkable action by itself when it is
    // triggered, and because the mode can change without this menu. Setting all of them leaves at
    // most one checked.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction *action : menu->actions())
            action->setChecked(action->data().toString() == m_values.displayMode());
    });
    m_menu->setMenu(menu);

    auto *header = new QWidget(this);
    header->setObjectName(u"cardHeader"_s);
    // mouseReleaseEvent() tells a click on the header by this same constant, which works because
    // the header is the card's first widget and the card's layout has no margins.
    header->setFixedHeight(kHeaderHeight);
    header->setCursor(Qt::PointingHandCursor);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 8, 0);
    headerLayout->setSpacing(8);
    m_icon->setParent(header);
    headerLayout->addWidget(m_icon);
    QVBoxLayout *names = engineNameColumn(m_name, m_dots, m_model);
    // Centred in the header's fixed height.
    names->insertStretch(0);
    names->addStretch();
    headerLayout->addLayout(names, 1);
    for (QWidget *widget : {static_cast<QWidget *>(m_status), static_cast<QWidget *>(m_retry),
                            static_cast<QWidget *>(m_arrow), static_cast<QWidget *>(m_menu)}) {
        widget->setParent(header);
        headerLayout->addWidget(widget);
    }
    for (QWidget *widget : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_dots),
                            static_cast<QWidget *>(m_model)})
        widget->setParent(header);

    m_error->setObjectName(u"errorText"_s);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse); // it may hold the raw answer
    // A word longer than the card (an address, a body without blanks) must not widen the page.
    m_error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_error->setMinimumWidth(0);
    m_outsideHint->setObjectName(u"outsideRunHint"_s);
    m_outsideHint->setWordWrap(true);
    m_outsideHint->setTextFormat(Qt::PlainText);
    m_reasoningBox->setObjectName(u"reasoningBox"_s);
    auto *reasoningLayout = new QVBoxLayout(m_reasoningBox);
    reasoningLayout->setContentsMargins(0, 0, 0, 0);
    reasoningLayout->addWidget(m_reasoning);
    m_itemsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemsLayout->setSpacing(6);
    m_items->setObjectName(u"translationItems"_s);
    m_actions->setObjectName(u"resultActions"_s);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch();
    actions->addWidget(m_favorite);
    actions->addWidget(m_speak);
    actions->addWidget(m_copy);
    m_learning->setObjectName(u"learningContent"_s);
    auto *learning = new QVBoxLayout(m_learning);
    learning->setContentsMargins(0, 0, 0, 0);
    // The row of buttons is the one lasting part of this layout. renderLearning() puts the study's
    // view in at index 0, above it.
    auto *learningActions = new QHBoxLayout;
    learningActions->setSpacing(8);
    learningActions->addStretch();
    learningActions->addWidget(m_learningFavorite);
    learningActions->addWidget(m_learningCopy);
    learning->addLayout(learningActions);

    m_body->setObjectName(u"cardBody"_s);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(12, 0, 12, 12);
    body->setSpacing(8);
    // The error stands first, then the thinking, then the text, so what was kept of a broken-off
    // answer reads below the reason for its end.
    body->addWidget(m_error);
    body->addWidget(m_outsideHint);
    body->addWidget(m_reasoningBox);
    body->addWidget(m_items);
    body->addWidget(m_learning);
    body->addWidget(m_actions);

    // The fold starts in the state the page gives, so m_hooks has to be set by now. It must also
    // exist before the apply() at the end of the constructor, which reaches it through
    // syncExpanded().
    m_fold = new FoldBox(m_body, isExpanded(), this);
    m_fold->setObjectName(u"cardFold"_s);
    // Progress 0 gives 180 degrees, 0.5 gives 135 and 1 gives 90, so the arrow turns in step with
    // the fold and needs no animation of its own.
    const auto turnArrow = [this](double progress) {
        m_arrow->setAngle(180.0 - 90.0 * progress);
    };
    // The first angle is set by hand: the connection below hears only later changes of the
    // progress.
    turnArrow(m_fold->progress());
    connect(m_fold, &FoldBox::progressChanged, this, turnArrow);
    // The window follows the folded height once it is reached.
    connect(m_fold, &FoldBox::settled, this, [this] {
        if (m_hooks.resize)
            m_hooks.resize();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_fold);

    // Carries the growing text of an answer. Output of another engine is dropped here, so a stream
    // redraws its own card and not its neighbours.
    connect(&m_translate, &TranslateManagerProvider::outputChanged, this,
            [this](const QString &engineId) {
                if (engineId == m_engine.id)
                    schedule();
            });
    // The coarse signal also fires per chunk: look only at what a full run or a cancel changes.
    connect(&m_translate, &TranslateManagerProvider::changed, this, [this] {
        // Compares the provider with the snapshot last drawn: the version, the loading state,
        // whether each kind of result exists and whether the engine is outside the run. A text
        // that merely grew passes unnoticed here, as outputChanged reports it. The maps hold
        // optionals, so a key with an empty value counts as no result.
        const auto &results = m_translate.translationResults();
        const bool hasResult = results && results->value(m_engine.id).has_value();
        const auto &studies = m_translate.learningResults();
        const bool hasStudy = studies && studies->value(m_engine.id).has_value();
        if (m_translate.translateVersion() != m_values.currentTranslationId
            || m_translate.loadingStates().value(m_engine.id) != m_values.isLoading
            || hasResult != m_values.result.has_value()
            || hasStudy != m_values.learningResult.has_value()
            || isOutsideRun(m_translate, m_engine.id) != m_values.outsideRun)
            schedule();
    });
    connect(&m_engines, &EnginesProvider::changed, this, &OptimizedTranslationResult::schedule);
    connect(&m_favorites, &FavoriteProvider::changed, this,
            &OptimizedTranslationResult::renderFavorite);
    // Comes last because it draws into all the widgets made above. followEngine() is not needed
    // yet, as the engine has just been handed in.
    apply(select(m_translate, m_engines, m_engine.id));
}

// Ends what this card is reading aloud, while m_voice still exists to be told.
OptimizedTranslationResult::~OptimizedTranslationResult()
{
    if (m_voice)
        m_voice->stop();
}

// Any mode other than "1" and "2" gets the text of mode "3".
QString OptimizedTranslationResult::modeText(const QString &mode)
{
    if (mode == u"1"_s)
        return u"普通模式(每次都翻译)"_s; // a fixed text in every language
    return localizedText(
            mode == u"2"_s ? u"remember_collapse_default_not_translate_click_expand_to_translate"_s
                           : u"completely_close"_s);
}

// Draws again from the snapshot already held, without asking the providers. The fallback error
// texts and the hint are looked up anew on the way, while a message that came with the result
// stays as it was.
void OptimizedTranslationResult::retranslate()
{
    for (QAction *action : m_menu->menu()->actions()) {
        if (!action->isSeparator())
            action->setText(modeText(action->data().toString()));
    }
    m_favorite->setAccessibleName(starName());
    m_learningFavorite->setAccessibleName(starName());
    m_reasoning->retranslate();
    m_shownLearningId.clear(); // the study's views are built anew in the new language
    renderHeader();
    renderBody();
}

// Afterwards no provider signal or waiting frame redraws the card, and its actions no longer reach
// the page. The lambdas are cut as well, since they were connected with the card as context. With
// the hooks empty, isExpanded() answers true and the input text reads as empty.
void OptimizedTranslationResult::detach()
{
    m_frame.cancel();
    m_translate.disconnect(this);
    m_engines.disconnect(this);
    m_favorites.disconnect(this);
    m_fold->disconnect(this);
    m_hooks = {};
}

// Gathers all that drawing needs in one go, so header and body cannot show two different states.
// An engine without entries gives a card that is not loading and has no result.
CardValues OptimizedTranslationResult::select(const TranslateManagerProvider &translate,
                                              const EnginesProvider &engines,
                                              const QString &engineId)
{
    CardValues values;
    values.currentTranslationId = translate.translateVersion();
    values.isLoading = translate.loadingStates().value(engineId, false);
    if (translate.translationResults())
        values.result = translate.translationResults()->value(engineId);
    if (translate.learningResults())
        values.learningResult = translate.learningResults()->value(engineId);
    values.storedMode = engines.localEngineCollapsedStates().value(engineId);
    values.outsideRun = isOutsideRun(translate, engineId);
    return values;
}

// The order settles which result wins when both kinds are there: an ordinary error comes before a
// study, and a study before an ordinary answer. A result without an error and without entries
// counts as empty, even while its engine is still loading.
OptimizedTranslationResult::Body OptimizedTranslationResult::bodyKind(const CardValues &values)
{
    if (values.result && values.result->errorCode)
        return Body::error;
    if (values.learningResult)
        return values.learningResult->errorCode ? Body::learningError : Body::learning;
    if (!values.result || values.result->transResults.isEmpty())
        return Body::empty;
    return Body::normal;
}

// A custom model name wins over the name of the chosen model. With neither, the line is empty and
// its label is hidden, which leaves the engine's name alone in the header.
QString OptimizedTranslationResult::modelLine(const Engine &engine)
{
    const QString custom = engine.customModel.value_or(QString());
    if (engine.model)
        return custom.isEmpty() ? engine.model->modelName : custom;
    return custom;
}

// The card keeps no state of its own here: the page is asked each time. Without a hook the card
// counts as open.
bool OptimizedTranslationResult::isExpanded() const
{
    return !m_hooks.isExpanded || m_hooks.isExpanded(m_engine.id);
}

// The engine is followed first, so that what apply() draws, such as the accessible names of the
// stars, already carries the new name.
void OptimizedTranslationResult::refresh()
{
    followEngine();
    apply(select(m_translate, m_engines, m_engine.id));
}

void OptimizedTranslationResult::followEngine()
{
    // An engine edited in the settings keeps its id: the card takes its new name, model, key
    // and address, for what it shows and for what it sends.
    Result<Engine> current = m_engines.getEngine(m_engine.id);
    // When the lookup fails the card goes on with the engine it has, so it can still show its last
    // answer.
    if (!current)
        return;
    m_engine = std::move(current).value();
    m_icon->setAddress(models::getEngineIconUrl(m_engine));
    if (m_name->text() != m_engine.name) {
        m_name->setText(m_engine.name);
        m_icon->setName(m_engine.name);
        m_favorite->setAccessibleName(starName());
        m_learningFavorite->setAccessibleName(starName());
    }
    const QString model = modelLine(m_engine);
    if (m_model->text() != model) {
        m_model->setText(model);
        m_model->setVisible(!model.isEmpty());
    }
}

// A frame still waiting is cancelled, as it would only draw again what is drawn here. m_values is
// replaced before anything is rendered because the render methods read it and take no values
// themselves.
void OptimizedTranslationResult::apply(CardValues values)
{
    m_frame.cancel();
    m_values = std::move(values);
    ++m_renders;
    renderHeader();
    renderBody();
    // The fold is reset once for each translation: mode "1" opens the card, the others close it,
    // and a study that ended with kCollapseErrorCode closes it whatever the mode. Later frames of
    // the same translation skip this, so a card the user folded stays folded. The version is noted
    // before the hooks run, so a hook that led back here would not reset the fold again.
    if (m_values.currentTranslationId != m_lastTranslationId) {
        m_lastTranslationId = m_values.currentTranslationId;
        if (m_hooks.expand) {
            m_hooks.expand(m_engine.id, m_values.displayMode() == u"1"_s);
            if (m_values.learningResult && m_values.learningResult->errorCode == kCollapseErrorCode)
                m_hooks.expand(m_engine.id, false);
        }
        // renderHeader() has synced the fold already, but with the state from before the hooks
        // above.
        syncExpanded();
    }
    if (m_hooks.resize)
        m_hooks.resize();
}

void OptimizedTranslationResult::syncExpanded()
{
    // Runs on every frame of a stream: only a change of the state touches the fold, so chunks
    // arriving while it runs never restart it.
    m_fold->setOpen(isExpanded());
}

// The change in height still to come, with its sign: a card 120 high that settles at 300 gives
// 180, one that shrinks from 300 to 120 gives -180, and one at rest gives 0.
int OptimizedTranslationResult::foldRemaining() const
{
    return m_fold->isFolding() ? m_fold->settledHeight() - m_fold->height() : 0;
}

double OptimizedTranslationResult::arrowAngle() const
{
    return m_arrow->angle();
}

void OptimizedTranslationResult::renderHeader()
{
    m_dots->setVisible(m_values.isLoading);
    const bool failed = m_values.failed();
    // An error outranks a success, as with a good ordinary result beside a failed study. With
    // neither, the icon is hidden and keeps its last pixmap.
    const bool done = failed || m_values.succeeded();
    m_status->setVisible(done);
    if (done) {
        const QString state = failed ? u"failed"_s : u"succeeded"_s;
        // The property remembers which icon was drawn, so the frames of a stream do not draw the
        // same pixmap again.
        if (m_status->property("state").toString() != state) {
            m_status->setProperty("state", state);
            m_status->setPixmap(MaterialIcon::pixmap(
                    failed ? u"error"_s : u"check_circle"_s,
                    theme::color(failed ? theme::colors::error : theme::colors::success), 18,
                    devicePixelRatioF()));
        }
    }
    // The refresh button also translates with an engine that missed the translation shown.
    m_retry->setVisible(failed || m_values.awaitsItsFirstRun());
    syncExpanded();
}

// Sets the visibility of every part on each call, so nothing stays behind from the kind of body
// shown before. The empty kind shows at most the hint for an engine outside the run.
void OptimizedTranslationResult::renderBody()
{
    const Body kind = bodyKind(m_values);
    m_shownBody = kind;
    m_error->setVisible(kind == Body::error || kind == Body::learningError);
    if (kind == Body::error)
        m_error->setText(m_values.result->errorMsg.value_or(localizedText(u"translation_error"_s)));
    else if (kind == Body::learningError)
        m_error->setText(m_values.learningResult->errorMsg.value_or(
                localizedText(u"learning_mode_translation_error"_s)));
    m_learning->setVisible(kind == Body::learning);
    m_outsideHint->setVisible(m_values.awaitsItsFirstRun());
    if (m_values.awaitsItsFirstRun())
        m_outsideHint->setText(localizedText(u"engine_outside_translation"_s));
    // An answer cut off or broken off shows what came of it below the reason: its text, and its
    // thinking also when no text came.
    const bool keptText = kind == Body::error && !m_values.result->transResults.isEmpty();
    // A kept text is shown without the row of actions: star, speaker and copy button belong to an
    // answer that ended without an error.
    m_items->setVisible(kind == Body::normal || keptText);
    m_actions->setVisible(kind == Body::normal);
    // Hidden first and shown again by renderReasoning() when there is thinking to show. A study
    // does not go through that method, so its card has no reasoning box.
    m_reasoningBox->setVisible(false);
    if (kind == Body::normal || keptText)
        renderNormal();
    else if (kind == Body::error)
        renderReasoning(*m_values.result);
    else if (kind == Body::learning)
        renderLearning();
    renderFavorite();
}

// Serves both a running answer and a failed one. Any error code ends the thinking state, so an
// answer that broke off before its first word does not seem to be still at work.
void OptimizedTranslationResult::renderReasoning(const TranslationResult &result)
{
    const QString reasoning = result.reasoningContent.value_or(QString());
    m_reasoningBox->setVisible(!reasoning.isEmpty());
    if (reasoning.isEmpty())
        return;
    m_reasoning->setText(reasoning);
    // Still thinking while no text came, unless the answer has ended.
    m_reasoning->setThinking(
            !result.errorCode
            && (result.transResults.isEmpty() || result.transResults.first().dst.isEmpty()));
}

// Needs m_values.result, which both cases that lead here guarantee. The widget at index i of the
// layout belongs to entry i of the result: surplus widgets are dropped from the end, then each
// entry is matched with its widget or given a new one. With five widgets and three entries,
// indexes 4 and 3 go and 0 to 2 stay.
void OptimizedTranslationResult::renderNormal()
{
    const TranslationResult &result = *m_values.result;
    renderReasoning(result);
    // Views are kept and re-texted: a streamed chunk changes text, not structure.
    while (m_itemsLayout->count() > result.transResults.size()) {
        // takeAt() hands the item over to the caller, and deleting an item does not delete its
        // widget. Hence the two are released separately, the widget first, while the item can
        // still name it.
        QLayoutItem *item = m_itemsLayout->takeAt(m_itemsLayout->count() - 1);
        // A handler of that part (a speaker button) may be what led here.
        widgets::releaseLater(item->widget());
        delete item;
    }
    for (qsizetype i = 0; i < result.transResults.size(); ++i) {
        const QString &dst = result.transResults[i].dst;
        // A long text goes to a view of its own: a label would freeze the window laying it out.
        const bool isLong = LongTextView::suits(dst);
        QWidget *shown =
                i < m_itemsLayout->count() ? m_itemsLayout->itemAt(int(i))->widget() : nullptr;
        // True when there is no widget yet or when it is of the wrong kind. A streamed text that
        // outgrows the label changes to a view here, and a shorter one that follows it changes
        // back.
        if (!shown || bool(qobject_cast<LongTextView *>(shown)) != isLong) {
            QWidget *fresh = isLong ? static_cast<QWidget *>(new LongTextView(m_items))
                                    : static_cast<QWidget *>(itemLabel());
            fresh->setObjectName(isLong ? u"translatedLongText"_s : u"translatedText"_s);
            if (shown) {
                // replaceWidget() keeps the place in the layout, on which the match by index
                // rests. It returns the old widget's item, which is the caller's to delete.
                delete m_itemsLayout->replaceWidget(shown, fresh);
                widgets::releaseLater(shown);
            } else {
                m_itemsLayout->addWidget(fresh);
            }
            shown = fresh;
        }
        // This layout holds labels and long views and nothing else, which is what makes the
        // static_cast to QLabel valid. A view takes the text unchecked, as showText() adds only
        // the new end of a text that goes on; a label is set only when its text differs.
        if (auto *view = qobject_cast<LongTextView *>(shown)) {
            view->showText(dst);
        } else if (auto *label = static_cast<QLabel *>(shown); label->text() != dst) {
            label->setText(dst);
        }
    }
}

// Plain text, so that markup in an answer is shown as written and not interpreted by the label.
QLabel *OptimizedTranslationResult::itemLabel()
{
    auto *label = new QLabel(m_items);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Needs m_values.learningResult. The views are built once for each study and kept while its id
// stays the same, so repeated frames do not rebuild them; retranslate() clears the remembered id
// to force a new build.
void OptimizedTranslationResult::renderLearning()
{
    const LearningTranslationResult &study = *m_values.learningResult;
    if (m_learningContent && m_shownLearningId == study.id)
        return;
    if (m_learningContent) {
        widgets::releaseLater(m_learningContent, m_learning->layout());
        m_learningContent = nullptr;
    }
    m_shownLearningId = study.id;
    // An English study without word details gets no view and shows its buttons alone. As
    // m_learningContent then stays null, the early return above does not apply, and details that
    // arrive later under the same id still get their view.
    if (study.from == u"en"_s) {
        if (study.wordDetails) {
            m_learningContent = new WordDetailsSection(
                    study.wordDetails, m_voice.get(),
                    study.contextSummary.isEmpty() ? std::nullopt
                                                   : std::optional<QString>(study.contextSummary),
                    study.from, study.phoneticUs, study.phoneticUk, study.phonetic, m_learning);
        }
    } else {
        m_learningContent = new OtherLanguageSection(study, m_voice.get(), study.from, m_learning);
    }
    // Index 0 puts the view above the buttons. The cast relies on the QVBoxLayout the constructor
    // gave m_learning.
    if (m_learningContent)
        static_cast<QVBoxLayout *>(m_learning->layout())->insertWidget(0, m_learningContent);
}

QString OptimizedTranslationResult::starName() const
{
    // Screen readers tell the cards' stars apart from the page's favorites button.
    return localizedText(u"favorite_result_of"_s).arg(m_engine.name);
}

// Runs on each change of the favorites and at the end of renderBody(), since a new result brings a
// new id. A star without a result is left as it is.
void OptimizedTranslationResult::renderFavorite()
{
    const auto star = [this](ActionButton *button, const QString &id) {
        const bool favorited = m_favorites.isFavorited(id);
        if (button->isActive() == favorited)
            return; // unchanged: no repaint
        button->setIconName(favorited ? u"favorite"_s : u"favorite_border"_s);
        button->setActive(favorited);
        button->setAccessibleName(starName()); // the icon name would say only "favorite"
    };
    if (m_values.result)
        star(m_favorite, m_values.result->id);
    if (m_values.learningResult)
        star(m_learningFavorite, m_values.learningResult->id);
}

// Labels and plain widgets in the header ignore the mouse, so Qt passes the release up to the card
// with its position mapped. The buttons take their own clicks, so a press on refresh or on the
// menu does not fold the card.
void OptimizedTranslationResult::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < kHeaderHeight) {
        clickHeader();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void OptimizedTranslationResult::clickHeader()
{
    // Has to be read before the hook, which may change the answer. The hook gets no value here,
    // where other callers name the state they want.
    const bool wasCollapsed = !isExpanded();
    if (m_hooks.expand)
        m_hooks.expand(m_engine.id, std::nullopt);
    // Opening an empty card in mode "2" or "3" is what starts its translation. Closing it does
    // not, nor does opening a card that already holds a result or an error. In mode "1" the
    // refresh button does this instead.
    if (wasCollapsed && !m_values.result && !m_values.learningResult
        && m_values.displayMode() != u"1"_s)
        translateAlone();
    syncExpanded();
}

void OptimizedTranslationResult::chooseMode(const QString &mode)
{
    const QString input = m_hooks.inputText ? m_hooks.inputText() : QString();
    // Going over to mode "1" translates at once if there is a text. The stored mode is compared,
    // not displayMode(), so an engine with no stored mode counts as a change too, while choosing
    // "1" again sends nothing.
    if (mode == u"1"_s && !input.isEmpty() && m_values.storedMode != u"1"_s)
        translateAlone();
    m_engines.updateLocalEngineCollapsedStates(m_engine, mode);
    if (m_hooks.expand)
        m_hooks.expand(m_engine.id, mode == u"1"_s);
    syncExpanded();
}

void OptimizedTranslationResult::retry()
{
    translateAlone();
}

// Shared by the refresh button, the header click and the mode menu. Nothing waits for the task:
// the answer reaches the card through the provider's signals and the next snapshot.
void OptimizedTranslationResult::translateAlone()
{
    followEngine(); // an edit may be newer than the last frame
    // The holder lives until exit; its task needs no page.
    core::detach(m_translate.handleTranslate(m_hooks.inputText ? m_hooks.inputText() : QString(),
                                             m_engine));
}

// The language detected in the text wins over the one chosen, and `unknown` is returned when there
// is neither.
QString OptimizedTranslationResult::sourceLanguageName(const QString &unknown) const
{
    if (const auto &detected = m_translate.detectedSourceLanguage())
        return detected->name().toString();
    if (const auto &chosen = m_translate.sourceLanguage())
        return chosen->name().toString();
    return unknown;
}

// Asks for the detected language alone, so a target that was not detected gives `unknown`.
QString OptimizedTranslationResult::targetLanguageName(const QString &unknown) const
{
    if (const auto &detected = m_translate.detectedTargetLanguage())
        return detected->name().toString();
    return unknown;
}

// Only the first entry of the result is checked and stored as the translation. The star is not
// touched here: the change comes back through FavoriteProvider::changed, and renderFavorite()
// redraws it.
void OptimizedTranslationResult::toggleFavorite()
{
    const std::optional<TranslationResult> &result = m_values.result;
    if (!result || result->transResults.isEmpty() || result->transResults.first().dst.isEmpty()) {
        Notifier::toast(localizedText(u"no_translation_result_to_favorite"_s));
        return;
    }
    const QString original = (m_hooks.inputText ? m_hooks.inputText() : QString()).trimmed();
    if (original.isEmpty()) {
        Notifier::toast(localizedText(u"original_text_cannot_be_empty"_s));
        return;
    }
    if (m_favorites.isFavorited(result->id)) {
        core::detach(m_favorites.removeFavoriteById(result->id));
        return;
    }
    core::detach(m_favorites.addFavorite(OrdinaryFavorite{
            m_engine.id, m_engine.name, original, *result, sourceLanguageName(kUnknown),
            targetLanguageName(kUnknown), result->transResults.first().dst}));
}

// Works as toggleFavorite() does, but on the study and its own id, so an ordinary result and a
// study of one engine are separate favorites. The study's basic translation must not be empty,
// even when it has word details.
void OptimizedTranslationResult::toggleLearningFavorite()
{
    const std::optional<LearningTranslationResult> &study = m_values.learningResult;
    if (!study || study->basicTranslation.isEmpty()) {
        Notifier::toast(localizedText(u"no_translation_to_favorite"_s));
        return;
    }
    const QString original = (m_hooks.inputText ? m_hooks.inputText() : QString()).trimmed();
    if (original.isEmpty()) {
        Notifier::toast(localizedText(u"original_text_cannot_be_empty"_s));
        return;
    }
    if (m_favorites.isFavorited(study->id)) {
        core::detach(m_favorites.removeFavoriteById(study->id));
        return;
    }
    const QString unknown = localizedText(u"unknown"_s);
    // The engine's name is stored with the mode in brackets, as in "Name (learning mode)", in the
    // language of the interface at that moment.
    core::detach(m_favorites.addLearningFavorite(LearningFavorite{
            m_engine.id, m_engine.name + u" ("_s + localizedText(u"learning_mode"_s) + u")"_s,
            original, *study, sourceLanguageName(unknown), targetLanguageName(unknown)}));
}

// Both copy buttons lead here, and bodyKind() picks the source, so what is copied matches the body
// on show. A study gives its basic translation or else the word itself; an ordinary answer gives
// its first entry. With nothing to copy the clipboard is left alone.
void OptimizedTranslationResult::copyTranslation()
{
    if (bodyKind(m_values) == Body::learning) {
        const LearningTranslationResult &study = *m_values.learningResult;
        if (!study.basicTranslation.isEmpty())
            Helper::copyToClipboard(study.basicTranslation);
        else if (study.wordDetails)
            Helper::copyToClipboard(study.wordDetails->word);
        return;
    }
    if (m_values.result && !m_values.result->transResults.isEmpty()
        && !m_values.result->transResults.first().dst.isEmpty())
        Helper::copyToClipboard(m_values.result->transResults.first().dst);
}

void OptimizedTranslationResult::speakTranslation()
{
    if (!m_values.result || m_values.result->transResults.isEmpty())
        return;
    const QString text = m_values.result->transResults.first().dst;
    if (text.isEmpty())
        return;
    if (!m_voice) {
        qDebug().noquote() << u"Error while speaking: "_s + u"no speech engine"_s;
        return;
    }
    // The language is set before the text is spoken and comes from the result's own target, not
    // from the page's present choice, which may have changed since.
    m_voice->setLanguage(LanguageData::getTtsLanguageCode(m_values.result->to).toString());
    m_voice->speak(text);
}
