#include "pages/settings/translate_settings_page.h"

#include "core/detach.h"
#include "core/host.h"
#include "core/notifier.h"
#include "core/window_manager_setting.h"
#include "host_api/url_launcher.h"
#include "i18n/translation_lookup.h"
#include "providers/engines_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/polish_manager_provider.h"
#include "services/api_client.h"
#include "services/engine_export_service.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/common_dialog.h"
#include "widgets/custom_button.h"
#include "widgets/engine_icon.h"
#include "widgets/overlay_notifier.h"
#include "widgets/unified_settings_controls.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Scroll areas show the page's own background.
const QString kTransparentScroll = QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: "
        "transparent; }");

constexpr std::chrono::milliseconds kExportToastDuration = std::chrono::seconds(5);

void longToast(const QString &text, std::chrono::milliseconds duration)
{
    if (auto *overlay = dynamic_cast<OverlayNotifier *>(Notifier::current())) {
        overlay->toastOverlay()->showToast(text, duration);
        return;
    }
    Notifier::toast(text);
}

void clearToasts()
{
    if (Notifier *notifier = Notifier::current())
        notifier->clearToasts();
}

// Shows the loading overlay for as long as it lives: the overlay goes even when the page that
// started the call is gone before the answer.
struct LoadingGuard
{
    LoadingGuard()
    {
        if (Notifier *notifier = Notifier::current())
            notifier->showLoading();
    }
    ~LoadingGuard() { finish(); }
    // Hides the overlay now; the guard's end then does nothing.
    void finish() const
    {
        if (m_done)
            return;
        m_done = true;
        if (Notifier *notifier = Notifier::current())
            notifier->hideLoading();
    }
    LoadingGuard(const LoadingGuard &) = delete;
    LoadingGuard &operator=(const LoadingGuard &) = delete;

private:
    mutable bool m_done = false;
};

QLabel *label(const QString &text, const char *role, QWidget *parent = nullptr)
{
    auto *item = new QLabel(text, parent);
    item->setTextFormat(Qt::PlainText);
    item->setProperty("role", QString::fromLatin1(role));
    item->setWordWrap(true);
    return item;
}

// The flip asks; the list's next render shows what was kept.
UnifiedSwitch *makeSwitch(bool on)
{
    auto *toggle = new UnifiedSwitch(on);
    toggle->setCursor(Qt::PointingHandCursor);
    return toggle;
}

// A framed area that reports a click anywhere on it.
class ClickableFrame final : public QFrame
{
public:
    explicit ClickableFrame(std::function<void()> onClick)
        : m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setFrameShape(QFrame::NoFrame);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && m_onClick) {
            const auto onClick = m_onClick; // the click may rebuild (and delete) this frame
            onClick();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

QString cardStyle(const char *name, bool selected)
{
    const QColor border =
            selected ? theme::color(theme::colors::primary) : theme::color(theme::colors::border);
    return u"QFrame#"_s + QString::fromLatin1(name) + u" { background: "_s
            + theme::cssColor(theme::color(theme::colors::surface)) + u"; border: "_s
            + (selected ? u"2px"_s : u"1px"_s) + u" solid "_s + theme::cssColor(border)
            + u"; border-radius: 12px; }"_s;
}

// The tint of an engine's tile, by its type in lower case.
QColor engineColor(const QString &type)
{
    static const QHash<QString, QRgb> colors{
            {u"baidu"_s, 0xFF3385FF},     {u"google"_s, 0xFF4285F4}, {u"openai"_s, 0xFF00A67E},
            {u"anthropic"_s, 0xFFD97706}, {u"deepl"_s, 0xFF0F2B46},  {u"microsoft"_s, 0xFF0078D4},
    };
    return QColor::fromRgba(colors.value(type.toLower(), 0xFF2563EB));
}

void clearLayout(QVBoxLayout *layout, QWidget *&content)
{
    if (content) {
        layout->removeWidget(content);
        content->deleteLater();
        content->hide();
        content = nullptr;
    }
}

} // namespace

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
    setAttribute(Qt::WA_StyledBackground);

    const auto field = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setProperty("field", u"custom"_s);
        edit->hide();
        return edit;
    };
    m_nameField = field("nameField");
    m_appIdField = field("appIdField");
    m_apiKeyField = field("apiKeyField");
    m_secretKeyField = field("secretKeyField");
    m_baseUrlField = field("baseUrlField");
    m_customModelField = field("customModelField");

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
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
    leftLayout->addWidget(label(u"🔧 "_s + localizedText(u"engine_list"_s), "title"));
    static const char *const subtitles[] = {"manage_your_exclusive_translation_engines",
                                            "manage_your_exclusive_polish_engines",
                                            "manage_your_exclusive_image_recognition_engines"};
    leftLayout->addWidget(
            label(localizedText(QString::fromLatin1(subtitles[m_settingType])), "secondary"));

    auto *actions = new QHBoxLayout;
    auto *group = new QFrame;
    group->setObjectName(u"importExportGroup"_s);
    group->setStyleSheet(
            u"QFrame#importExportGroup { background: "_s
            + theme::cssColor(theme::color(theme::colors::surface)) + u"; border: 1px solid "_s
            + theme::cssColor(theme::color(theme::colors::border)) + u"; border-radius: 8px; }"_s);
    auto *groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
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

    auto *listScroll = new QScrollArea;
    listScroll->setObjectName(u"engineListScroll"_s);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setStyleSheet(kTransparentScroll);
    auto *listHolder = new QWidget;
    m_listLayout = new QVBoxLayout(listHolder);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    listScroll->setWidget(listHolder);
    leftLayout->addWidget(listScroll, 1);
    row->addWidget(left, 2);

    auto *line = new QFrame;
    line->setFixedWidth(1);
    line->setStyleSheet(u"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 transparent, "
                        u"stop:0.5 "_s
                        + theme::cssColor(theme::color(theme::colors::border))
                        + u", stop:1 transparent);"_s);
    row->addWidget(line);

    auto *right = new QWidget;
    m_settingsLayout = new QVBoxLayout(right);
    m_settingsLayout->setContentsMargins(20, 20, 20, 20);
    row->addWidget(right, 3);

    connect(&m_services.engines, &EnginesProvider::changed, this,
            &TranslateSettingsPage::renderList);
    if (m_services.polish)
        connect(m_services.polish, &PolishManagerProvider::changed, this,
                &TranslateSettingsPage::renderList);
    if (m_services.recognition)
        connect(m_services.recognition, &ImageRecognitionProvider::changed, this,
                &TranslateSettingsPage::renderList);
    connect(m_customModelField, &QLineEdit::textChanged, this,
            &TranslateSettingsPage::updateImageRecognitionCard);

    // A page the engine list outlives: the reload finishes without it.
    core::detach(m_services.engines.fetchEngines());
    loadCompanies();
    if (!m_embedded)
        initWindowManager();
    if (m_settingType == 1 && m_services.polish)
        core::detach(m_services.polish->loadLocalSettings());
    if (m_settingType == 2)
        m_supportImageRecognition = true;

    renderList();
    renderSettings();
}

TranslateSettingsPage::~TranslateSettingsPage()
{
    if (m_listening) {
        if (WindowControl *window = WindowManagerSetting::window())
            window->removeListener(this);
    }
}

void TranslateSettingsPage::initWindowManager()
{
    WindowControl *window = WindowManagerSetting::window();
    if (!window)
        return;
    window->addListener(this);
    m_listening = true;
    window->setSize(QSizeF(1200, 800));
    window->setMinimumSize(QSizeF(420, 400));
    window->setMaximumSize(QSizeF(2000, 2000));
    window->setSkipTaskbar(false);
    window->center();
    WindowManagerSetting::windowShowAndFocus();
    window->setPreventClose(true);
}

void TranslateSettingsPage::onWindowClose()
{
    if (WindowControl *window = WindowManagerSetting::window())
        window->removeListener(this);
    m_listening = false;
    m_closing = true;
    m_body->hide();
    if (m_hooks.goBack)
        m_hooks.goBack();
}

// ---- the list -------------------------------------------------------------------------------

QList<Engine> TranslateSettingsPage::listedEngines() const
{
    switch (m_settingType) {
    case 1:
        return m_services.engines.availableEnginesWithPolishing();
    case 2:
        return m_services.engines.availableEnginesWithImageRecognition();
    default:
        return m_services.engines.engines();
    }
}

bool TranslateSettingsPage::engineSwitchState(const Engine &engine) const
{
    switch (m_settingType) {
    case 1:
        return m_services.polish && m_services.polish->engineStates().value(engine.id, false);
    case 2: {
        if (!m_services.recognition)
            return false;
        const std::optional<Engine> &selected =
                m_services.recognition->selectedImageRecognitionEngine();
        return selected && selected->id == engine.id;
    }
    default:
        return m_services.engines.localEngineStates().value(engine.id, false);
    }
}

void TranslateSettingsPage::renderList()
{
    clearLayout(m_listLayout, m_listContent);
    m_listContent = new QWidget;
    m_listContent->setObjectName(u"engineList"_s);
    auto *layout = new QVBoxLayout(m_listContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    if (m_services.engines.isLoading()) {
        layout->addWidget(label(u"✨ "_s + localizedText(u"loading_engines"_s), "secondary"));
        layout->addStretch();
        m_listLayout->addWidget(m_listContent);
        if (isVisible())
            m_listContent->show(); // at once, not on the next turn of the loop
        return;
    }
    const QList<Engine> engines = listedEngines();
    if (engines.isEmpty() && m_settingType != 2) {
        auto *empty = label(u"🌟 "_s + localizedText(u"no_engines_yet"_s), "heading");
        empty->setObjectName(u"noEnginesLabel"_s);
        empty->setAlignment(Qt::AlignCenter);
        layout->addStretch();
        layout->addWidget(empty);
        auto *hint = label(localizedText(u"create_first_engine"_s), "secondary");
        hint->setAlignment(Qt::AlignCenter);
        layout->addWidget(hint);
        layout->addStretch();
    } else {
        if (m_settingType == 2)
            layout->addWidget(buildBuiltInTile());
        for (const Engine &engine : engines)
            layout->addWidget(buildEngineCard(engine));
        layout->addStretch();
    }
    m_listLayout->addWidget(m_listContent);
    if (isVisible())
        m_listContent->show(); // at once, not on the next turn of the loop
}

QWidget *TranslateSettingsPage::buildEngineCard(const Engine &engine)
{
    auto *card = new ClickableFrame([this, engine] { editEngine(engine); });
    card->setObjectName(u"engineCard"_s);
    card->setProperty("engineId", engine.id);
    card->setStyleSheet(cardStyle("engineCard", m_editing && m_editing->id == engine.id));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto *tile = new QFrame;
    tile->setFixedSize(56, 56);
    QColor tint = engineColor(engine.type);
    tile->setProperty("tileColor", tint.name());
    tint.setAlpha(30);
    tile->setStyleSheet(u"background: "_s + theme::cssColor(tint) + u"; border-radius: 12px;"_s);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(8, 8, 8, 8);
    tileLayout->addWidget(new EngineIcon(engine.id, engine.name, 40), 0, Qt::AlignCenter);
    row->addWidget(tile);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = label(engine.name, "heading");
    name->setWordWrap(false);
    texts->addWidget(name);
    const QString custom = engine.customModel.value_or(QString());
    if (engine.model || !custom.isEmpty()) {
        auto *modelRow = new QHBoxLayout;
        modelRow->setSpacing(4);
        modelRow->addWidget(MaterialIcon::label(u"smart_toy"_s,
                                                theme::color(theme::colors::textSecondary), 14));
        const QString text = !custom.isEmpty() ? custom : engine.model->modelName;
        auto *model = label(text, "caption");
        model->setWordWrap(false);
        model->setMinimumWidth(20);
        model->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        model->setText(model->fontMetrics().elidedText(text, Qt::ElideRight, 220));
        modelRow->addWidget(model, 1);
        texts->addLayout(modelRow);
    }
    row->addLayout(texts, 1);

    auto *side = new QVBoxLayout;
    if (engine.isBuiltIn.value_or(false)) {
        auto *badge = label(u"✓ "_s + localizedText(u"built_in"_s), "caption");
        badge->setObjectName(u"builtInBadge"_s);
        badge->setWordWrap(false);
        badge->setStyleSheet(u"color: "_s + theme::cssColor(theme::color(theme::colors::warning))
                             + u"; font-weight: 600;"_s);
        side->addWidget(badge, 0, Qt::AlignRight);
    }
    UnifiedSwitch *toggle = makeSwitch(engineSwitchState(engine));
    toggle->setObjectName(u"engineSwitch"_s);
    connect(toggle, &UnifiedSwitch::flipped, this,
            [this, engine](bool on) { toggleEngineLocalState(engine, on); });
    side->addWidget(toggle, 0, Qt::AlignRight);
    row->addLayout(side);
    return card;
}

QWidget *TranslateSettingsPage::buildBuiltInTile()
{
    const bool local =
            !m_services.recognition || !m_services.recognition->selectedImageRecognitionEngine();
    auto *card = new ClickableFrame([this] { chooseBuiltInRecognition(); });
    card->setObjectName(u"builtInOcrTile"_s);
    card->setStyleSheet(cardStyle("builtInOcrTile", local));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *tile = new QLabel;
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcon::pixmap(u"photo"_s, theme::color(theme::colors::success), 32));
    tile->setStyleSheet(u"background: "_s
                        + theme::cssColor(theme::color(theme::colors::successTint))
                        + u"; border-radius: 12px;"_s);
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(localizedText(u"built_in_image_ocr"_s), "heading"));
    texts->addWidget(label(localizedText(u"built_in_ocr_description"_s), "caption"));
    row->addLayout(texts, 1);
    UnifiedSwitch *toggle = makeSwitch(local);
    toggle->setObjectName(u"builtInOcrSwitch"_s);
    connect(toggle, &UnifiedSwitch::flipped, this, [this](bool on) {
        if (on)
            chooseBuiltInRecognition();
        else
            renderList(); // turning local recognition off alone chooses nothing
    });
    row->addWidget(toggle);
    return card;
}

void TranslateSettingsPage::chooseBuiltInRecognition()
{
    if (m_services.recognition)
        m_services.recognition->setSelectedImageRecognitionEngine(std::nullopt);
    renderList();
}

void TranslateSettingsPage::toggleEngineLocalState(const Engine &engine, bool value, bool isToast)
{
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
        if (!value || countOn(m_services.engines.localEngineStates()) < kMaxEnabledEngines)
            m_services.engines.updateLocalEngineStates(engine, value);
        else if (isToast)
            Notifier::toast(localizedText(u"max_5_translation_engines"_s));
    }
    // Shows the state held, also when the change was refused.
    QMetaObject::invokeMethod(this, &TranslateSettingsPage::renderList, Qt::QueuedConnection);
}

// ---- the form's state -----------------------------------------------------------------------

void TranslateSettingsPage::showNewForm()
{
    m_showForm = true;
    clearCreateForm();
}

void TranslateSettingsPage::clearCreateForm()
{
    m_editing.reset();
    m_selectedCompanyId.reset();
    m_selectedModelId.reset();
    m_isCustom = false;
    for (QLineEdit *edit : {m_nameField, m_appIdField, m_apiKeyField, m_secretKeyField,
                            m_baseUrlField, m_customModelField})
        edit->clear();
    m_supportImageRecognition = m_settingType == 2 ? std::optional<bool>(true) : std::nullopt;
    m_obscureAppId = m_obscureSecretKey = m_obscureApiKey = true;
    renderList();
    renderSettings();
}

void TranslateSettingsPage::resetCreateForm()
{
    m_showForm = false;
    m_selectedCompanyId.reset();
    m_isCustom = false;
    for (QLineEdit *edit : {m_nameField, m_appIdField, m_apiKeyField, m_secretKeyField,
                            m_baseUrlField, m_customModelField})
        edit->clear();
    m_selectedModelId.reset();
    m_supportImageRecognition = m_settingType == 2 ? std::optional<bool>(true) : std::nullopt;
    m_obscureAppId = m_obscureSecretKey = true;
    renderSettings();
}

void TranslateSettingsPage::editEngine(const Engine &engine)
{
    m_showForm = true;
    m_editing = engine;
    m_nameField->setText(engine.name);
    m_appIdField->setText(engine.appId.value_or(QString()));
    m_apiKeyField->setText(engine.apiKey.value_or(QString()));
    m_secretKeyField->setText(engine.secretKey.value_or(QString()));
    m_baseUrlField->setText(engine.baseUrl.value_or(QString()));
    m_customModelField->setText(engine.customModel.value_or(QString()));
    m_selectedModelId = engine.model ? std::optional<QString>(engine.model->id) : std::nullopt;
    if (engine.company) {
        m_isCustom = false;
        m_selectedCompanyId = engine.company->id;
    } else {
        m_isCustom = true;
        m_selectedCompanyId.reset();
    }
    m_supportImageRecognition = engine.supportImageRecognition.value_or(false);
    m_obscureAppId = m_obscureSecretKey = m_obscureApiKey = true;
    if (engine.isBuiltIn.value_or(false)) {
        // The service's credentials of a built-in engine are never shown.
        m_appIdField->clear();
        m_apiKeyField->clear();
        m_secretKeyField->clear();
    }
    if (!m_isCustom && m_selectedCompanyId)
        loadModels(*m_selectedCompanyId);
    renderList();
    renderSettings();
}

void TranslateSettingsPage::chooseCompany(const QString &companyId)
{
    m_isCustom = false;
    m_selectedCompanyId = companyId;
    loadModels(companyId);
    renderSettings();
}

void TranslateSettingsPage::chooseCustom()
{
    m_isCustom = true;
    m_selectedCompanyId.reset();
    renderSettings();
}

void TranslateSettingsPage::chooseModel(const QString &modelId)
{
    m_selectedModelId = modelId;
    renderSettings();
}

void TranslateSettingsPage::loadCompanies()
{
    if (!m_hooks.isLoggedIn || !m_hooks.isLoggedIn())
        return;
    m_loadingCompanies = true;
    QCoro::connect(m_services.api.get(u"/engines-company/client/available"_s), this,
                   [this](const Json &data) {
                       if (!data.is_null()) {
                           if (!data.is_array()) {
                               qDebug().noquote() << "Error loading companies: not a list";
                           } else {
                               QList<CompanyData> companies;
                               std::optional<QString> failure;
                               for (const Json &element : data) {
                                   Result<CompanyData> company = CompanyData::fromJson(element);
                                   if (!company) {
                                       failure = company.error().message;
                                       break;
                                   }
                                   companies.append(std::move(company).value());
                               }
                               if (failure)
                                   qDebug().noquote() << u"Error loading companies: "_s + *failure;
                               else
                                   m_companies = std::move(companies);
                           }
                       }
                       m_loadingCompanies = false;
                       renderSettings();
                   });
}

void TranslateSettingsPage::loadModels(const QString &companyId)
{
    if (companyId.isEmpty() || m_companyModels.contains(companyId))
        return;
    ApiClient::GetOptions options;
    options.queryParameters.insert(u"companyId"_s, companyId);
    QCoro::connect(m_services.api.get(u"/engines-model"_s, options), this,
                   [this, companyId](const Json &data) {
                       if (data.is_null() || !data.is_object())
                           return;
                       const auto list = data.find("list");
                       if (list == data.end() || !list->is_array())
                           return;
                       QList<EngineModel> models;
                       for (const Json &element : *list) {
                           if (Result<EngineModel> model = EngineModel::fromJson(element))
                               models.append(std::move(model).value());
                       }
                       const QList<EngineModel> offered =
                               engine_form::modelsForUse(models, m_settingType);
                       m_companyModels.insert(companyId, offered);
                       const QString wanted =
                               m_editing && m_editing->model ? m_editing->model->id : QString();
                       const bool listed = !wanted.isEmpty()
                               && std::any_of(offered.cbegin(), offered.cend(),
                                              [&wanted](const EngineModel &model) {
                                                  return model.id == wanted;
                                              });
                       // A company may offer no model (Baidu's interfaces take none).
                       m_selectedModelId = listed  ? std::optional<QString>(wanted)
                               : offered.isEmpty() ? std::nullopt
                                                   : std::optional<QString>(offered.first().id);
                       renderSettings();
                   });
}

std::optional<CompanyData> TranslateSettingsPage::getCompanyById(const QString &id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const CompanyData &company : m_companies) {
        if (company.id == id)
            return company;
    }
    qDebug().noquote() << u"Error loading companies: "_s + u"no company "_s + id;
    return std::nullopt;
}

std::optional<CompanyData> TranslateSettingsPage::shownCompany() const
{
    QString id = m_selectedCompanyId.value_or(QString());
    if (id.isEmpty() && m_editing && m_editing->company)
        id = m_editing->company->id;
    if (std::optional<CompanyData> company = getCompanyById(id))
        return company;
    // An engine of a company the service no longer offers still shows its own company.
    if (m_editing && m_editing->company && m_editing->company->id == id)
        return CompanyData::fromCompany(*m_editing->company);
    return std::nullopt;
}

EngineFormInput TranslateSettingsPage::formInput() const
{
    EngineFormInput form;
    form.loggedIn = m_hooks.isLoggedIn && m_hooks.isLoggedIn();
    form.isCustom = m_isCustom;
    form.companyChosen = !m_selectedCompanyId.value_or(QString()).isEmpty();
    if (form.companyChosen)
        form.company = shownCompany();
    form.name = m_nameField->text();
    form.baseUrl = m_baseUrlField->text();
    form.apiKey = m_apiKeyField->text();
    form.appId = m_appIdField->text();
    form.secretKey = m_secretKeyField->text();
    form.customModel = m_customModelField->text();
    form.selectedModelId = m_selectedModelId;
    form.supportImageRecognition = m_supportImageRecognition;
    form.models = m_companyModels.value(m_selectedCompanyId.value_or(QString()));
    form.editing = m_editing;
    return form;
}

// ---- saving and deleting ---------------------------------------------------------------------

void TranslateSettingsPage::createEngine()
{
    const EngineFormInput form = formInput();
    if (std::optional<QString> refused = engine_form::validate(form)) {
        Notifier::toast(localizedText(*refused));
        Q_EMIT actionFinished();
        return;
    }
    if (engine_form::isPrivate(m_editing)) {
        const QString id = m_editing->id;
        QCoro::connect(m_services.engines.updateLocalEngine(id, engine_form::engineChanges(form)),
                       this, [this, id](bool updated) {
                           if (!updated) {
                               Q_EMIT actionFinished();
                               return;
                           }
                           Notifier::toast(localizedText(u"update_success"_s));
                           afterSave(id);
                       });
        return;
    }
    QCoro::connect(m_services.engines.createLocalEngine(engine_form::newEngine(form)), this,
                   [this](const std::optional<QString> &id) {
                       if (!id) {
                           Q_EMIT actionFinished();
                           return;
                       }
                       Notifier::toast(localizedText(u"create_success"_s));
                       afterSave(*id);
                   });
}

void TranslateSettingsPage::afterSave(const QString &engineId)
{
    QCoro::connect(m_services.engines.fetchEngines(), this, [this, engineId] {
        resetCreateForm();
        const Result<Engine> saved = m_services.engines.getEngine(engineId);
        if (saved) {
            editEngine(*saved);
            toggleEngineLocalState(*saved, true, false);
        }
        Q_EMIT actionFinished();
    });
}

void TranslateSettingsPage::deleteEngine()
{
    if (!m_editing)
        return;
    const Engine engine = *m_editing;
    QCoro::connect(
            CommonDialog::showWarning(
                    localizedText(u"confirm_delete"_s),
                    localizedTextWith(u"confirm_delete_engine"_s, {{u"name"_s, engine.name}}),
                    localizedText(u"delete"_s), localizedText(u"cancel"_s), {}, this),
            this, [this, engine](bool confirmed) {
                if (!confirmed) {
                    Q_EMIT actionFinished();
                    return;
                }
                QCoro::connect(m_services.engines.deleteLocalEngine(engine.id), this,
                               [this](bool deleted) {
                                   if (!deleted) {
                                       Notifier::toast(u"❌ "_s + localizedText(u"delete_failed"_s));
                                       Q_EMIT actionFinished();
                                       return;
                                   }
                                   Notifier::toast(localizedText(u"delete_success"_s));
                                   QCoro::connect(m_services.engines.fetchEngines(), this, [this] {
                                       m_editing.reset();
                                       m_showForm = false;
                                       resetCreateForm();
                                       renderList();
                                       Q_EMIT actionFinished();
                                   });
                               });
            });
}

// ---- import and export -----------------------------------------------------------------------

void TranslateSettingsPage::exportEngines()
{
    if (!m_services.exporter || !m_hooks.askPassword)
        return;
    QCoro::connect(m_hooks.askPassword(true), this, [this](const std::optional<QString> &password) {
        if (!password || password->isEmpty()) {
            Q_EMIT actionFinished();
            return;
        }
        auto loading = std::make_shared<LoadingGuard>();
        QCoro::connect(m_services.exporter->exportEngines(*password), this,
                       [this, loading](const EngineExportService::ExportResult &result) {
                           loading->finish();
                           clearToasts();
                           using Outcome = EngineExportService::ExportOutcome;
                           switch (result.outcome) {
                           case Outcome::Written:
                               longToast(localizedTextWith(u"export_success"_s,
                                                           {{u"path"_s, result.path}}),
                                         kExportToastDuration);
                               break;
                           case Outcome::NothingToExport:
                               Notifier::toast(localizedText(u"export_failed_no_engines"_s));
                               break;
                           case Outcome::Cancelled:
                               break;
                           case Outcome::Failed:
                               Notifier::toast(localizedTextWith(u"export_failed"_s,
                                                                 {{u"error"_s, result.error}}));
                               break;
                           }
                           Q_EMIT actionFinished();
                       });
    });
}

void TranslateSettingsPage::importEngines()
{
    if (!m_services.exporter || !m_hooks.askPassword)
        return;
    QCoro::connect(
            m_services.exporter->pickJsonFile(), this, [this](const std::optional<QString> &path) {
                if (!path) {
                    Q_EMIT actionFinished();
                    return;
                }
                const QString file = *path;
                QCoro::connect(m_hooks.askPassword(false), this,
                               [this, file](const std::optional<QString> &password) {
                                   if (!password || password->isEmpty()) {
                                       Q_EMIT actionFinished();
                                       return;
                                   }
                                   auto loading = std::make_shared<LoadingGuard>();
                                   QCoro::connect(
                                           m_services.exporter->importEngines(file, *password),
                                           this, [this, loading](int count) {
                                               loading->finish();
                                               clearToasts();
                                               if (count > 0)
                                                   Notifier::toast(localizedTextWith(
                                                           u"import_success"_s,
                                                           {{u"count"_s, QString::number(count)}}));
                                               else
                                                   Notifier::toast(localizedText(
                                                           u"import_failed_password_or_format"_s));
                                               renderList();
                                               Q_EMIT actionFinished();
                                           });
                               });
            });
}

void TranslateSettingsPage::launchUrl(const QString &address)
{
    if (address.isEmpty())
        return;
    // Addresses come from the service: only web pages are opened.
    if (!engine_form::isOpenableUrl(address)) {
        Notifier::toast(localizedText(u"open_link_failed"_s) + u": "_s + address);
        return;
    }
    const QUrl url(address);
    if (m_hooks.openUrl) {
        QCoro::connect(m_hooks.openUrl(url), this, [url](bool opened) {
            if (!opened)
                Notifier::toast(localizedText(u"open_link_failed"_s) + u": "_s + url.toString());
        });
        return;
    }
    const std::shared_ptr<UrlLauncher> launcher = host::plugin<UrlLauncher>();
    if (!launcher) {
        Notifier::toast(localizedText(u"open_link_failed"_s) + u": "_s + url.toString());
        return;
    }
    QCoro::connect(launcher->launch(url), this, [url](bool opened) {
        if (!opened)
            Notifier::toast(localizedText(u"open_link_failed"_s) + u": "_s + url.toString());
    });
}
