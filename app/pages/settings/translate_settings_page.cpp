/*
 * Builds the engine settings page: an engine list on the left with its import and export buttons,
 * and the create and edit form on the right. The constructor creates the widgets, connects the
 * providers and the form to renderList(), starts the loads and then draws the list once from what
 * is already held. From then on provider changes and form edits lead back to renderList(), so the
 * list is redrawn from held state. Switch changes go through toggleEngineLocalState(), which
 * applies the limit before it writes to a provider. The back button, Escape and the window's close
 * all end in leave(), which runs once.
 */
#include "pages/settings/translate_settings_page.h"

#include "core/detach.h"
#include "core/notifier.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/engine_cards.h"
#include "pages/settings/engine_form_pane.h"
#include "pages/settings/engine_import_run.h"
#include "providers/engines_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/polish_manager_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/history_details_kit.h"
#include "widgets/page_window.h"
#include "widgets/unified_settings_controls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using engine_cards::label;

namespace {

// Scroll areas show the page's own background.
const QString kTransparentScroll = QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: "
        "transparent; }");

} // namespace

// The setting type is clamped here once, so the rest of the page can compare it and use it as an
// index without checking: 0, 1 and 2 are kept, while -1 or 7 becomes 0. Services and hooks are
// moved into members first because the body already reads them when it makes the form and the
// connections.
TranslateSettingsPage::TranslateSettingsPage(int settingType, TranslateSettingsServices services,
                                             TranslateSettingsHooks hooks, bool embedded,
                                             QWidget *parent)
    : QWidget(parent)
    , m_settingType(settingType >= 0 && settingType <= 2 ? settingType : 0)
    , m_services(std::move(services))
    , m_hooks(std::move(hooks))
    , m_embedded(embedded)
{
    setObjectName(u"translateSettingsPage"_s);
    setProperty("surface", u"page"_s);
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute a rule for the page's surface would have no effect.
    setAttribute(Qt::WA_StyledBackground);

    // Must run before the first renderList() below, because the fade times in m_firstShown are
    // milliseconds read from this clock.
    m_sinceStart.start();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything visible sits in this one child, so leave() can blank the page with a single
    // hide() while the page object itself stays alive.
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The engine list pane.
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(20, 20, 20, 20);
    leftLayout->setSpacing(theme::spacing::m);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(theme::spacing::s);
    if (!m_embedded) {
        // Pushed over another page: the way back, as on the other pushed pages.
        QPushButton *back = historykit::iconButton(
                u"arrow_back"_s, theme::color(theme::colors::textPrimary), left, u"backButton"_s);
        connect(back, &QPushButton::clicked, this, &TranslateSettingsPage::leave);
        heading->addWidget(back);
        // A QShortcut reacts in the whole window by default, not just when the page has the focus,
        // hence the focus check in the handler. No focus at all counts as the page's own.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, this, [this] {
            // Not while something outside the page holds the keyboard (the loading overlay).
            const QWidget *focus = window()->focusWidget();
            if (!focus || focus == this || isAncestorOf(focus))
                leave();
        });
    }
    heading->addWidget(label(u"🔧 "_s + localizedText(u"engine_list"_s), "title"), 1);
    leftLayout->addLayout(heading);
    // Indexed by m_settingType, so the order must stay translation, polish, image recognition, and
    // a new type needs an entry here as well as a wider clamp in the constructor.
    static const char *const subtitles[] = {"manage_your_exclusive_translation_engines",
                                            "manage_your_exclusive_polish_engines",
                                            "manage_your_exclusive_image_recognition_engines"};
    leftLayout->addWidget(
            label(localizedText(QString::fromLatin1(subtitles[m_settingType])), "secondary"));

    auto *actions = new QHBoxLayout;
    auto *group = new QFrame;
    group->setObjectName(u"importExportGroup"_s);
    // The rule names the object on purpose: a bare QFrame selector would also reach the divider
    // inside the group and give it a border and rounded corners of its own.
    group->setStyleSheet(
            u"QFrame#importExportGroup { background: "_s
            + theme::cssColor(theme::color(theme::colors::surface)) + u"; border: 1px solid "_s
            + theme::cssColor(theme::color(theme::colors::border)) + u"; border-radius: 8px; }"_s);
    auto *groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
    // Makes one borderless half of the group and ties its click to a member function of the page.
    // The button starts without a parent; adding it to groupLayout, which is already installed on
    // the group, gives it one.
    const auto groupButton = [this](const char *name, const QString &icon, const QString &text,
                                    void (TranslateSettingsPage::*action)()) {
        auto *button = new QPushButton(
                MaterialIcon::icon(icon, theme::color(theme::colors::textSecondary)), text);
        button->setObjectName(QString::fromLatin1(name));
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        button->setStyleSheet(u"QPushButton { border: none; padding: 6px 12px; color: "_s
                              + theme::cssColor(theme::color(theme::colors::textPrimary))
                              + u"; }"_s);
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    groupLayout->addWidget(groupButton("exportButton", u"download"_s,
                                       localizedText(u"export_engines"_s),
                                       &TranslateSettingsPage::exportEngines));
    auto *divider = new QFrame;
    divider->setFixedWidth(1);
    divider->setStyleSheet(u"background: "_s + theme::cssColor(theme::color(theme::colors::border))
                           + u";"_s);
    groupLayout->addWidget(divider);
    groupLayout->addWidget(groupButton("importButton", u"upload"_s,
                                       localizedText(u"import_engines"_s),
                                       &TranslateSettingsPage::importEngines));
    actions->addWidget(group);
    actions->addStretch();
    auto *newButton =
            new QPushButton(MaterialIcon::icon(u"add"_s, theme::color(theme::colors::primaryText)),
                            localizedText(u"create_new"_s));
    newButton->setObjectName(u"newEngineButton"_s);
    newButton->setProperty("buttonType", u"small"_s);
    newButton->setCursor(Qt::PointingHandCursor);
    connect(newButton, &QPushButton::clicked, this, &TranslateSettingsPage::showNewForm);
    actions->addWidget(newButton);
    leftLayout->addLayout(actions);

    // An import that lasts goes on in the background: how far it is, while the user may leave.
    m_importProgress = new QWidget;
    m_importProgress->setObjectName(u"importProgress"_s);
    auto *progressColumn = new QVBoxLayout(m_importProgress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(theme::spacing::xs);
    m_importProgressText = label(QString(), "secondary", m_importProgress);
    m_importProgressText->setObjectName(u"importProgressText"_s);
    progressColumn->addWidget(m_importProgressText);
    m_importProgressBar = new QProgressBar(m_importProgress);
    m_importProgressBar->setObjectName(u"importProgressBar"_s);
    m_importProgressBar->setTextVisible(false);
    m_importProgressBar->setFixedHeight(6);
    progressColumn->addWidget(m_importProgressBar);
    QLabel *background =
            label(localizedText(u"import_goes_on_in_background"_s), "secondary", m_importProgress);
    // Without wrapping, the full length of this translated sentence would become the label's
    // minimum width and could force the whole list pane wider.
    background->setWordWrap(true);
    progressColumn->addWidget(background);
    // Stays hidden until followImport(), called at the end of the constructor, has a running
    // import to show.
    m_importProgress->hide();
    leftLayout->addWidget(m_importProgress);

    // The user's engines could not be read: said here rather than shown as no engines at all.
    m_storeBanner = new QFrame;
    m_storeBanner->setObjectName(u"storeErrorBanner"_s);
    m_storeBanner->setProperty("settings", u"dangerNote"_s);
    m_storeBanner->setAttribute(Qt::WA_StyledBackground);
    auto *bannerRow = new QHBoxLayout(m_storeBanner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    bannerRow->addWidget(MaterialIcon::label(u"warning"_s, theme::color(theme::colors::error), 18,
                                             m_storeBanner),
                         0, Qt::AlignTop);
    m_storeBannerText = label(QString(), "secondary", m_storeBanner);
    m_storeBannerText->setProperty("settings", u"dangerText"_s);
    bannerRow->addWidget(m_storeBannerText, 1);
    m_storeBanner->hide();
    leftLayout->addWidget(m_storeBanner);

    m_listScroll = new QScrollArea;
    m_listScroll->setObjectName(u"engineListScroll"_s);
    // Lets the holder take the width of the viewport, so the cards follow the pane when the window
    // is resized instead of staying at their size hint.
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setStyleSheet(kTransparentScroll);
    auto *listHolder = new QWidget;
    m_listLayout = new QVBoxLayout(listHolder);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_cardList = new QWidget;
    m_cardList->setObjectName(u"engineList"_s);
    m_cardLayout = new QVBoxLayout(m_cardList);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(16);
    m_cardColumn = new QWidget;
    m_cardColumn->setObjectName(u"engineCardColumn"_s);
    m_columnLayout = new engine_cards::CardColumnLayout(m_cardColumn);
    // The same 16 pixels as in m_cardLayout, so the gap between the card column and its neighbour
    // equals the gap between two cards.
    m_columnLayout->setSpacing(16);
    m_cardLayout->addWidget(m_cardColumn);
    // Takes up the spare height, so a short list stays at the top instead of being spread over the
    // pane.
    m_cardLayout->addStretch();
    m_listLayout->addWidget(m_cardList);
    // Drives the step-by-step building of cards. With a zero interval it fires on a coming turn of
    // the event loop, and being single-shot it runs one step per start, so buildCards() has to
    // start it again while cards are missing.
    m_buildStep = new QTimer(this);
    m_buildStep->setSingleShot(true);
    m_buildStep->setInterval(0);
    connect(m_buildStep, &QTimer::timeout, this, &TranslateSettingsPage::buildCards);
    // The holder's layout has to exist before this call; QScrollArea does not show a widget whose
    // layout is added later.
    m_listScroll->setWidget(listHolder);
    // Rows scrolled or grown into sight get their cards before they are painted.
    connect(m_listScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TranslateSettingsPage::buildShownCards);
    // A taller viewport can uncover rows while the scroll bar keeps its value, so valueChanged
    // alone would miss them.
    m_listScroll->viewport()->installEventFilter(this);
    leftLayout->addWidget(m_listScroll, 1);
    // Stretch 2 here against 3 for the form: in a window 1200 wide the list gets about 480 and the
    // form about 720, as far as their minimum widths allow.
    row->addWidget(left, 2);

    auto *line = new QFrame;
    line->setFixedWidth(1);
    line->setStyleSheet(u"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 transparent, "
                        u"stop:0.5 "_s
                        + theme::cssColor(theme::color(theme::colors::border))
                        + u", stop:1 transparent);"_s);
    row->addWidget(line);

    // The two hooks are copied into the form, so m_hooks keeps its own. The form shares the page's
    // engines provider, which must outlive both.
    m_form = new EngineFormPane(m_settingType, m_services.engines, m_services.api,
                                {m_hooks.isLoggedIn, m_hooks.openUrl});
    row->addWidget(m_form, 3);
    connect(m_form, &EngineFormPane::editingChanged, this, &TranslateSettingsPage::renderList);
    // A saved engine is switched on right away. The last argument turns the toast off: with five
    // engines already on, the new one is saved but stays off without a message.
    connect(m_form, &EngineFormPane::saved, this,
            [this](const Engine &engine) { toggleEngineLocalState(engine, true, false); });
    connect(m_form, &EngineFormPane::actionFinished, this, &TranslateSettingsPage::actionFinished);

    // The page is the receiver of these connections, so Qt drops them when it is destroyed and a
    // provider that lives longer never calls into a dead page. The polish and recognition holders
    // are optional and may be null.
    connect(&m_services.engines, &EnginesProvider::changed, this,
            &TranslateSettingsPage::renderList);
    if (m_services.polish)
        connect(m_services.polish, &PolishManagerProvider::changed, this,
                &TranslateSettingsPage::renderList);
    if (m_services.recognition)
        connect(m_services.recognition, &ImageRecognitionProvider::changed, this,
                &TranslateSettingsPage::renderList);

    // A page the engine list outlives: the reload finishes without it.
    core::detach(m_services.engines.fetchEngines());
    m_form->loadCompanies();
    if (!m_embedded)
        initWindowManager();
    // Only the polish page switches engines through this holder's states, so the other types skip
    // the load.
    if (m_settingType == 1 && m_services.polish)
        core::detach(m_services.polish->loadLocalSettings());

    // Comes after all widgets and connections exist. It does not wait for the detached loads,
    // whose results arrive later through the changed signals.
    renderList();
    followImport(EngineImportRun::current());
}

// Child widgets go with Qt's parent tree. The providers in m_services are borrowed and are not
// deleted here.
TranslateSettingsPage::~TranslateSettingsPage() = default;

// Called for the stand-alone page only; an embedded page must not touch the window settings of its
// host.
void TranslateSettingsPage::initWindowManager()
{
    // Applied once this page's route is the current one, never to the page below it.
    PageWindow &window = PageWindow::of(this);
    window.placement = PageWindow::Placement{{1200, 800}, {420, 400}, {2000, 2000}};
    window.skipTaskbar = false;
    window.showOnFirstActivation = true;
    window.preventClose = true;
    // Sends the window's close through leave(), so it goes back one route just like the back
    // button and Escape.
    window.onClose = [this] {
        onWindowClose();
    };
}

void TranslateSettingsPage::onWindowClose()
{
    leave();
}

// The flag is set before goBack runs and is never cleared. A second Escape, or a close that
// arrives during the first one, therefore returns at once instead of going back two routes.
void TranslateSettingsPage::leave()
{
    if (m_closing)
        return; // on its way out already
    m_closing = true;
    m_body->hide();
    if (m_hooks.goBack)
        m_hooks.goBack();
}

void TranslateSettingsPage::chooseBuiltInRecognition()
{
    // No selected engine stands for the built-in recognition, the same value that switching off an
    // engine of type 2 stores.
    if (m_services.recognition)
        m_services.recognition->setSelectedImageRecognitionEngine(std::nullopt);
    renderList();
}

// Recognition is a single choice: switching an engine on replaces the selected one, switching it
// off selects none. Translation and polish allow several, up to kMaxEnabledEngines. The redraw at
// the end is queued, so it runs after the caller has returned and not in the middle of a signal
// such as the form's saved().
void TranslateSettingsPage::toggleEngineLocalState(const Engine &engine, bool value, bool isToast)
{
    // Counts the entries that are true; engines held with false do not use up a place.
    const auto countOn = [](const QMap<QString, bool> &states) {
        return static_cast<int>(std::count(states.cbegin(), states.cend(), true));
    };
    if (m_settingType == 2) {
        if (m_services.recognition)
            m_services.recognition->setSelectedImageRecognitionEngine(
                    value ? std::optional<Engine>(engine) : std::nullopt);
    } else if (m_settingType == 1) {
        if (m_services.polish
            && (!value || countOn(m_services.polish->engineStates()) < kMaxEnabledEngines))
            m_services.polish->updateLocalPolishEngineState(engine, value);
        else if (isToast)
            Notifier::toast(localizedText(u"max_5_translation_engines"_s));
    } else {
        // The count is taken before the change: with 4 on, 4 < 5 lets a fifth in; with 5 on, a
        // sixth is refused and the state stays as it was. Switching off skips the count, so a full
        // list can always be reduced.
        if (!value || countOn(m_services.engines.localEngineStates()) < kMaxEnabledEngines)
            m_services.engines.updateLocalEngineStates(engine, value);
        else if (isToast)
            Notifier::toast(localizedText(u"max_5_translation_engines"_s));
    }
    // Shows the state held, also when the change was refused.
    QMetaObject::invokeMethod(this, &TranslateSettingsPage::renderList, Qt::QueuedConnection);
}

void TranslateSettingsPage::showNewForm()
{
    m_form->showNewForm();
}
