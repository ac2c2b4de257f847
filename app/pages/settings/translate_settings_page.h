#pragma once

#include "models/engine.h"
#include "pages/settings/engine_form.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <QWidget>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class EngineExportService;
class EnginesProvider;
class ImageRecognitionProvider;
class PolishManagerProvider;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

// What the engine page works with. The polish holder serves use 1, the recognition holder use 2;
// without the exporter the import and export buttons do nothing.
struct TranslateSettingsServices
{
    EnginesProvider &engines;
    ApiClient &api;
    std::shared_ptr<EngineExportService> exporter;
    PolishManagerProvider *polish = nullptr;
    ImageRecognitionProvider *recognition = nullptr;
};

// What the page asks of the application around it.
struct TranslateSettingsHooks
{
    std::function<bool()> isLoggedIn;
    // The export (true) or import (false) password; none when the user cancelled.
    std::function<QCoro::Task<std::optional<QString>>(bool forExport)> askPassword;
    // Goes back one route (the stand-alone page's close).
    std::function<void()> goBack;
    // Opens an address in the browser; false when it could not be opened.
    std::function<QCoro::Task<bool>(QUrl url)> openUrl;
};

// The engines of one use (0 translation, 1 polish, 2 image recognition): the list with its
// switches, import and export, and the create and edit form on the right. `embedded` pages live
// inside the settings window, which owns the window set-up and the close; the stand-alone route
// declares its window and goes back when it is closed. UI thread only.
class TranslateSettingsPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxEnabledEngines = 5;

    TranslateSettingsPage(int settingType, TranslateSettingsServices services,
                          TranslateSettingsHooks hooks, bool embedded = false,
                          QWidget *parent = nullptr);
    ~TranslateSettingsPage() override;

    int settingType() const { return m_settingType; }
    const std::optional<Engine> &editingEngine() const { return m_editing; }
    bool isFormShown() const { return m_showForm; }
    bool isCustom() const { return m_isCustom; }
    bool isClosing() const { return m_closing; }
    const std::optional<QString> &selectedCompanyId() const { return m_selectedCompanyId; }
    const std::optional<QString> &selectedModelId() const { return m_selectedModelId; }
    const QList<CompanyData> &companies() const { return m_companies; }
    QList<EngineModel> companyModels(const QString &companyId) const
    {
        return m_companyModels.value(companyId);
    }

    // The switch rule of the list: at most five engines on for translation or polish.
    void toggleEngineLocalState(const Engine &engine, bool value, bool isToast = true);
    void editEngine(const Engine &engine);
    void showNewForm();
    void chooseCompany(const QString &companyId);
    void chooseCustom();
    void chooseModel(const QString &modelId);
    void createEngine();
    void deleteEngine();
    void exportEngines();
    void importEngines();
    void chooseBuiltInRecognition();
    void launchUrl(const QString &address);

    // The window's close button, while the stand-alone page is shown.
    void onWindowClose();

Q_SIGNALS:
    // A save, a deletion, an import or an export ran to its end (tests wait for it).
    void actionFinished();

private:
    void initWindowManager();
    void loadCompanies();
    void loadModels(const QString &companyId);
    std::optional<CompanyData> getCompanyById(const QString &id) const;
    std::optional<CompanyData> shownCompany() const;
    EngineFormInput formInput() const;
    void clearCreateForm();
    void resetCreateForm();
    void afterSave(const QString &engineId);

    void renderList();
    void renderSettings();
    QWidget *buildEngineCard(const Engine &engine);
    QWidget *buildBuiltInTile();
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
    bool engineSwitchState(const Engine &engine) const;
    QList<Engine> listedEngines() const;

    int m_settingType;
    TranslateSettingsServices m_services;
    TranslateSettingsHooks m_hooks;
    bool m_embedded;

    std::optional<Engine> m_editing;
    bool m_showForm = false;
    std::optional<QString> m_selectedCompanyId;
    bool m_isCustom = false;
    QList<CompanyData> m_companies;
    bool m_loadingCompanies = false;
    bool m_closing = false;
    QHash<QString, QList<EngineModel>> m_companyModels;
    std::optional<QString> m_selectedModelId;
    std::optional<bool> m_supportImageRecognition;
    bool m_obscureAppId = true;
    bool m_obscureSecretKey = true;
    bool m_obscureApiKey = true;

    QLineEdit *m_nameField;
    QLineEdit *m_appIdField;
    QLineEdit *m_apiKeyField;
    QLineEdit *m_secretKeyField;
    QLineEdit *m_baseUrlField;
    QLineEdit *m_customModelField;

    QWidget *m_body;
    QVBoxLayout *m_listLayout;
    QWidget *m_listContent = nullptr;
    QVBoxLayout *m_settingsLayout;
    QWidget *m_settingsContent = nullptr;
    QWidget *m_imageCard = nullptr;
    QWidget *m_imageSwitch = nullptr;
    QComboBox *m_modelBox = nullptr;
};
