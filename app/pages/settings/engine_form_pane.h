#pragma once

#include "models/engine.h"
#include "pages/settings/engine_form.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <QWidget>
#include <qcorotask.h>

#include <functional>
#include <optional>

class ApiClient;
class EnginesProvider;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

// The right pane of the engine page: the empty hint, the choice of a company or a custom engine,
// and the form that fills from an engine, checks what was typed and creates, updates or deletes a
// user-defined engine. One save or deletion runs at a time. Lives inside its page; UI thread only.
class EngineFormPane final : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<bool()> isLoggedIn;
        // Opens an address in the browser; false when it could not be opened.
        std::function<QCoro::Task<bool>(QUrl url)> openUrl;
    };

    EngineFormPane(int settingType, EnginesProvider &engines, ApiClient &api, Hooks hooks,
                   QWidget *parent = nullptr);
    ~EngineFormPane() override;

    const std::optional<Engine> &editingEngine() const { return m_editing; }
    bool isFormShown() const { return m_showForm; }
    bool isCustom() const { return m_isCustom; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &selectedCompanyId() const { return m_selectedCompanyId; }
    const std::optional<QString> &selectedModelId() const { return m_selectedModelId; }
    const QList<CompanyData> &companies() const { return m_companies; }
    QList<EngineModel> companyModels(const QString &companyId) const
    {
        return m_companyModels.value(companyId);
    }

    void loadCompanies();
    void editEngine(const Engine &engine);
    void showNewForm();
    void chooseCompany(const QString &companyId);
    void chooseCustom();
    void chooseModel(const QString &modelId);
    void createEngine();
    void deleteEngine();
    void launchUrl(const QString &address);

Q_SIGNALS:
    // The engine open in the form changed (the list marks its card).
    void editingChanged();
    // An engine was saved and opened again; the page switches it on for its use.
    void saved(const Engine &engine);
    // A save or a deletion ran to its end, whatever its outcome (tests wait for it).
    void actionFinished();

private:
    void loadModels(const QString &companyId);
    std::optional<CompanyData> getCompanyById(const QString &id) const;
    std::optional<CompanyData> shownCompany() const;
    EngineFormInput formInput() const;
    void clearCreateForm();
    void resetCreateForm();
    void afterSave(const QString &engineId);
    void saveFailed(const QString &failureKey, const QString &debugText, const Error &error);
    void setSaving(bool saving);
    void finishAction();

    // The views (engine_form_view.cpp).
    void render();
    QWidget *buildEmptyState();
    QWidget *buildCompanySelection();
    QWidget *buildForm();
    QWidget *buildFormField(const QString &label, QLineEdit *field, const QString &hint,
                            const QString &icon, const QString &applyUrl = {},
                            bool isPassword = false, bool *obscure = nullptr,
                            const QString &securityHint = {});
    QWidget *buildModelSelector();
    void parkFields();
    void updateImageRecognitionCard();

    int m_settingType;
    EnginesProvider &m_engines;
    ApiClient &m_api;
    Hooks m_hooks;

    std::optional<Engine> m_editing;
    bool m_showForm = false;
    std::optional<QString> m_selectedCompanyId;
    bool m_isCustom = false;
    QList<CompanyData> m_companies;
    bool m_loadingCompanies = false;
    QHash<QString, QList<EngineModel>> m_companyModels;
    std::optional<QString> m_selectedModelId;
    std::optional<bool> m_supportImageRecognition;
    bool m_obscureAppId = true;
    bool m_obscureSecretKey = true;
    bool m_obscureApiKey = true;
    bool m_saving = false;

    QLineEdit *m_nameField;
    QLineEdit *m_appIdField;
    QLineEdit *m_apiKeyField;
    QLineEdit *m_secretKeyField;
    QLineEdit *m_baseUrlField;
    QLineEdit *m_customModelField;

    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QWidget *m_imageCard = nullptr;
    QComboBox *m_modelBox = nullptr;
};
