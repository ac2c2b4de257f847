/*
 * Shows one input text and, for each enabled engine, a card that either polishes or explains it.
 * Clicks and typing go to the PolishManagerProvider; its changed signal leads back to render(),
 * which redraws modes, field, counter and cards from the provider's state. Because that signal
 * also fires for each chunk of an answer, the render steps compare with what they drew last and
 * skip what is unchanged. The page itself keeps which cards are unfolded, by engine id, and the
 * cards reach that through hooks. All widgets must be built before the first retranslate() and
 * render(), which use them unchecked.
 */
#include "pages/polish/polish_page.h"

#include "core/notifier.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "providers/polish_manager_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"
#include "widgets/exact_text_edit.h"
#include "widgets/explain_result_card.h"
#include "widgets/page_window.h"
#include "widgets/polish_result_card.h"
#include "widgets/release_later.h"
#include "widgets/speech.h"
#include "widgets/workspace_body.h"
#include "widgets/workspace_input_box.h"
#include "widgets/workspace_top_bar.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStyleChipHeight = 28;
// The focus edge on a blue fill, where the blue edge would not show.
const QString kFocusOnFill = QStringLiteral("#1E3A8A");

// Sets a boolean property the page's sheet selects on, repolishing only when it changed.
void setFlag(QWidget *widget, const char *name, bool on)
{
    // A property that was never set reads as false too, so validity is tested first: the first
    // call goes through even for `on` = false, and the widget has a definite value from then on.
    if (widget->property(name).isValid() && widget->property(name).toBool() == on)
        return;
    // The property must be set before the repolish. Qt does not evaluate a sheet's property
    // selectors again when a dynamic property changes, so without the two calls below the widget
    // would keep its old look.
    widget->setProperty(name, on);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// One style button. `key` serves twice, as the translation key of the label and as the button's
// "styleKey" property; `icon` is a MaterialIcon name.
struct StyleChip
{
    PolishMode mode;
    const char *key;
    const char *icon;
};
// The order here is the order on screen and also an index contract: buildActionRow() appends one
// button per row to m_styleChips, and retranslate() and renderModes() pair both lists by index.
// Adding or moving a row needs no other change in this file, but filling m_styleChips in another
// order would mix up labels and modes.
constexpr StyleChip kStyleChips[] = {
        {PolishMode::Correct, "correct_polish", "spellcheck"},
        {PolishMode::Concise, "concise_expression", "short_text"},
        {PolishMode::Enrich, "enrich_expression", "auto_awesome"},
};

// Builds the sheet for the page and, since Qt passes a sheet on to child widgets, for the result
// cards inside it. The rules find their widgets by object name and by the flags setFlag() sets, so
// renaming either on one side silently loses the styling.
QString pageStyleSheet()
{
    using namespace theme;
    const QString surface = cssColor(color(colors::surface));
    const QString muted = cssColor(color(colors::surfaceMuted));
    const QString border = cssColor(color(colors::border));
    const QString primary = cssColor(color(colors::primary));
    const QString secondary = cssColor(color(colors::textSecondary));
    const QString red = cssColor(color(colors::error));
    QColor tint = color(colors::error);
    tint.setAlphaF(0.08);
    const QString redTint = cssColor(tint);
    const QString gradient =
            u"qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #3B82F6, stop: 1 #6366F1)"_s;
    // The focus rules trade padding for border so that a button keeps its size when focused: a
    // mode button goes from 0 + 8 px to 2 + 6 px at the side, a chip from 1 + 10 px to 2 + 9 px.
    // In the chip rule the three-part arg() fills %1 to %3, and the second arg() then fills %4
    // with 28 / 2 = 14. Change a border and its padding together.
    return QStringList{
            u"QFrame#polishPanel { background: %1; border-radius: 12px; }"_s.arg(surface),
            u"QWidget#polishBody { background: %1; }"_s.arg(surface),
            u"QFrame#modeSwitch { background: %1; border-radius: 8px; }"_s.arg(muted),
            // Narrow enough that both English modes fit whole beside the tool buttons at 420 px.
            u"QPushButton#modeButton { border: none; border-radius: 6px; padding: 5px 8px;"
            " color: %1; background: transparent; }"_s.arg(secondary),
            u"QPushButton#modeButton[current=\"true\"] { background: %1; color: white; }"_s.arg(
                    gradient),
            // Their own edge shows the focus: no square of the style's inside the rounding.
            u"QPushButton#modeButton:focus { border: 2px solid %1; padding: 3px 6px;"
            " outline: none; }"_s.arg(primary),
            u"QPushButton#modeButton[current=\"true\"]:focus { border-color: %1; }"_s.arg(
                    kFocusOnFill),
            // A pill: the radius is half the chip's fixed height (a larger one is dropped).
            u"QPushButton#styleChip { border: 1px solid %1; border-radius: %4px;"
            " padding: 0px 10px; background: %2; color: %3; }"_s.arg(border, surface, secondary)
                    .arg(kStyleChipHeight / 2),
            u"QPushButton#styleChip[current=\"true\"] { background: %1; border-color: %1;"
            " color: white; }"_s.arg(primary),
            // The keyboard's focus: a stronger edge, dark on the filled chip.
            u"QPushButton#styleChip:focus { border: 2px solid %1; padding: 0px 9px;"
            " outline: none; }"_s.arg(primary),
            u"QPushButton#styleChip[current=\"true\"]:focus { border-color: %1; }"_s.arg(
                    kFocusOnFill),
            u"QFrame#explainCounter { border-radius: 10px; background: %1; }"_s.arg(muted),
            u"QFrame#explainCounter[over=\"true\"] { background: %1; }"_s.arg(redTint),
            u"QLabel#counterText { color: %1; font-size: 12px; }"_s.arg(secondary),
            u"QLabel#submitHint { color: %1; font-size: 11px; }"_s.arg(
                    cssColor(color(colors::textHint))),
            u"QFrame#explainCounter[over=\"true\"] QLabel#counterText { color: %1; }"_s.arg(red),
            u"QPushButton#addEngineButton { background: %1; color: white; border: none;"
            " border-radius: 8px; padding: 8px 18px; font-weight: 700; }"_s.arg(gradient),
            u"QFrame#polishCard, QFrame#explainCard { background: %1; border: 1px solid %2;"
            " border-radius: 8px; }"_s.arg(surface, border),
            u"QFrame#explainCard[failed=\"true\"] { border-color: %1; }"_s.arg(red),
            u"QFrame#errorBox { background: %1; border-radius: 6px; }"_s.arg(redTint),
            u"QLabel#engineName, QLabel#blockTitle { font-weight: 700; }"_s,
            u"QLabel#modelLine { color: %1; font-size: 12px; }"_s.arg(secondary),
            u"QLabel#errorText { color: %1; }"_s.arg(red),
            u"QLabel#answerText, QLabel#explanationText { font-size: 14px; }"_s,
            u"QToolButton#copyChip { border: 1px solid %1; border-radius: 10px; padding: 1px 6px;"
            " color: %2; font-size: 11px; }"_s.arg(border, primary),
            u"QToolButton#modeMenu::menu-indicator { image: none; width: 0px; }"_s,
            u"QMenu#displayModeMenu::item { min-height: 30px; padding: 0px 24px; }"_s,
    }
            .join(u'\n');
}

} // namespace

// The builders run first because they create the widgets that retranslate() and render() write to.
// The provider is kept by reference and used until the destructor, so it has to outlive the page;
// `speech` may be null, and either navigation callback may be empty.
PolishPage::PolishPage(PolishManagerProvider &polish, Speech *speech, Navigation navigation,
                       QWidget *parent)
    : QWidget(parent)
    , PageLifecycleMixin(this)
    , m_polish(polish)
    , m_speech(speech)
    , m_navigation(std::move(navigation))
{
    setObjectName(u"polishPage"_s);
    setStyleSheet(pageStyleSheet());

    auto *panel = new QFrame;
    panel->setObjectName(u"polishPanel"_s);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 8, 12, 8);
    panelLayout->setSpacing(8);
    panelLayout->addWidget(buildTopBar());

    auto *body = new QWidget;
    body->setObjectName(u"polishBody"_s);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(10);
    bodyLayout->addWidget(buildInput());
    bodyLayout->addWidget(buildActionRow());

    m_results = new QWidget(body);
    m_results->setObjectName(u"results"_s);
    auto *results = new QVBoxLayout(m_results);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(8);
    m_addEngine = new QPushButton(m_results);
    m_addEngine->setObjectName(u"addEngineButton"_s);
    m_addEngine->setIcon(MaterialIcon::icon(u"add"_s, Qt::white));
    m_addEngine->setCursor(Qt::PointingHandCursor);
    connect(m_addEngine, &QPushButton::clicked, this, &PolishPage::openEngineSettings);
    results->addWidget(m_addEngine, 0, Qt::AlignHCenter);
    // The cards get a layout of their own, so renderResults() can take them out and add new ones
    // without touching the add button, which stays above them.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(8);
    results->addLayout(m_cardsLayout);
    bodyLayout->addWidget(m_results);
    bodyLayout->addStretch(1); // the room left goes below the cards, never into them

    panelLayout->addWidget(workspace::scrollingBody(u"polishScroll"_s, body, panel), 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wrapWithLifecycleDetector(panel));

    connect(&m_polish, &PolishManagerProvider::changed, this, &PolishPage::render);
    // retranslate() has to come before render(): it resets m_renderedModes, and only then does
    // render() draw the input's placeholder in the new language. The cards follow last, so the
    // loops run over the cards render() has left in place. With `this` as context, the connection
    // ends with the page.
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this, [this] {
        retranslate();
        render();
        for (PolishResultCard *card : std::as_const(m_polishCards))
            card->retranslate();
        for (ExplainResultCard *card : std::as_const(m_explainCards))
            card->retranslate();
    });

    workspace::prepareVoice(m_speech);
    retranslate();
    render();
}

// Ends whatever the provider is still running for this page, then silences the speech object and
// puts its language back to en-US, as it is not owned here and lives on with the language set
// last. The members are still alive in this body, so a changed signal raised by the cancel can
// still be handled by render().
PolishPage::~PolishPage()
{
    m_polish.cancelAndReset();
    if (m_speech) {
        m_speech->stop();
        m_speech->setLanguage(u"en-US"_s);
    }
}

// Counts the text as submit() sends it, without the outer whitespace, so blanks at the ends do not
// use up the limit. The size is in UTF-16 units: "a b" counts 3, while a single emoji outside the
// basic plane counts 2.
int PolishPage::counterLength(const QString &text)
{
    return int(Helper::trimmed(text).size());
}

// Null when the engine has no card, and also in explain mode, where this list is empty. Don't keep
// the pointer: the next change of engines or mode replaces the cards.
PolishResultCard *PolishPage::polishCard(const QString &engineId) const
{
    for (PolishResultCard *card : m_polishCards) {
        if (card->engine().id == engineId)
            return card;
    }
    return nullptr;
}

ExplainResultCard *PolishPage::explainCard(const QString &engineId) const
{
    for (ExplainResultCard *card : m_explainCards) {
        if (card->engine().id == engineId)
            return card;
    }
    return nullptr;
}

// The mode buttons only tell the provider; their look changes when its signal reaches
// renderModes(). They take focus by Tab alone, so a click does not pull it out of the input.
QWidget *PolishPage::buildTopBar()
{
    auto *modes = new QFrame;
    modes->setObjectName(u"modeSwitch"_s);
    auto *modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(3, 3, 3, 3);
    modesLayout->setSpacing(2);
    const auto modeButton = [this, modes, modesLayout](const QString &name, MainMode mode) {
        auto *button = new QPushButton(modes);
        button->setObjectName(u"modeButton"_s);
        button->setFocusPolicy(Qt::TabFocus);
        button->setProperty("mode", name);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, mode] { m_polish.setMainMode(mode); });
        modesLayout->addWidget(button);
        return button;
    };
    m_explainMode = modeButton(u"explain"_s, MainMode::Explain);
    m_polishMode = modeButton(u"polish"_s, MainMode::Polish);

    auto *settings = WorkspaceTopBar::button(u"settingsButton"_s, u"settings"_s,
                                             [this] { openEngineSettings(); });
    auto *history = WorkspaceTopBar::button(u"historyButton"_s, u"history"_s, [this] {
        if (m_navigation.push)
            m_navigation.push(u"/polish-history"_s, {});
    });
    // Closing hides the window before it changes the route. Without a `go` callback the window is
    // still hidden and the route stays as it is.
    return new WorkspaceTopBar(modes, {settings, history}, [this] {
        PageWindow::of(this).hideWindow();
        if (m_navigation.go)
            m_navigation.go(u"/home"_s);
    });
}

QWidget *PolishPage::buildInput()
{
    m_input = new ExactTextEdit;
    m_input->setObjectName(u"polishInput"_s);
    // Typing goes to the input the moment the page opens.
    PageWindow::of(this).focusOnOpening = m_input;
    m_input->setTabChangesFocus(true);
    // Ctrl+Enter submits; Enter alone stays a line break.
    m_input->installEventFilter(this);
    // Always four lines high; longer texts scroll inside.
    const int lines = m_input->fontMetrics().lineSpacing() * kInputLines;
    const QMargins margins = m_input->contentsMargins();
    // The text height alone would cut into the last line, so the frame's margins and the
    // document's own margin, above and below, are added. With a line spacing of 20 px, no contents
    // margins and a document margin of 4 px, four lines give 80 + 0 + 0 + 2 * 4 = 88 px. It is
    // measured once, with the font the field has here.
    m_input->setFixedHeight(lines + margins.top() + margins.bottom()
                            + 2 * int(m_input->document()->documentMargin()));
    // The counter is drawn here directly and does not rely on the provider notifying about typed
    // text. The callback uses m_counter, which buildActionRow() creates only later, so nothing may
    // put text into the input before that has run.
    m_inputBox = new WorkspaceInputBox(m_input, [this](const QString &text) {
        m_polish.setInputText(text);
        renderCounter();
    });
    m_inputBox->setObjectName(u"inputBox"_s);
    // The submit key stays in sight below the text, which hides the placeholder.
    m_submitHint = new QLabel(m_inputBox);
    m_submitHint->setObjectName(u"submitHint"_s);
    m_inputBox->column()->addWidget(m_submitHint, 0, Qt::AlignRight);
    return m_inputBox;
}

QWidget *PolishPage::buildActionRow()
{
    auto *row = new QWidget;
    row->setObjectName(u"actionRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The chips share a container so that renderModes() can hide them all with one call in explain
    // mode; the stretch after it keeps the counter and the action button at the right edge either
    // way.
    m_styles = new QWidget(row);
    m_styles->setObjectName(u"modeSelector"_s);
    auto *styles = new QHBoxLayout(m_styles);
    styles->setContentsMargins(0, 0, 0, 0);
    styles->setSpacing(6);
    for (const StyleChip &chip : kStyleChips) {
        auto *button = new QPushButton(m_styles);
        button->setObjectName(u"styleChip"_s);
        button->setFixedHeight(kStyleChipHeight);
        button->setFocusPolicy(Qt::TabFocus); // a click leaves the focus in the input
        button->setProperty("styleKey", QString::fromLatin1(chip.key));
        button->setCursor(Qt::PointingHandCursor);
        const PolishMode mode = chip.mode;
        connect(button, &QPushButton::clicked, this,
                [this, mode] { m_polish.setPolishMode(mode); });
        styles->addWidget(button);
        m_styleChips.append(button);
    }
    layout->addWidget(m_styles);
    layout->addStretch();

    m_counter = new QFrame(row);
    m_counter->setObjectName(u"explainCounter"_s);
    auto *counter = new QHBoxLayout(m_counter);
    counter->setContentsMargins(8, 3, 8, 3);
    counter->setSpacing(4);
    m_counterIcon = new QLabel(m_counter);
    m_counterIcon->setObjectName(u"counterIcon"_s);
    m_counterText = new QLabel(m_counter);
    m_counterText->setObjectName(u"counterText"_s);
    counter->addWidget(m_counterIcon);
    counter->addWidget(m_counterText);
    layout->addWidget(m_counter);

    // The icon given here lasts only until the constructor's first render(), where renderModes()
    // picks the one for the current mode. The click runs the same submit() as Ctrl+Enter.
    m_action = new ActionButton(
            u"auto_fix_high"_s, std::nullopt, [this] { submit(); }, false,
            theme::color(theme::colors::primary), row);
    m_action->setObjectName(u"actionButton"_s);
    layout->addWidget(m_action);
    return row;
}

// Sets the texts that depend on the language alone. The placeholder depends on the mode as well,
// so it is left to renderModes(), and a caller has to follow up with render(). The result cards
// are not covered here; they translate themselves.
void PolishPage::retranslate()
{
    m_explainMode->setText(localizedText(u"sentence_explain"_s));
    m_polishMode->setText(localizedText(u"sentence_polish"_s));
    m_submitHint->setText(localizedText(u"ctrl_enter_to_submit"_s));
    m_renderedModes = -1; // the input's hint follows the mode: drawn with the modes next
    for (qsizetype i = 0; i < m_styleChips.size(); ++i)
        m_styleChips[i]->setText(localizedText(QString::fromLatin1(kStyleChips[i].key)));
    m_addEngine->setText(localizedText(u"add_engine"_s));
}

// Leaving the page drops the current run, as the destructor does. A page that is deactivated and
// then destroyed therefore calls cancelAndReset() twice.
void PolishPage::onPageDeactivated()
{
    qDebug().noquote() << u"🔴 润色页面失活-------"_s;
    m_polish.cancelAndReset();
}

void PolishPage::render()
{
    // Both modes are packed into one number to compare: a style value of 2 gives 4 in polish mode
    // and 5 in explain mode. The -1 set by retranslate() matches no pair of a non-negative style
    // value, which forces a redraw. The field has to be filled before the counter below is drawn,
    // since renderCounter() reads its length from the field and not from the provider.
    const bool explain = m_polish.mainMode() == MainMode::Explain;
    // Chunks notify too: the buttons are redrawn only when a mode changed.
    const int modes = (explain ? 1 : 0) + 2 * models::value(m_polish.polishMode());
    if (modes != m_renderedModes) {
        m_renderedModes = modes;
        renderModes();
    }

    // Typing has already put the text in the holder: only texts handed over by feature actions
    // change the field.
    m_inputBox->showText(m_polish.inputText());

    renderCounter();
    renderResults();
}

// Called by render() only when a mode changed or the language did, because it makes new icons for
// the buttons. The chips are updated in explain mode too, though hidden, so they are right as soon
// as the switch shows them again.
void PolishPage::renderModes()
{
    const bool explain = m_polish.mainMode() == MainMode::Explain;
    const QColor white(Qt::white);
    const QColor grey = theme::color(theme::colors::textSecondary);
    setFlag(m_explainMode, "current", explain);
    setFlag(m_polishMode, "current", !explain);
    m_explainMode->setIcon(MaterialIcon::icon(u"lightbulb_outline"_s, explain ? white : grey));
    m_polishMode->setIcon(MaterialIcon::icon(u"auto_fix_high"_s, explain ? grey : white));
    m_styles->setVisible(!explain);
    m_input->setPlaceholderText(
            localizedText(explain ? u"enter_text_to_explain"_s : u"enter_text_to_polish"_s));
    for (qsizetype i = 0; i < m_styleChips.size(); ++i) {
        const bool current = m_polish.polishMode() == kStyleChips[i].mode;
        setFlag(m_styleChips[i], "current", current);
        m_styleChips[i]->setIcon(MaterialIcon::icon(QString::fromLatin1(kStyleChips[i].icon),
                                                    current ? white : grey));
    }
    m_action->setIconName(explain ? u"lightbulb_outline"_s : u"auto_fix_high"_s);
}

void PolishPage::renderCounter()
{
    const bool explain = m_polish.mainMode() == MainMode::Explain;
    m_counter->setVisible(explain);
    if (!explain)
        return;
    const int length = counterLength(m_input->exactText());
    // A text of exactly the maximum length still counts as within the limit; one more unit turns
    // the flag on. This affects the display only: submit() does not consult it.
    const bool over = length > PolishManagerProvider::kMaxExplainLength;
    m_counterText->setText(QString::number(length) + u"/"_s
                           + QString::number(PolishManagerProvider::kMaxExplainLength));
    // The number changes with each key, the icon only when the limit is crossed. On the first pass
    // in explain mode the property is not yet valid, so the icon gets drawn even for a short text.
    if (m_counter->property("over").isValid() && m_counter->property("over").toBool() == over)
        return;
    setFlag(m_counter, "over", over);
    m_counterIcon->setPixmap(MaterialIcon::pixmap(
            over ? u"warning"_s : u"info_outline"_s,
            theme::color(over ? theme::colors::error : theme::colors::textSecondary), 14,
            devicePixelRatioF()));
}

// Brings the cards in line with the enabled engines. New engines start unfolded; a known id keeps
// its state, so cards rebuilt by a mode switch come back folded as the user left them. The reset
// for a new run comes last because it works on m_cardIds and on the cards that now exist.
void PolishPage::renderResults()
{
    const QList<Engine> engines = m_polish.enabledPolishEngines();
    const bool explain = m_polish.mainMode() == MainMode::Explain;
    m_addEngine->setVisible(engines.isEmpty());
    QStringList ids;
    for (const Engine &engine : engines) {
        ids.append(engine.id);
        if (!m_expandedStates.contains(engine.id))
            m_expandedStates.insert(engine.id, true);
    }
    // The ids are compared in order, so moving an engine rebuilds the cards as well as adding or
    // removing one. Reusing the cards otherwise matters: this runs for each chunk, and new widgets
    // each time would lose what the user is doing in them.
    if (ids != m_cardIds || explain != m_cardsExplain) {
        // A new engine list or mode builds the cards anew; a chunk never does.
        for (PolishResultCard *card : std::as_const(m_polishCards)) {
            card->detach();
            widgets::releaseLater(card, m_cardsLayout);
        }
        for (ExplainResultCard *card : std::as_const(m_explainCards)) {
            card->detach();
            widgets::releaseLater(card, m_cardsLayout);
        }
        // Both lists are emptied but only the one for the current mode is filled again, so at most
        // one of polishCard() and explainCard() finds a given engine.
        m_polishCards.clear();
        m_explainCards.clear();
        m_cardIds = ids;
        m_cardsExplain = explain;
        // The cards don't own their folding: they ask for it, toggle it or set it through these
        // three hooks, with m_expandedStates as the one place it is stored.
        const PolishCardHooks hooks{
                [this](const QString &id) { return m_expandedStates.value(id, true); },
                [this](const QString &id) { toggleExpanded(id); },
                [this](const QString &id, bool expanded) {
                    setExpanded(id, expanded);
                }};
        for (const Engine &engine : engines) {
            if (explain) {
                auto *card = new ExplainResultCard(engine, m_polish, m_speech, hooks, m_results);
                m_cardsLayout->addWidget(card);
                m_explainCards.append(card);
            } else {
                auto *card = new PolishResultCard(engine, m_polish, hooks, m_results);
                m_cardsLayout->addWidget(card);
                m_polishCards.append(card);
            }
        }
    }
    resetExpandedForNewRun();
}

// Applies each engine's display mode once per run. For later chunks of the same run the counter is
// unchanged and this returns at once, so a card the user opens during the run stays open: mode "2"
// folds it at the start, the user's click stores true, and nothing overwrites that until the next
// run. An engine without a stored mode counts as shown.
void PolishPage::resetExpandedForNewRun()
{
    const int counter = m_polish.runCounter();
    if (counter == m_lastSeenRunCounter)
        return;
    m_lastSeenRunCounter = counter;
    // Display mode "1" cards open with every run; "2" and "3" stay folded.
    const QMap<QString, QString> &modes = m_polish.collapsedStates();
    for (const QString &id : std::as_const(m_cardIds))
        m_expandedStates.insert(id,
                                modes.value(id, PolishManagerProvider::kModeShown)
                                        == PolishManagerProvider::kModeShown);
    syncCards();
}

void PolishPage::syncCards()
{
    for (PolishResultCard *card : std::as_const(m_polishCards))
        card->syncExpanded();
    for (ExplainResultCard *card : std::as_const(m_explainCards))
        card->syncExpanded();
}

void PolishPage::toggleExpanded(const QString &engineId)
{
    setExpanded(engineId, !m_expandedStates.value(engineId, true));
}

// The state is stored before the cards are told, because syncExpanded() is given no value and the
// hook reads it from the map. An id without a card is fine: the state waits there for the next
// card built.
void PolishPage::setExpanded(const QString &engineId, bool expanded)
{
    m_expandedStates.insert(engineId, expanded);
    if (PolishResultCard *card = polishCard(engineId))
        card->syncExpanded();
    if (ExplainResultCard *card = explainCard(engineId))
        card->syncExpanded();
}

// Reads the field itself and sends the trimmed text. Text made up of whitespace alone ends in a
// toast, and the provider is not called.
void PolishPage::submit()
{
    const QString trimmed = Helper::trimmed(m_input->exactText());
    if (trimmed.isEmpty()) {
        Notifier::toast(localizedText(u"please_enter_text"_s));
        return;
    }
    if (m_polish.mainMode() == MainMode::Explain)
        m_polish.handleExplain(trimmed);
    else
        m_polish.handlePolish(trimmed);
}

bool PolishPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Takes both the main and the keypad Enter. Ctrl is tested as a bit, so Ctrl+Shift+Enter
        // submits too. Holding the keys submits once, as the repeats are left to the editor;
        // returning true keeps the first press from reaching it.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ControlModifier) && !key->isAutoRepeat()) {
            submit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Shared by the top bar's settings button and the add button shown when no engine is enabled.
// Without a `push` callback the click does nothing.
void PolishPage::openEngineSettings()
{
    if (m_navigation.push)
        m_navigation.push(u"/translate-settings"_s, QVariantMap{{u"settingType"_s, 1}});
}
