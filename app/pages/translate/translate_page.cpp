/*
 * Lays out the translate page and keeps it in step with the providers that hold its state. User
 * input goes to the TranslateManagerProvider, and its changed signal comes back to render(), which
 * redraws the input area, languages and banner; engine changes go to renderResults(), which keeps
 * one card per listed engine. Fold states live in a map on the page, so they outlast the cards.
 * Changes in content height go through windowResize(), a timer that settles the window's height in
 * resizeTick(). The lifecycle callbacks decide whether leaving the page cancels running
 * translations or lets them go on.
 */
#include "pages/translate/translate_page.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/notifier.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "pages/translate/translate_input_field.h"
#include "providers/engines_provider.h"
#include "providers/favorite_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"
#include "widgets/click_filter.h"
#include "widgets/language_selector.h"
#include "widgets/loading_dots_widget.h"
#include "widgets/optimized_translation_result.h"
#include "widgets/page_window.h"
#include "widgets/release_later.h"
#include "widgets/speech.h"
#include "widgets/workspace_body.h"
#include "widgets/workspace_input_box.h"
#include "widgets/workspace_top_bar.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The page's own selectors, from the theme's tokens; the application sheet still applies.
QString pageStyleSheet()
{
    using namespace theme;
    // The colours are turned into text when this runs, which is once, in the constructor.
    const QString surface = cssColor(color(colors::surface));
    const QString border = cssColor(color(colors::border));
    const QString primary = cssColor(color(colors::primary));
    const QString secondary = cssColor(color(colors::textSecondary));
    const QString info = cssColor(color(colors::infoTint));
    // The selectors match on objectName, so a widget renamed in the code that builds it loses its
    // style without any error.
    return QStringList{
            u"QFrame#translatePanel { background: %1; border-radius: 12px; }"_s.arg(surface),
            u"QWidget#translateBody { background: %1; }"_s.arg(surface),
            u"QFrame#detectedChip { background: %1; border-radius: 10px; }"_s.arg(info),
            u"QLabel#detectedName, QLabel#recognizingText { color: %1; font-size: 12px; }"_s.arg(
                    primary),
            u"QLabel#recognitionDoneText { color: %1; font-size: 12px; }"_s.arg(
                    cssColor(color(colors::success))),
            u"QLabel#noTextFoundText { color: %1; font-size: 12px; }"_s.arg(
                    cssColor(color(colors::error))),
            u"QLabel#bannerText { color: %1; }"_s.arg(cssColor(color(colors::error))),
            u"QLabel#resultsTitle { font-weight: 700; }"_s,
            u"QLabel#imageEngineLine { color: %1; font-size: 12px; }"_s.arg(secondary),
            u"QFrame#resultCard { background: %1; border: 1px solid %2; border-radius: 8px; }"_s
                    .arg(surface, border),
            u"QLabel#engineName { font-weight: 700; }"_s,
            u"QToolButton#modeMenu::menu-indicator { image: none; width: 0px; }"_s,
            u"QLabel#modelLine, QLabel#errorText { color: %1; font-size: 12px; }"_s.arg(secondary),
            u"QLabel#translatedText { font-size: 14px; }"_s,
    }
            .join(u'\n');
}

// Gives 0 when there is no primary screen. The size is that of the whole screen, including the
// space taken by panels or a taskbar.
double primaryScreenHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().height() : 0.0;
}

} // namespace

// Builds the widgets first, then connects the signals, then fills in texts and state. The
// providers are held by reference and must outlive the page; `imageRecognition` and `speech` may
// be null. Most labels are created empty and get their text from retranslate().
TranslatePage::TranslatePage(TranslateManagerProvider &translate, EnginesProvider &engines,
                             SettingProvider &settings, FavoriteProvider &favorites,
                             ImageRecognitionProvider *imageRecognition, Speech *speech,
                             Navigation navigation, QWidget *parent)
    : QWidget(parent)
    , PageLifecycleMixin(this)
    , m_translate(translate)
    , m_engines(engines)
    , m_settings(settings)
    , m_favorites(favorites)
    , m_imageRecognition(imageRecognition)
    , m_speech(speech)
    , m_speechTurn(speech ? SpeechTurn::of(*speech) : std::make_shared<SpeechTurn>())
    , m_navigation(std::move(navigation))
    , m_screenHeight(&primaryScreenHeight)
{
    setObjectName(u"translatePage"_s);
    setStyleSheet(pageStyleSheet());
    m_resizeTimer.setInterval(intervals::scaled(kResizeInterval));
    connect(&m_resizeTimer, &QTimer::timeout, this, &TranslatePage::resizeTick);

    auto *panel = new QFrame;
    panel->setObjectName(u"translatePanel"_s);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 8, 12, 8);
    panelLayout->setSpacing(8);

    m_banner = new QWidget(panel);
    m_banner->setObjectName(u"accessibilityBanner"_s);
    auto *bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    const QColor red = theme::color(theme::colors::error);
    bannerLayout->addWidget(MaterialIcon::label(u"warning"_s, red, 16, m_banner));
    auto *bannerText = new QLabel(m_banner);
    bannerText->setObjectName(u"bannerText"_s);
    bannerText->setWordWrap(true);
    bannerLayout->addWidget(bannerText, 1);
    auto *grant = new QPushButton(m_banner);
    grant->setObjectName(u"grantButton"_s);
    connect(grant, &QPushButton::clicked, this,
            [this] { core::detach(m_settings.requestAccessAllowed()); }); // the holder lives on
    bannerLayout->addWidget(grant);
    panelLayout->addWidget(m_banner);
    panelLayout->addWidget(buildTopBar());

    auto *body = new QWidget;
    body->setObjectName(u"translateBody"_s);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(10);
    bodyLayout->addWidget(buildInputSection());
    m_imageEngineLine = new QLabel(body);
    m_imageEngineLine->setObjectName(u"imageEngineLine"_s);
    m_imageEngineLine->setTextFormat(Qt::PlainText);
    // The argument map carries settingType 2, while the add button below pushes the same route
    // with no arguments, which translateSettingsType() reads as 0.
    new ClickFilter(m_imageEngineLine, [this] {
        if (m_navigation.push)
            m_navigation.push(u"/translate-settings"_s, QVariantMap{{u"settingType"_s, 2}});
    });
    bodyLayout->addWidget(m_imageEngineLine);
    bodyLayout->addWidget(buildLanguageRow());

    m_results = new QWidget(body);
    m_results->setObjectName(u"resultsBlock"_s);
    auto *results = new QVBoxLayout(m_results);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(8);

    m_enginesLoading = new QWidget(m_results);
    m_enginesLoading->setObjectName(u"enginesLoading"_s);
    auto *loading = new QHBoxLayout(m_enginesLoading);
    loading->addWidget(new LoadingDotsWidget(m_enginesLoading));
    auto *loadingText = new QLabel(m_enginesLoading);
    loadingText->setObjectName(u"enginesLoadingText"_s);
    loading->addWidget(loadingText);
    loading->addStretch();
    results->addWidget(m_enginesLoading);

    m_enginesFailed = new QWidget(m_results);
    m_enginesFailed->setObjectName(u"enginesFailed"_s);
    auto *failed = new QVBoxLayout(m_enginesFailed);
    failed->setAlignment(Qt::AlignHCenter);
    failed->addWidget(MaterialIcon::label(u"warning"_s, theme::color(theme::colors::warning), 28,
                                          m_enginesFailed),
                      0, Qt::AlignHCenter);
    // The object names are the only handle on these two labels: retranslate() finds them by name
    // to set their text.
    for (const QString &name : {u"failedTitle"_s, u"failedHint"_s}) {
        auto *label = new QLabel(m_enginesFailed);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        failed->addWidget(label);
    }
    auto *reload = new ActionButton(u"refresh"_s, QString(), [this] {
        core::detach(m_engines.retryFetchEngines()); // the holder lives until exit
    });
    reload->setObjectName(u"reloadButton"_s);
    failed->addWidget(reload, 0, Qt::AlignHCenter);
    results->addWidget(m_enginesFailed);

    auto *addEngine = new ActionButton(u"add"_s, QString(), [this] {
        if (m_navigation.push)
            m_navigation.push(u"/translate-settings"_s, {});
    });
    addEngine->setObjectName(u"addEngineButton"_s);
    // Kept apart from the other result widgets because it shows only when loading has succeeded
    // and the engine list is empty.
    m_addEngine = addEngine;
    results->addWidget(m_addEngine, 0, Qt::AlignLeft);

    m_resultsHeader = new QWidget(m_results);
    m_resultsHeader->setObjectName(u"resultsHeader"_s);
    auto *header = new QHBoxLayout(m_resultsHeader);
    header->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(m_resultsHeader);
    title->setObjectName(u"resultsTitle"_s);
    header->addWidget(title);
    header->addStretch();
    m_expandAll = new ActionButton(u"expand_less"_s, QString(), [this] { toggleAllExpanded(); });
    m_expandAll->setObjectName(u"expandAllButton"_s);
    header->addWidget(m_expandAll);
    results->addWidget(m_resultsHeader);
    // Starts empty; rebuildCards() is what fills and orders this layout.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(8);
    results->addLayout(m_cardsLayout);
    bodyLayout->addWidget(m_results);
    bodyLayout->addStretch();

    panelLayout->addWidget(workspace::scrollingBody(u"translateScroll"_s, body, panel), 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding to this layout puts the whole tree under the page, which the findChild() calls in
    // retranslate() depend on.
    layout->addWidget(wrapWithLifecycleDetector(panel));

    connect(&m_translate, &TranslateManagerProvider::changed, this, &TranslatePage::render);
    // Three steps, because the texts live in three places: fixed labels in retranslate(), texts
    // that depend on state in render(), and the cards' own texts in the cards.
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this, [this] {
        retranslate();
        render();
        for (OptimizedTranslationResult *card : std::as_const(m_cards))
            card->retranslate();
    });
    connect(&m_settings, &SettingProvider::changed, this, &TranslatePage::render);
    connect(&m_engines, &EnginesProvider::changed, this, &TranslatePage::renderResults);
    // Recognition changes matter here only for the engine line, which render() shows once an image
    // has been processed; before that they are ignored.
    if (m_imageRecognition) {
        connect(m_imageRecognition, &ImageRecognitionProvider::changed, this, [this] {
            if (m_translate.imageOrcDone())
                render();
        });
    }

    workspace::prepareVoice(m_speech);
    // Runs after every widget has been built, since it dereferences the results of findChild()
    // without checking them.
    retranslate();
    render();
    renderResults();
    // Typing goes to the input the moment the page opens.
    m_window = &PageWindow::of(this);
    m_window->focusOnOpening = m_input;
    QTimer::singleShot(0, this, &TranslatePage::windowResize); // after the first frame
}

// Stops any speech still running and sets the engine back to en-US, because speakInput() leaves it
// on the last detected language.
TranslatePage::~TranslatePage()
{
    qDebug().noquote() << u"🔴 翻译页面失活-------11"_s;
    m_resizeTimer.stop();
    if (m_speech) {
        m_speech->stop();
        m_speech->setLanguage(u"en-US"_s);
    }
}

// Replaces where resizeTick() gets the screen height, which caps the window; the default asks the
// primary screen.
void TranslatePage::setScreenHeightSource(std::function<double()> source)
{
    m_screenHeight = std::move(source);
}

// The content height wins until it passes the allowed share of the screen. If that share came to
// 600, a total of 450 would stay 450 and a total of 900 would become 600.
double TranslatePage::targetWindowHeight(double total, double screenHeight)
{
    return std::min(total, kMaxScreenShare * screenHeight);
}

// m_cardIds and m_cards are parallel lists: the same index means the same engine. rebuildCards()
// refills both together, and code that changes one must change the other. Returns null for an
// engine without a card.
OptimizedTranslationResult *TranslatePage::card(const QString &engineId) const
{
    const qsizetype index = m_cardIds.indexOf(engineId);
    return index < 0 ? nullptr : m_cards.at(index);
}

QWidget *TranslatePage::buildTopBar()
{
    using Bar = WorkspaceTopBar;
    m_learningToggle = Bar::button(u"learningToggle"_s, u"school"_s, [this] {
        m_translate.setLearningModeSwitchEnabled(!m_translate.switchEnabled());
    });
    // Makes a click callback for a route. The route is captured by value, as the callback outlives
    // this method, and the navigation function is tested at the click because it may be empty.
    const auto push = [this](QString route) {
        return [this, route] {
            if (m_navigation.push)
                m_navigation.push(route, {});
        };
    };
    auto *favorites =
            Bar::button(u"favoritesButton"_s, u"favorite_border"_s, push(u"/favorites"_s));
    auto *history = Bar::button(u"historyButton"_s, u"history"_s, push(u"/translation-history"_s));
    auto *settings =
            Bar::button(u"settingsButton"_s, u"settings"_s, push(u"/translate-settings"_s));
    m_pin = Bar::button(u"pinButton"_s, u"push_pin"_s, [this] { togglePin(); });
    auto *sign = MaterialIcon::label(u"translate"_s, theme::color(theme::colors::primary), 22);
    // Hides the window before moving to the home route, so the home page does not flash up in it.
    return new Bar(sign, {m_learningToggle, favorites, history, settings, m_pin}, [this] {
        m_window->hideWindow();
        if (m_navigation.go)
            m_navigation.go(u"/home"_s);
    });
}

QWidget *TranslatePage::buildInputSection()
{
    // Enter in the field arrives here trimmed, whereas the translate button below passes the exact
    // text, spaces included.
    m_input = new TranslateInputField([this](QString trimmed) { translate(trimmed); });
    // Keeps the field usable when empty; its height is also part of the input section that
    // resizeTick() measures.
    m_input->setMinimumHeight(90);
    m_inputSection = new WorkspaceInputBox(
            m_input, [this](const QString &text) { m_translate.setInputText(text); });
    m_inputSection->setObjectName(u"inputSection"_s);
    QVBoxLayout *layout = m_inputSection->column();

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    // The chip and the three status widgets after it share one row. All are created here and
    // render() decides which of them show.
    m_detectedChip = new QFrame(m_inputSection);
    m_detectedChip->setObjectName(u"detectedChip"_s);
    auto *chip = new QHBoxLayout(m_detectedChip);
    chip->setContentsMargins(8, 2, 8, 2);
    chip->setSpacing(4);
    chip->addWidget(MaterialIcon::label(u"language"_s, theme::color(theme::colors::primary), 14,
                                        m_detectedChip));
    m_detectedName = new QLabel(m_detectedChip);
    m_detectedName->setObjectName(u"detectedName"_s);
    chip->addWidget(m_detectedName);
    bar->addWidget(m_detectedChip);

    m_recognizing = new QWidget(m_inputSection);
    m_recognizing->setObjectName(u"imageRecognizing"_s);
    auto *recognizing = new QHBoxLayout(m_recognizing);
    recognizing->setContentsMargins(0, 0, 0, 0);
    auto *recognizingText = new QLabel(m_recognizing);
    recognizingText->setObjectName(u"recognizingText"_s);
    recognizing->addWidget(recognizingText);
    recognizing->addWidget(new LoadingDotsWidget(m_recognizing));
    bar->addWidget(m_recognizing);

    m_recognitionDone = new QWidget(m_inputSection);
    m_recognitionDone->setObjectName(u"recognitionComplete"_s);
    auto *done = new QHBoxLayout(m_recognitionDone);
    done->setContentsMargins(0, 0, 0, 0);
    auto *doneText = new QLabel(m_recognitionDone);
    doneText->setObjectName(u"recognitionDoneText"_s);
    done->addWidget(doneText);
    done->addWidget(MaterialIcon::label(u"check_circle"_s, theme::color(theme::colors::success), 14,
                                        m_recognitionDone));
    bar->addWidget(m_recognitionDone);

    m_noTextFound = new QWidget(m_inputSection);
    m_noTextFound->setObjectName(u"noTextFound"_s);
    auto *noText = new QHBoxLayout(m_noTextFound);
    noText->setContentsMargins(0, 0, 0, 0);
    noText->addWidget(MaterialIcon::label(u"error_outline"_s, theme::color(theme::colors::error),
                                          14, m_noTextFound));
    auto *noTextLabel = new QLabel(m_noTextFound);
    noTextLabel->setObjectName(u"noTextFoundText"_s);
    noText->addWidget(noTextLabel);
    bar->addWidget(m_noTextFound);
    // Pushes the buttons to the right edge, so they stay put while the status widgets on the left
    // come and go.
    bar->addStretch();

    auto *speak = new ActionButton(u"volume_up"_s, std::nullopt, [this] { speakInput(); });
    speak->setObjectName(u"speakInputButton"_s);
    // The text is read at the click, so the copy holds what the field shows then, untrimmed.
    auto *copy = new ActionButton(u"content_copy"_s, std::nullopt,
                                  [this] { Helper::copyToClipboard(inputText()); });
    copy->setObjectName(u"copyInputButton"_s);
    auto *send = new ActionButton(u"translate"_s, std::nullopt, [this] { translate(inputText()); });
    send->setObjectName(u"translateButton"_s);
    bar->addWidget(speak);
    bar->addWidget(copy);
    bar->addWidget(send);
    layout->addLayout(bar);
    return m_inputSection;
}

// Both selectors work with display names and not language codes, and an automatic entry stands for
// no chosen language. chooseSource() and chooseTarget() turn the name back into a language.
QWidget *TranslatePage::buildLanguageRow()
{
    m_languageRow = new QWidget;
    m_languageRow->setObjectName(u"languageRow"_s);
    auto *layout = new QHBoxLayout(m_languageRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_source = new LanguageSelector(
            std::nullopt, [this](std::optional<QString> value) { chooseSource(std::move(value)); },
            localizedText(u"auto_detect"_s), m_languageRow);
    m_source->setObjectName(u"sourceSelector"_s);
    // Made in the row's order, which is the order Tab follows.
    auto *swap = new ActionButton(
            u"swap_horiz"_s, std::nullopt, [this] { swapLanguages(); }, false, std::nullopt,
            m_languageRow);
    swap->setObjectName(u"swapButton"_s);
    m_target = new LanguageSelector(
            std::nullopt, [this](std::optional<QString> value) { chooseTarget(std::move(value)); },
            localizedText(u"auto_select"_s), m_languageRow);
    m_target->setObjectName(u"targetSelector"_s);
    layout->addWidget(m_source, 1);
    layout->addWidget(swap);
    layout->addWidget(m_target, 1);
    return m_languageRow;
}

// Sets the texts that do not depend on provider state, looking most widgets up by object name. The
// names here must match those given while building, or the lookup gives null and the call on it
// crashes.
void TranslatePage::retranslate()
{
    findChild<QLabel *>(u"bannerText"_s)->setText(localizedText(u"accessibility_not_granted"_s));
    findChild<QPushButton *>(u"grantButton"_s)->setText(localizedText(u"grant_access"_s));
    findChild<QLabel *>(u"enginesLoadingText"_s)
            ->setText(localizedText(u"loading_translation_engines"_s));
    findChild<QLabel *>(u"failedTitle"_s)->setText(localizedText(u"failed_to_load_engines"_s));
    findChild<QLabel *>(u"failedHint"_s)
            ->setText(localizedText(u"please_check_network_and_retry"_s));
    findChild<ActionButton *>(u"reloadButton"_s)->setLabel(localizedText(u"reload"_s));
    static_cast<ActionButton *>(m_addEngine)->setLabel(localizedText(u"add_engine"_s));
    findChild<QLabel *>(u"resultsTitle"_s)->setText(localizedText(u"translation_results"_s));
    findChild<QLabel *>(u"recognizingText"_s)->setText(localizedText(u"image_recognizing"_s));
    findChild<QLabel *>(u"recognitionDoneText"_s)
            ->setText(localizedText(u"recognition_complete"_s));
    findChild<QLabel *>(u"noTextFoundText"_s)->setText(localizedText(u"no_text_in_image"_s));
    findChild<ActionButton *>(u"swapButton"_s)->setToolTip(localizedText(u"swap_language"_s));
    m_source->setAutoLabel(localizedText(u"auto_detect"_s));
    m_target->setAutoLabel(localizedText(u"auto_select"_s));
    m_input->retranslate();
    // The label follows m_allExpanded, so a change of language does not reset it to the wrong
    // action.
    m_expandAll->setLabel(localizedText(m_allExpanded ? u"collapse_all"_s : u"expand_all"_s));
}

QString TranslatePage::inputText() const
{
    return m_input->exactText();
}

// Draws everything except the engine cards, from provider state and the pin flag alone. It can run
// any number of times and in any order with the signals that trigger it.
void TranslatePage::render()
{
    m_banner->setVisible(!m_settings.isAccessAllowed());

    // Two-state buttons: filled when on, outlined when off; only the learning switch is tinted.
    const bool learning = m_translate.switchEnabled();
    m_learningToggle->setColor(learning ? std::optional(theme::color(theme::colors::highlight))
                                        : std::nullopt);
    m_learningToggle->setOutlined(!learning);
    m_learningToggle->setToolTip(
            localizedText(learning ? u"learning_mode_enabled"_s : u"learning_mode_disabled"_s));
    m_pin->setOutlined(!m_isPinned);

    const bool recognizing = m_translate.isRecognizingImage();
    m_input->setRecognizing(recognizing);
    const auto &detected = m_translate.detectedSourceLanguage();
    m_detectedChip->setVisible(detected.has_value());
    if (detected)
        m_detectedName->setText(localizedText(u"detected_as"_s) + detected->name().toString());
    m_recognizing->setVisible(recognizing);
    // The finished mark gives way to the chip: once a language has been detected, only the chip
    // shows. With an image done, no recognition running and nothing detected yet, the mark is
    // visible.
    m_recognitionDone->setVisible(!recognizing && m_translate.imageOrcDone() && !detected);
    const auto &results = m_translate.translationResults();
    // `results` is tested first because there may be no result map at all. The image key in it is
    // what brings up the "no text" notice.
    m_noTextFound->setVisible(!recognizing && results
                              && results->contains(TranslateManagerProvider::kImageResultKey));

    m_imageEngineLine->setVisible(m_translate.imageOrcDone());
    if (m_translate.imageOrcDone()) {
        QString name;
        // Both the provider and a chosen engine are needed for a name. If either is missing, or
        // the name is empty, the line shows the built-in recognition text.
        if (m_imageRecognition && m_imageRecognition->selectedImageRecognitionEngine())
            name = m_imageRecognition->selectedImageRecognitionEngine()->name;
        m_imageEngineLine->setText(localizedText(u"image_recognition_engine_prefix"_s)
                                   + (name.isEmpty() ? localizedText(u"built_in_ocr"_s) : name)
                                   + u" ✎"_s);
    }

    // No chosen language shows the automatic entry.
    const auto languageName = [](const std::optional<Language> &language, const QString &key) {
        return language ? language->name().toString() : localizedText(key);
    };
    m_source->setValue(languageName(m_translate.sourceLanguage(), u"auto_detect"_s));
    m_target->setValue(languageName(m_translate.targetLanguage(), u"auto_select"_s));

    // Typing has already put the text in the holder: only texts handed over by feature actions
    // or recognised in an image change the field.
    m_inputSection->showText(m_translate.inputText());
}

// Shows one of four states, tested in this order: loading, failed, no engines, cards. If the
// provider reports loading and an error together, only the loading row shows.
void TranslatePage::renderResults()
{
    const bool loading = m_engines.isLoading();
    const bool failed = !loading && m_engines.hasError();
    const QList<Engine> available = m_engines.availableEngines();
    m_enginesLoading->setVisible(loading);
    m_enginesFailed->setVisible(failed);
    m_addEngine->setVisible(!loading && !failed && available.isEmpty());
    const bool cards = !loading && !failed && !available.isEmpty();
    m_resultsHeader->setVisible(cards);
    // Stays empty unless cards are to be shown, so a reload or a failure removes the present
    // cards. They are created anew afterwards, with their fold states taken from m_expandedStates.
    QList<QString> ids;
    if (cards) {
        for (const Engine &engine : available)
            ids.append(engine.id);
    }
    // The comparison covers order as well as content, so moving an engine rebuilds too. A change
    // that leaves the ids alone, such as a new name, does not touch the cards here.
    if (ids != m_cardIds)
        rebuildCards(ids);
}

// Brings the cards in line with `engineIds` in three passes: release those no longer listed, reuse
// or create the rest, then refill the layout and both lists. Going from A, B, C to C, A, D
// releases B, keeps the cards of C and A, creates D and shows them as C, A, D.
void TranslatePage::rebuildCards(const QList<QString> &engineIds)
{
    // Cards of engines that stay are kept: a card lives as long as its engine is listed.
    QList<OptimizedTranslationResult *> cards;
    for (OptimizedTranslationResult *card : std::as_const(m_cards)) {
        // The old lists are left untouched during this pass, as the next one still looks up kept
        // cards by their old index. Released cards drop out when the lists are cleared.
        if (!engineIds.contains(card->engine().id)) {
            card->detach();
            widgets::releaseLater(card, m_cardsLayout);
        }
    }
    for (const QString &id : engineIds) {
        OptimizedTranslationResult *card = nullptr;
        const qsizetype index = m_cardIds.indexOf(id);
        if (index >= 0) {
            card = m_cards.at(index);
        } else {
            const Result<Engine> engine = m_engines.getEngine(id);
            // An engine that cannot be fetched gets no card and no id. The lists then differ from
            // the engine list, so the next engine change tries again.
            if (!engine)
                continue;
            // Entered before the card is constructed, so the expanded hook has a stored answer
            // from the start. An entry already there is kept, which restores the fold of an engine
            // that comes back.
            if (!m_expandedStates.contains(id))
                m_expandedStates.insert(id, true);
            // The card reaches the page only through these hooks: read and change its fold state,
            // read the input text, ask for a new window height. The speech turn is shared with the
            // page and the other cards.
            OptimizedTranslationResult::PageHooks hooks{
                    [this](const QString &engineId) {
                        return m_expandedStates.value(engineId, true);
                    },
                    [this](const QString &engineId, std::optional<bool> status) {
                        toggleEngineExpanded(engineId, status);
                    },
                    [this] { return inputText(); }, [this] { windowResize(); }, m_speechTurn};
            card = new OptimizedTranslationResult(engine.value(), m_translate, m_engines,
                                                  m_favorites, m_speech, std::move(hooks),
                                                  m_results);
        }
        cards.append(card);
    }
    // Both lists are refilled from the cards that exist, not from `engineIds`, so they stay the
    // same length when an engine was skipped above.
    m_cards.clear();
    m_cardIds.clear();
    for (OptimizedTranslationResult *card : cards) {
        m_cardsLayout->addWidget(card); // re-adding moves a kept card into the list's order
        m_cards.append(card);
        m_cardIds.append(card->engine().id);
    }
    initializeExpandedStates();
}

// Adds missing entries only. Overwriting existing ones would unfold cards the user has folded each
// time the engine list changes.
void TranslatePage::initializeExpandedStates()
{
    for (const QString &id : std::as_const(m_cardIds)) {
        if (!m_expandedStates.contains(id))
            m_expandedStates.insert(id, true);
    }
}

// A given `status` is set as it is; without one the state flips, and an unknown engine counts as
// expanded, so its first flip folds it. The common button follows: with A open and B folded,
// flipping B makes all of them open and the button offers to collapse.
void TranslatePage::toggleEngineExpanded(const QString &engineId, std::optional<bool> status)
{
    const bool value = status ? *status : !m_expandedStates.value(engineId, true);
    m_expandedStates.insert(engineId, value);
    m_allExpanded = std::ranges::all_of(m_expandedStates, [](bool expanded) { return expanded; });
    m_expandAll->setIconName(m_allExpanded ? u"expand_less"_s : u"expand_more"_s);
    m_expandAll->setLabel(localizedText(m_allExpanded ? u"collapse_all"_s : u"expand_all"_s));
    // The state is stored first because syncExpanded() may read it back through the hook. An
    // engine without a card only has its state recorded.
    if (OptimizedTranslationResult *target = card(engineId))
        target->syncExpanded();
}

// Flips the common flag and writes it to every entry. With A open and B folded the flag is false,
// so the first press opens both and the second folds both.
void TranslatePage::toggleAllExpanded()
{
    m_allExpanded = !m_allExpanded;
    for (auto it = m_expandedStates.begin(); it != m_expandedStates.end(); ++it)
        it.value() = m_allExpanded;
    m_expandAll->setIconName(m_allExpanded ? u"expand_less"_s : u"expand_more"_s);
    m_expandAll->setLabel(localizedText(m_allExpanded ? u"collapse_all"_s : u"expand_all"_s));
    for (OptimizedTranslationResult *card : std::as_const(m_cards))
        card->syncExpanded();
    // Asked for once, after all cards have been told, so the timer measures the combined change.
    windowResize();
}

// The window flag has to be set before update(), which is called to apply it.
void TranslatePage::togglePin()
{
    m_isPinned = !m_isPinned;
    m_pin->setOutlined(!m_isPinned);
    // Kept above other windows while this page is shown, never on the pages pushed over it.
    m_window->alwaysOnTop = m_isPinned;
    m_window->update();
}

// Starts the translation and returns at once. Results arrive later through the provider's changed
// signal, so callers must not expect them after this call.
void TranslatePage::translate(const QString &text)
{
    core::detach(m_translate.handleTranslate(text)); // the holder lives until exit
}

// Needs a detected language to pick a voice and does nothing without one. Only then does it look
// at the text, so the "no text" message appears only when a language is known.
void TranslatePage::speakInput()
{
    const auto &detected = m_translate.detectedSourceLanguage();
    if (!detected)
        return;
    const QString text = inputText();
    if (text.isEmpty()) {
        Notifier::toast(localizedText(u"no_text_to_speak"_s));
        return;
    }
    if (!m_speech) {
        qDebug().noquote() << u"Error while speaking: "_s + u"no speech engine"_s;
        return;
    }
    // The language is set before speak(), since the engine may still hold the one used for an
    // earlier text.
    m_speech->setLanguage(LanguageData::getTtsLanguageCode(detected->isoCode()).toString());
    // Records the page as the present speaker in the turn shared with the cards, before the speech
    // begins.
    m_speechTurn->speaker = this;
    m_speech->speak(text);
}

// A name that matches no known language leaves the stored source as it was. The translation is
// started again in every case, unlike in chooseTarget(), which first checks the text and the
// running requests.
void TranslatePage::chooseSource(std::optional<QString> value)
{
    // The automatic entry is recognised by its text in the current language, so it has to be the
    // same string that render() and the selector's automatic label use.
    if (!value || *value == localizedText(u"auto_detect"_s)) {
        m_translate.setSourceLanguage(std::nullopt);
    } else if (const Result<Language> language = LanguageData::getLanguagesByName(*value)) {
        m_translate.setSourceLanguage(language.value());
    }
    translate(inputText());
}

// Stores the target like chooseSource() does the source, but translates only if the trimmed text
// is not empty, passes the provider's check and no engine is still loading. With one engine
// loading, the new target is stored and no request starts.
void TranslatePage::chooseTarget(std::optional<QString> value)
{
    if (!value || *value == localizedText(u"auto_select"_s)) {
        m_translate.setTargetLanguage(std::nullopt);
    } else if (const Result<Language> language = LanguageData::getLanguagesByName(*value)) {
        m_translate.setTargetLanguage(language.value());
    }
    const QString trimmed = inputText().trimmed();
    const auto &loading = m_translate.loadingStates();
    const bool anyLoading = std::ranges::any_of(loading, [](bool each) { return each; });
    if (!trimmed.isEmpty() && TranslateManagerProvider::checkTranslateTextIsValid(trimmed)
        && !anyLoading)
        translate(trimmed);
}

// Needs a chosen source; with automatic detection there is nothing to move to the target side. The
// target may be unset: English to automatic becomes automatic to English.
void TranslatePage::swapLanguages()
{
    const std::optional<Language> source = m_translate.sourceLanguage();
    if (!source)
        return;
    // Both values are held in local copies before the first setter runs, so overwriting the source
    // cannot lose it.
    const std::optional<Language> target = m_translate.targetLanguage();
    m_translate.setSourceLanguage(target);
    m_translate.setTargetLanguage(source);
    translate(inputText());
}

// Asks for a new height without measuring yet, as layouts may not have settled. Calls may come in
// bursts, for example from several cards, and one running timer serves them all.
void TranslatePage::windowResize()
{
    if (m_isPageInactive) {
        m_resizeTimer.stop();
        return;
    }
    // Starting a QTimer that is already active would begin its interval again, so frequent calls
    // could put off the tick for as long as they kept coming.
    if (!m_resizeTimer.isActive())
        m_resizeTimer.start();
}

// Measures the visible sections, adds the fixed extra height and resizes the window once, then
// stops the timer. It stops as well when the total is the same as last time or the window has no
// size. Only a page not yet laid out, or one that has gone inactive, leaves it running for another
// tick.
void TranslatePage::resizeTick()
{
    // Asks whether the section would show if its window did. A section hidden by the page counts
    // as 0, while a hidden window does not by itself bring the heights to 0.
    const auto measured = [](const QWidget *section) {
        return section && section->isVisibleTo(section->window()) ? section->height() : 0;
    };
    // A card that is folding counts at the height its fold ends at, so that a tick mid-fold
    // does not leave the window at a passing height.
    int results = measured(m_results);
    // Skipped when the results are hidden, as the folds add nothing then. With a block of 300 and
    // one card reporting -80, the results count as 220 from the first tick of the fold.
    if (results > 0) {
        for (const OptimizedTranslationResult *card : std::as_const(m_cards))
            results += card->foldRemaining();
    }
    const int sections = measured(m_inputSection) + measured(m_languageRow) + results;
    if (sections == 0)
        return; // not laid out yet: the timer keeps ticking
    const double total = sections + kExtraHeight;
    // Compares with the last total and not with the window's real height, so a height the user has
    // set by hand is kept until the content changes.
    if (qFuzzyCompare(total, m_lastWindowHeight)) {
        m_resizeTimer.stop();
        return;
    }
    // The full total is stored, before the cap by screen height. Content that grows beyond the cap
    // therefore still counts as a change, though the window stays at the capped height.
    m_lastWindowHeight = total;
    const double target = targetWindowHeight(total, m_screenHeight ? m_screenHeight() : 0.0);
    const QSizeF size = m_window->windowSize();
    if (size.isEmpty()) {
        m_resizeTimer.stop();
        return;
    }
    if (m_isPageInactive)
        return; // the next tick ends the timer: the total is unchanged
    // Only the height follows the content; the width is passed back unchanged.
    m_window->resizeWindow(QSizeF(size.width(), target));
    m_resizeTimer.stop();
}

void TranslatePage::onPageActivated()
{
    // Cleared before the provider is told, so a resize asked for in response is not refused by
    // windowResize().
    m_isPageInactive = false;
    qDebug().noquote() << u"🟢 翻译页面激活-------"_s;
    m_translate.onPageActivated();
}

void TranslatePage::onPageDeactivated()
{
    qDebug().noquote() << u"🔴 翻译页面失活-------"_s;
    // Without a route function the name is empty, which counts as having left the page.
    const QString route =
            m_navigation.currentRouteName ? m_navigation.currentRouteName() : QString();
    if (route == u"/translate"_s)
        return; // the window was hidden on the route: running translations go on
    // From here windowResize() starts no new timer, and the provider drops the work of this page.
    // Neither happens when only the window was hidden, so results that arrive then can still set
    // its height.
    m_isPageInactive = true;
    m_translate.cancelAndResetOnPageLeave();
}
