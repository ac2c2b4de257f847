/*
 * Turns a route's arguments into a finished engine settings page. It reads the engine type from
 * the arguments, gathers the shared providers, makes the exporter when file dialogs are available,
 * and wraps login state, password dialog and back navigation as hooks. The page thus gets its
 * services and hooks handed in.
 */
#include "pages/settings/translate_settings_route.h"

#include "core/host.h"
#include "host_api/file_dialogs.h"
#include "pages/settings/translate_settings_page.h"
#include "providers/engines_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/polish_manager_provider.h"
#include "providers/user_info_provider.h"
#include "services/engine_export_service.h"
#include "services/service_provider.h"
#include "widgets/password_input_dialog.h"

using namespace Qt::StringLiterals;

// Falls back to 0 when the arguments are no map, the key is absent, the value is no number or it
// lies outside 0 to 2. The text "2" converts to 2, while 3 and "abc" both give 0.
int translateSettingsType(const QVariant &arguments)
{
    const QVariantMap map = arguments.toMap();
    const auto found = map.constFind(u"settingType"_s);
    if (found == map.cend())
        return 0;
    bool ok = false;
    const int type = found->toInt(&ok);
    return ok && type >= 0 && type <= 2 ? type : 0;
}

// The page is returned without a parent, so the caller has to take ownership.
QWidget *buildTranslateSettingsPage(const QVariant &arguments, bool embedded,
                                    std::function<void()> goBack)
{
    EnginesProvider &engines = EnginesProvider::instance();
    std::shared_ptr<EngineExportService> exporter;
    // The dialogs live in the plugin registry for the whole run.
    if (const std::shared_ptr<FileDialogs> dialogs = host::plugin<FileDialogs>()) {
        // The exporter gets the dialogs by reference and a callback that fetches the engines
        // again. Without the dialogs plugin it stays null.
        exporter = std::make_shared<EngineExportService>(engines.privateEnginesDb(), *dialogs, [] {
            return EnginesProvider::instance().fetchEngines();
        });
    }
    // The recognition provider may be absent; the page checks that pointer before each use here.
    TranslateSettingsServices services{engines, ServiceProvider::instance().apiClient(),
                                       std::move(exporter), &PolishManagerProvider::instance(),
                                       ImageRecognitionProvider::instanceIfAny()};
    TranslateSettingsHooks hooks;
    hooks.isLoggedIn = [] {
        return UserInfoProvider::instance().isLoggedIn();
    };
    // May be an empty function, for instance on an embedded page; leave() tests it before calling.
    hooks.goBack = std::move(goBack);
    hooks.askPassword = [](bool forExport) {
        return PasswordInputDialog::show(forExport ? PasswordDialogType::Export
                                                   : PasswordDialogType::Import);
    };
    return new TranslateSettingsPage(translateSettingsType(arguments), std::move(services),
                                     std::move(hooks), embedded);
}
