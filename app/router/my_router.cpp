#include "router/my_router.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/notifier.h"
#include "core/window_manager_setting.h"
#include "features/zephora_manager.h"
#include "pages/clipboard_history/clipboard_history_page.h"
#include "pages/feature_selector/feature_selector_page.h"
#include "pages/history/favorites_page.h"
#include "pages/history/polish_history_page.h"
#include "pages/history/translation_history_page.h"
#include "pages/home/home_layout.h"
#include "pages/home/home_page.h"
#include "pages/local_html_page/local_html_routes.h"
#include "pages/polish/polish_page.h"
#include "pages/settings/settings_layout.h"
#include "pages/settings/translate_settings_route.h"
#include "pages/translate/translate_page.h"
#include "pages/url_codec/url_encode_decode_page.h"
#include "providers/clipboard_history_provider.h"
#include "providers/engines_provider.h"
#include "providers/favorite_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/polish_history_provider.h"
#include "providers/polish_manager_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"
#include "providers/translation_history_provider.h"
#include "router/my_navigation_service.h"
#include "services/service_provider.h"
#include "services/version_service.h"
#include "widgets/speech.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

// Puts a wrapped route's page inside the page shell.
void wrapInShell(RoutePage &route)
{
    if (!route.wrapped || !route.build)
        return;
    route.build = [build = std::move(route.build)](const RouteArgs &args) -> QWidget * {
        return new HomeLayout(build(args), SettingProvider::instance(),
                              &MyNavigationService::currentRouteName);
    };
}

} // namespace

QList<RoutePage> MyRouter::getPages()
{
    // Each page's builder is added here together with its page. The builders run as glue code:
    // they hand the pages the holders the root made.
    const auto home = [](const RouteArgs &) -> QWidget * {
        return new HomePage(SettingProvider::instance());
    };
    const auto translate = [](const RouteArgs &) -> QWidget * {
        // The push's answer is not needed; the navigation service outlives the page.
        const auto push = [](QString route, QVariant arguments) {
            core::detach(MyNavigationService::pushNamed(std::move(route), std::move(arguments)));
        };
        const auto go = [](QString route) {
            MyNavigationService::goNamed(route);
        };
        TranslatePage::Navigation navigation{&MyNavigationService::currentRouteName, push, go};
        return new TranslatePage(TranslateManagerProvider::instance(), EnginesProvider::instance(),
                                 SettingProvider::instance(), FavoriteProvider::instance(),
                                 ImageRecognitionProvider::instanceIfAny(), Speech::current(),
                                 std::move(navigation));
    };
    const auto polish = [](const RouteArgs &) -> QWidget * {
        // The push's answer is not needed; the navigation service outlives the page.
        const auto push = [](QString route, QVariant arguments) {
            core::detach(MyNavigationService::pushNamed(std::move(route), std::move(arguments)));
        };
        const auto go = [](QString route) {
            MyNavigationService::goNamed(route);
        };
        return new PolishPage(PolishManagerProvider::instance(), Speech::current(),
                              PolishPage::Navigation{push, go});
    };
    const auto featureSelector = [](const RouteArgs &args) -> QWidget * {
        FeatureSelectorHooks hooks;
        hooks.runCandidate = [](const CandidatesResult &candidate,
                                std::optional<ClipboardItems> screenTexts,
                                std::optional<ClipboardItems> clipboard, qint64 version) {
            return ZephoraManager::instance().runCandidate(candidate, std::move(screenTexts),
                                                           std::move(clipboard), version);
        };
        hooks.currentRouteName = &MyNavigationService::currentRouteName;
        hooks.goBack = &MyNavigationService::pop;
        return new FeatureSelectorPage(FeatureSelectorArguments::fromVariant(args.arguments),
                                       std::move(hooks));
    };
    const auto clipboardHistory = [](const RouteArgs &) -> QWidget * {
        return new ClipboardHistoryPage(ClipboardHistoryProvider::instance(),
                                        [] { MyNavigationService::goNamed(u"/home"_s); });
    };
    const auto historyHooks = [] {
        // Speech is created by the root before any page; without it the pages show no chips.
        SpeakText speak;
        if (Speech::current()) {
            speak = [](const QString &text, const QString &language) {
                if (Speech *speech = Speech::current()) {
                    speech->setLanguage(language);
                    speech->speak(text);
                }
            };
        }
        return HistoryPageHooks{&MyNavigationService::pop, std::move(speak)};
    };
    const auto translationHistory = [historyHooks](const RouteArgs &) -> QWidget * {
        return new TranslationHistoryPage(TranslationHistoryProvider::instance(), historyHooks());
    };
    const auto polishHistory = [historyHooks](const RouteArgs &) -> QWidget * {
        return new PolishHistoryPage(PolishHistoryProvider::instance(), historyHooks());
    };
    const auto favorites = [historyHooks](const RouteArgs &) -> QWidget * {
        return new FavoritesPage(FavoriteProvider::instance(), Clock::system(), historyHooks());
    };
    const auto settings = [](const RouteArgs &) -> QWidget * {
        // Pages of the settings window that are not part of the application yet stay empty.
        SettingsPages pages;
        pages.translateSettings = [](int settingType) -> QWidget * {
            return buildTranslateSettingsPage(QVariantMap{{u"settingType"_s, settingType}}, true,
                                              &MyNavigationService::pop);
        };
        // The version service lives in the read's own frame, over the shared client.
        const auto version = []() -> QCoro::Task<QString> {
            VersionService service(ServiceProvider::instance().apiClient());
            co_return co_await service.getCurrentVersion();
        };
        SettingsLayoutHooks hooks{version, &MyNavigationService::pop};
        return new SettingsLayout(std::move(pages), std::move(hooks));
    };
    const auto translateSettings = [](const RouteArgs &args) -> QWidget * {
        return buildTranslateSettingsPage(args.arguments, false, &MyNavigationService::pop);
    };
    const auto urlEncodeDecode = [](const RouteArgs &args) -> QWidget * {
        UrlEncodeDecodeHooks hooks;
        hooks.copyText = [](const QString &text) {
            QGuiApplication::clipboard()->setText(text);
        };
        hooks.showToast = [](const QString &text) {
            if (Notifier *notifier = Notifier::current())
                notifier->showToast(text);
        };
        hooks.close = [] {
            MyNavigationService::goNamed(u"/home"_s);
            WindowManagerSetting::windowHide();
        };
        return new UrlEncodeDecodePage(args.parameters.value(u"text"_s), std::move(hooks));
    };
    const auto goHome = [] {
        MyNavigationService::goNamed(u"/home"_s);
    };
    const auto jsonFormatter = [goHome](const RouteArgs &) -> QWidget * {
        return buildJsonFormatterPage(goHome);
    };
    const auto contentCompare = [goHome](const RouteArgs &args) -> QWidget * {
        return buildWebContentComparePage(args.parameters.value(u"text"_s), goHome);
    };
    const auto imageCompress = [goHome](const RouteArgs &args) -> QWidget * {
        return buildImageCompressPage(args.parameters, goHome);
    };
    QList<RoutePage> pages{
            {u"/home"_s, true, home},
            {u"/translate"_s, true, translate},
            {u"/polish"_s, true, polish},
            {u"/image-text-recognition"_s, true, {}},
            {u"/json-formatter"_s, true, jsonFormatter},
            {u"/content-compare"_s, true, contentCompare},
            {u"/image-compress"_s, true, imageCompress},
            {u"/clipboard-history"_s, true, clipboardHistory},
            {u"/user-info"_s, true, {}},
            {u"/translate-settings"_s, true, translateSettings},
            {u"/favorites"_s, true, favorites},
            {u"/translation-history"_s, true, translationHistory},
            {u"/polish-history"_s, true, polishHistory},
            {u"/device-info"_s, true, {}},
            {u"/settings"_s, false, settings},
            {u"/login"_s, false, {}},
            {u"/notice"_s, false, {}},
            {u"/feature-selector"_s, false, featureSelector},
            {u"/qr-code"_s, true, {}},
            {u"/url-encode-decode"_s, true, urlEncodeDecode},
    };
    for (RoutePage &route : pages)
        wrapInShell(route);
    return pages;
}
