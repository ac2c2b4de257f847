/*
 * Holds the state of the engine form and runs its requests: loading companies and their models,
 * saving, deleting and opening links. Each change of state is made first and then shown by
 * render(), and replies that arrive later change the same members and render again. A save takes a
 * snapshot with formInput(), has it validated, writes it through the provider, fetches the engines
 * anew and reopens the saved one from the fetched data. m_saving spans a save or a deletion from
 * its start to the end of that fetch and keeps a second one from starting.
 */
#include "pages/settings/engine_form_pane.h"

#include "core/host.h"
#include "core/notifier.h"
#include "host_api/url_launcher.h"
#include "i18n/translation_lookup.h"
#include "providers/engines_provider.h"
#include "services/api_client.h"
#include "widgets/common_dialog.h"
#include "widgets/custom_button.h"

#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

EngineFormPane::EngineFormPane(int settingType, EnginesProvider &engines, ApiClient &api,
                               Hooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_settingType(settingType)
    , m_engines(engines)
    , m_api(api)
    , m_hooks(std::move(hooks))
{
    setObjectName(u"engineFormPane"_s);
    // The inputs are made once, hidden, as children of the pane and kept in members, because
    // formInput() and the reset methods read and write them whatever form is on show. They must
    // exist before the first render() below.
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

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    // textChanged also fires when setText changes the text, so filling or clearing the form
    // updates the card just as typing does.
    connect(m_customModelField, &QLineEdit::textChanged, this,
            &EngineFormPane::updateImageRecognitionCard);
    // Use 2 is image recognition, so a new engine starts with that support on. clearCreateForm and
    // resetCreateForm restore the same starting value.
    if (m_settingType == 2)
        m_supportImageRecognition = true;
    render();
}

EngineFormPane::~EngineFormPane() = default;

// ---- the form's state -----------------------------------------------------------------------

void EngineFormPane::showNewForm()
{
    // Set before clearCreateForm(), which ends in render(): that one pass then already shows the
    // form.
    m_showForm = true;
    clearCreateForm();
}

void EngineFormPane::clearCreateForm()
{
    m_editing.reset();
    m_selectedCompanyId.reset();
    m_selectedModelId.reset();
    m_isCustom = false;
    // setText, not clear(): an input keeps cleared text as a step that undo brings back.
    for (QLineEdit *edit : {m_nameField, m_appIdField, m_apiKeyField, m_secretKeyField,
                            m_baseUrlField, m_customModelField})
        edit->setText(QString());
    m_supportImageRecognition = m_settingType == 2 ? std::optional<bool>(true) : std::nullopt;
    m_obscureAppId = m_obscureSecretKey = m_obscureApiKey = true;
    // Emitted once the whole state is cleared, so a directly connected slot that asks
    // editingEngine() finds none.
    Q_EMIT editingChanged();
    render();
}

// Hides the form, unlike clearCreateForm, and neither drops m_editing nor emits editingChanged.
// Callers see to those: afterSave opens the saved engine next, and deleteEngine clears m_editing
// itself.
void EngineFormPane::resetCreateForm()
{
    m_showForm = false;
    m_selectedCompanyId.reset();
    m_isCustom = false;
    for (QLineEdit *edit : {m_nameField, m_appIdField, m_apiKeyField, m_secretKeyField,
                            m_baseUrlField, m_customModelField})
        edit->setText(QString());
    m_selectedModelId.reset();
    m_supportImageRecognition = m_settingType == 2 ? std::optional<bool>(true) : std::nullopt;
    m_obscureAppId = m_obscureSecretKey = true;
    render();
}

void EngineFormPane::editEngine(const Engine &engine)
{
    m_showForm = true;
    // A copy, so that the credentials can be removed below without touching the caller's engine.
    // The inputs are filled from this copy; filling them from the argument would bring a built-in
    // engine's keys back into the page.
    m_editing = engine;
    if (engine.isBuiltIn.value_or(false)) {
        // The service's credentials of a built-in engine are never shown: they stay out of the
        // page altogether, so no input ever holds them (not even as an undo step).
        m_editing->appId.reset();
        m_editing->apiKey.reset();
        m_editing->secretKey.reset();
    }
    m_nameField->setText(m_editing->name);
    m_appIdField->setText(m_editing->appId.value_or(QString()));
    m_apiKeyField->setText(m_editing->apiKey.value_or(QString()));
    m_secretKeyField->setText(m_editing->secretKey.value_or(QString()));
    m_baseUrlField->setText(m_editing->baseUrl.value_or(QString()));
    m_customModelField->setText(m_editing->customModel.value_or(QString()));
    m_selectedModelId = engine.model ? std::optional<QString>(engine.model->id) : std::nullopt;
    // The presence of a company alone decides the mode: an engine without one opens as a custom
    // engine.
    if (engine.company) {
        m_isCustom = false;
        m_selectedCompanyId = engine.company->id;
    } else {
        m_isCustom = true;
        m_selectedCompanyId.reset();
    }
    m_supportImageRecognition = engine.supportImageRecognition.value_or(false);
    m_obscureAppId = m_obscureSecretKey = m_obscureApiKey = true;
    // Must come after m_editing is set, because the reply looks there for the model to select.
    // When the list is already held no request is made, and the model id set above stands.
    if (!m_isCustom && m_selectedCompanyId)
        loadModels(*m_selectedCompanyId);
    Q_EMIT editingChanged();
    render();
}

void EngineFormPane::chooseCompany(const QString &companyId)
{
    m_isCustom = false;
    m_selectedCompanyId = companyId;
    // Sends a request only the first time a company's models are needed. The render below does not
    // wait for it; the reply renders again with the list.
    loadModels(companyId);
    render();
}

void EngineFormPane::chooseCustom()
{
    m_isCustom = true;
    // Without a company id, formInput() reports no company. The text already typed stays in the
    // inputs.
    m_selectedCompanyId.reset();
    render();
}

void EngineFormPane::chooseModel(const QString &modelId)
{
    m_selectedModelId = modelId;
    render();
}

// ---- companies and models -------------------------------------------------------------------

void EngineFormPane::loadCompanies()
{
    // A missing login hook counts as logged out, and then nothing is requested.
    if (!m_hooks.isLoggedIn || !m_hooks.isLoggedIn())
        return;
    m_loadingCompanies = true;
    // The pane is the context of the call, so a reply that arrives after the pane is gone is
    // dropped instead of reaching a dead object.
    QCoro::connect(m_api.get(u"/engines-company/client/available"_s), this,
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
                                       // One malformed company rejects the whole answer: of ten
                                       // entries with the fourth broken, none is taken and the
                                       // companies held before stay.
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
                       // Reached on each path of the reply, failed ones included, so the loading
                       // state cannot stick.
                       m_loadingCompanies = false;
                       render();
                   });
}

void EngineFormPane::loadModels(const QString &companyId)
{
    // m_companyModels serves as the cache. Only a well-formed answer is stored, so after a failed
    // one the next call for that company asks again.
    if (companyId.isEmpty() || m_companyModels.contains(companyId))
        return;
    ApiClient::GetOptions options;
    options.queryParameters.insert(u"companyId"_s, companyId);
    QCoro::connect(
            m_api.get(u"/engines-model"_s, options), this, [this, companyId](const Json &data) {
                if (data.is_null() || !data.is_object())
                    return;
                const auto list = data.find("list");
                if (list == data.end() || !list->is_array())
                    return;
                QList<EngineModel> models;
                for (const Json &element : *list) {
                    // A model that cannot be read is skipped and the rest are kept, unlike the
                    // company list, which is taken whole or not at all.
                    if (Result<EngineModel> model = EngineModel::fromJson(element))
                        models.append(std::move(model).value());
                }
                const QList<EngineModel> offered = engine_form::modelsForUse(models, m_settingType);
                // The list is stored already filtered for this pane's use, so readers of the cache
                // need not filter it again.
                m_companyModels.insert(companyId, offered);
                // The edited engine's model stays selected if the company still offers it for this
                // use. With "m7" wanted and "m3" and "m7" offered, m7 is selected; with only "m3"
                // offered, the first entry is, which is the placeholder.
                const QString wanted =
                        m_editing && m_editing->model ? m_editing->model->id : QString();
                const bool listed = !wanted.isEmpty()
                        && std::any_of(
                                offered.cbegin(), offered.cend(),
                                [&wanted](const EngineModel &model) { return model.id == wanted; });
                // A company may offer no model (Baidu's interfaces take none).
                m_selectedModelId = listed  ? std::optional<QString>(wanted)
                        : offered.isEmpty() ? std::nullopt
                                            : std::optional<QString>(offered.first().id);
                render();
            });
}

std::optional<CompanyData> EngineFormPane::getCompanyById(const QString &id) const
{
    // An empty id is the normal case of no choice and is not logged; an id that is not in the list
    // is.
    if (id.isEmpty())
        return std::nullopt;
    for (const CompanyData &company : m_companies) {
        if (company.id == id)
            return company;
    }
    qDebug().noquote() << u"Error loading companies: "_s + u"no company "_s + id;
    return std::nullopt;
}

std::optional<CompanyData> EngineFormPane::shownCompany() const
{
    QString id = m_selectedCompanyId.value_or(QString());
    if (id.isEmpty() && m_editing && m_editing->company)
        id = m_editing->company->id;
    // The company loaded from the service comes first, as the copy rebuilt from an engine lacks
    // the apply address. That copy serves only when the id is the engine's own: if the engine
    // names "c9" and an unknown "c5" is chosen, the result is none.
    if (std::optional<CompanyData> company = getCompanyById(id))
        return company;
    // An engine of a company the service no longer offers still shows its own company.
    if (m_editing && m_editing->company && m_editing->company->id == id)
        return CompanyData::fromCompany(*m_editing->company);
    return std::nullopt;
}

EngineFormInput EngineFormPane::formInput() const
{
    EngineFormInput form;
    form.loggedIn = m_hooks.isLoggedIn && m_hooks.isLoggedIn();
    form.isCustom = m_isCustom;
    form.companyChosen = !m_selectedCompanyId.value_or(QString()).isEmpty();
    // shownCompany() falls back to the edited engine's company. Without this condition, switching
    // such an engine to custom would still hand that company to the checks.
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
    // A company whose models have not arrived gives an empty list, in which chosenModel finds
    // nothing.
    form.models = m_companyModels.value(m_selectedCompanyId.value_or(QString()));
    form.editing = m_editing;
    return form;
}

// ---- saving and deleting ---------------------------------------------------------------------

void EngineFormPane::setSaving(bool saving)
{
    m_saving = saving;
    // The flag is set even when no content is built. The buttons are looked up by name on each
    // call, and either may be absent from the current view.
    if (!m_content)
        return;
    if (auto *save = m_content->findChild<CustomButton *>(u"saveEngineButton"_s))
        save->setLoading(saving);
    if (auto *remove = m_content->findChild<CustomButton *>(u"deleteEngineButton"_s))
        remove->setEnabled(!saving);
}

void EngineFormPane::finishAction()
{
    // Cleared before the signal, so a slot that starts the next action at once is not turned away.
    setSaving(false);
    Q_EMIT actionFinished();
}

void EngineFormPane::saveFailed(const QString &failureKey, const QString &debugText,
                                const Error &error)
{
    Notifier::toast(localizedText(failureKey) + u": "_s + error.message);
    qDebug().noquote() << debugText + error.message;
    // The form is not reset on this path, so what was typed is still there for another try.
    finishAction();
}

void EngineFormPane::createEngine()
{
    if (m_saving)
        return; // a second click while a save runs starts nothing
    const EngineFormInput form = formInput();
    // Checked before setSaving(), so a refusal has no busy state to undo and only reports its end.
    if (std::optional<QString> refused = engine_form::validate(form)) {
        Notifier::toast(localizedText(*refused));
        Q_EMIT actionFinished();
        return;
    }
    // A locked keyring may keep the store waiting for a while: the button shows it.
    setSaving(true);
    // Only a user's own open engine is updated. With no engine open, or a built-in one, the save
    // falls through to creating a new engine. The id is copied because m_editing may change before
    // the reply.
    if (engine_form::isPrivate(m_editing)) {
        const QString id = m_editing->id;
        QCoro::connect(m_engines.tryUpdateLocalEngine(id, engine_form::engineChanges(form)), this,
                       [this, id](const Result<void> &updated) {
                           if (!updated) {
                               saveFailed(u"update_failed"_s, u"更新引擎失败: "_s, updated.error());
                               return;
                           }
                           Notifier::toast(localizedText(u"update_success"_s));
                           afterSave(id);
                       });
        return;
    }
    QCoro::connect(m_engines.tryCreateLocalEngine(engine_form::newEngine(form)), this,
                   [this](const Result<QString> &id) {
                       if (!id) {
                           saveFailed(u"create_failed"_s, u"创建引擎失败: "_s, id.error());
                           return;
                       }
                       Notifier::toast(localizedText(u"create_success"_s));
                       afterSave(*id);
                   });
}

void EngineFormPane::afterSave(const QString &engineId)
{
    // The engines are fetched first so that getEngine() can find one just created. If it is not
    // found, the form stays hidden and saved() is not emitted, but the action is still reported as
    // finished.
    QCoro::connect(m_engines.fetchEngines(), this, [this, engineId] {
        // Cleared directly, because the renders in resetCreateForm() and editEngine() come before
        // finishAction().
        m_saving = false;
        resetCreateForm();
        const Result<Engine> engine = m_engines.getEngine(engineId);
        if (engine) {
            editEngine(*engine);
            Q_EMIT saved(*engine);
        }
        finishAction();
    });
}

void EngineFormPane::deleteEngine()
{
    if (!m_editing || m_saving)
        return;
    // Copied, since the dialog stays open for any length of time and m_editing may change
    // meanwhile. What is deleted is the engine whose name the question showed.
    const Engine engine = *m_editing;
    QCoro::connect(
            CommonDialog::showWarning(
                    localizedText(u"confirm_delete"_s),
                    localizedTextWith(u"confirm_delete_engine"_s, {{u"name"_s, engine.name}}),
                    localizedText(u"delete"_s), localizedText(u"cancel"_s), {}, this),
            this, [this, engine](bool confirmed) {
                // m_saving is looked at again because a save may have begun while the dialog was
                // open.
                if (!confirmed || m_saving) {
                    Q_EMIT actionFinished();
                    return;
                }
                setSaving(true);
                QCoro::connect(m_engines.deleteLocalEngine(engine.id), this, [this](bool deleted) {
                    if (!deleted) {
                        Notifier::toast(u"❌ "_s + localizedText(u"delete_failed"_s));
                        finishAction();
                        return;
                    }
                    Notifier::toast(localizedText(u"delete_success"_s));
                    QCoro::connect(m_engines.fetchEngines(), this, [this] {
                        m_saving = false;
                        // resetCreateForm() leaves m_editing alone, so the deleted engine is
                        // dropped here, before the render and before editingChanged() tells
                        // listeners.
                        m_editing.reset();
                        m_showForm = false;
                        resetCreateForm();
                        Q_EMIT editingChanged();
                        finishAction();
                    });
                });
            });
}

void EngineFormPane::launchUrl(const QString &address)
{
    if (address.isEmpty())
        return;
    // Addresses come from the service: only web pages are opened.
    if (!engine_form::isOpenableUrl(address)) {
        Notifier::toast(localizedText(u"open_link_failed"_s) + u": "_s + address);
        return;
    }
    const QUrl url(address);
    // The hook takes precedence over the launcher plugin, which is looked up only when no hook was
    // given. Both replies hold their own copy of the address, as they may run after this method
    // has returned.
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
