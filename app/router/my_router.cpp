/*
 * Builds the table of routes: a path, a flag for the page shell and a lambda that makes the page.
 * Making the table creates no widget. The lambdas run later and look up the shared holders at that
 * moment, so the holders must exist before a route opens, not before getPages is called.
 * Navigation, file dialogs and toasts are handed to the pages as callbacks, many of which lead
 * back to MyNavigationService. A last pass replaces the builder of a flagged route by one that
 * puts the page inside a HomeLayout.
 */
#include "router/my_router.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/host.h"
#include "core/notifier.h"
#include "core/window_manager_setting.h"
#include "db/setting_db.h"
#include "desktop/helper.h"
#include "features/feature_manager.h"
#include "features/zephora_manager.h"
#include "host_api/file_dialogs.h"
#include "i18n/translation_lookup.h"
#include "pages/account/login_page.h"
#include "pages/account/user_info_page.h"
#include "pages/clipboard_history/clipboard_history_page.h"
#include "pages/device_info/device_info_page.h"
#include "pages/feature_selector/feature_selector_page.h"
#include "pages/history/favorites_page.h"
#include "pages/history/polish_history_page.h"
#include "pages/history/translation_history_page.h"
#include "pages/home/home_layout.h"
#include "pages/home/home_page.h"
#include "pages/image_recognition/image_text_recognition_page.h"
#include "pages/local_html_page/local_html_routes.h"
#include "pages/notice/notice_page.h"
#include "pages/polish/polish_page.h"
#include "pages/qr_code/qr_code_page.h"
#include "pages/settings/about_page.h"
#include "pages/settings/feature_manager_page.h"
#include "pages/settings/feedback_page.h"
#include "pages/settings/general_settings_page.h"
#include "pages/settings/hot_key_page.h"
#include "pages/settings/language_settings_page.h"
#include "pages/settings/menu_bar_settings_page.h"
#include "pages/settings/settings_app_hooks.h"
#include "pages/settings/settings_layout.h"
#include "pages/settings/translate_settings_route.h"
#include "pages/settings/zephora_order_page.h"
#include "pages/translate/translate_page.h"
#include "pages/url_codec/url_encode_decode_page.h"
#include "providers/clipboard_history_provider.h"
#include "providers/engines_provider.h"
#include "providers/favorite_provider.h"
#include "providers/hotkey_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/notice_provider.h"
#include "providers/polish_history_provider.h"
#include "providers/polish_manager_provider.h"
#include "providers/qr_code_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"
#include "providers/translation_history_provider.h"
#include "providers/user_info_provider.h"
#include "router/my_navigation_service.h"
#include "services/service_provider.h"
#include "services/version_service.h"
#include "utils/picture_file.h"
#include "widgets/speech.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

// Puts a wrapped route's page inside the page shell.
void wrapInShell(RoutePage &route)
{
    // A route without a builder is skipped, since calling an empty std::function inside the
    // shell's lambda would throw.
    if (!route.wrapped || !route.build)
        return;
    // The capture moves the page's own builder out before the new lambda is assigned to
    // route.build. The build called inside is therefore the page's builder; calling route.build
    // there instead would nest shells without end.
    route.build = [build = std::move(route.build)](const RouteArgs &args) -> QWidget * {
        // The shell gets currentRouteName as a function, not as a string, so it can ask for the
        // route again after a navigation.
        auto *shell = new HomeLayout(SettingProvider::instance(),
                                     &MyNavigationService::currentRouteName, args.parent);
        // args is const and belongs to the caller, so a copy carries the changed parent. The
        // route's parameters and arguments reach the page as they came.
        RouteArgs inside = args;
        inside.parent = shell->childParent();
        shell->setChild(build(inside));
        return shell;
    };
}

} // namespace

// Every lambda kept in the result captures by value or not at all, so the builders stay usable
// after this method has returned. Keep it so: a reference to one of the local lambdas below would
// dangle as soon as the list is handed back.
QList<RoutePage> MyRouter::getPages()
{
    // Each page's builder is added here together with its page. The builders run as glue code:
    // they hand the pages the holders the root made.
    const auto home = [](const RouteArgs &args) -> QWidget * {
        return new HomePage(SettingProvider::instance(), args.parent);
    };
    // The route's args go unused, so the page is made without a parent. The returned pointer is
    // the handle on it, which the shell's builder passes to setChild.
    const auto translate = [](const RouteArgs &) -> QWidget * {
        // The push's answer is not needed; the navigation service outlives the page.
        const auto push = [](QString route, QVariant arguments) {
            core::detach(MyNavigationService::pushNamed(std::move(route), std::move(arguments)));
        };
        // push and go treat the current page differently: push ends in RouteStack::push, go in
        // RouteStack::replace. The page learns of no refusal or failure from either.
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
        // The pushed arguments travel as one QVariant, which fromVariant unpacks before the page
        // is constructed.
        return new FeatureSelectorPage(FeatureSelectorArguments::fromVariant(args.arguments),
                                       std::move(hooks));
    };
    const auto clipboardHistory = [](const RouteArgs &) -> QWidget * {
        // Leaving navigates to /home by name, unlike the history pages below, whose hook pops the
        // route.
        return new ClipboardHistoryPage(ClipboardHistoryProvider::instance(),
                                        [] { MyNavigationService::goNamed(u"/home"_s); });
    };
    // A function and not a ready value: Speech::current() is read each time a history page is
    // built. A value made here would freeze whatever it gave while the table was being made.
    const auto historyHooks = [] {
        // Speech is created by the root before any page; without it the pages show no chips.
        return HistoryPageHooks{&MyNavigationService::pop, Speech::current()};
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
    // The settings window receives builders as well, so this lambda constructs the layout but none
    // of the pages inside it.
    const auto settings = [](const RouteArgs &) -> QWidget * {
        // Pages of the settings window that are not part of the application yet stay empty.
        SettingsPages pages;
        pages.hotKey = [](const QVariant &) -> QWidget * {
            // Without the hotkeys' holder (a root made for a test) the page stays empty.
            HotkeyProvider *hotkeys = HotkeyProvider::instanceIfAny();
            return hotkeys ? new HotKeyPage(FeatureManager::instance(), *hotkeys) : nullptr;
        };
        pages.featureManager = [](const QVariant &) -> QWidget * {
            return new FeatureManagerPage(FeatureManager::instance(), SettingDb::instance());
        };
        // The int is packed into a map under settingType because the same function also serves the
        // /translate-settings route, which hands it the route's arguments. The second argument is
        // true here and false there.
        pages.translateSettings = [](int settingType) -> QWidget * {
            return buildTranslateSettingsPage(QVariantMap{{u"settingType"_s, settingType}}, true,
                                              &MyNavigationService::pop);
        };
        // The general, language, menu-bar and Zephora order pages.
        pages.general = [](const QVariant &) -> QWidget * {
            // The messenger and the restart hook are read when the page is built, so they have to
            // be set before it opens.
            const SettingsAppHooks &app = SettingsAppHooks::current();
            GeneralSettingsHooks hooks;
            hooks.messenger = app.messenger;
            hooks.restartApp = app.restartApp;
            return new GeneralSettingsPage(SettingDb::instance(), std::move(hooks));
        };
        pages.language = [](const QVariant &) -> QWidget * {
            return new LanguageSettingsPage(SettingsAppHooks::current().changeAppLocale);
        };
        pages.menuBar = [](const QVariant &) -> QWidget * {
            return new MenuBarPage(FeatureManager::instance());
        };
        pages.zephora = [](const QVariant &) -> QWidget * {
            return new ZephoraPage(FeatureManager::instance());
        };
        pages.about = [](const QVariant &) -> QWidget * {
            return new AboutPage(
                    AboutPageHooks::forApplication(SettingProvider::instance(),
                                                   ServiceProvider::instance().apiClient()),
                    Clock::system());
        };
        // The version service lives in the read's own frame, over the shared client.
        const auto version = []() -> QCoro::Task<QString> {
            VersionService service(ServiceProvider::instance().apiClient());
            // Awaited here and not passed on as a task: the frame, and the service in it, must
            // last until the answer has come.
            co_return co_await service.getCurrentVersion();
        };
        pages.feedback = [](const QVariant &) -> QWidget * {
            return new FeedbackPage(ServiceProvider::instance().apiClient());
        };
        SettingsLayoutHooks hooks{version, &MyNavigationService::pop};
        return new SettingsLayout(std::move(pages), std::move(hooks));
    };
    const auto notice = [](const RouteArgs &) -> QWidget * {
        // The root makes the notices holder before any route opens.
        return new NoticePage(*NoticeProvider::instance(), &MyNavigationService::pop);
    };
    const auto translateSettings = [](const RouteArgs &args) -> QWidget * {
        return buildTranslateSettingsPage(args.arguments, false, &MyNavigationService::pop);
    };
    const auto imageTextRecognition = [](const RouteArgs &) -> QWidget * {
        ImageTextRecognitionHooks hooks;
        // The push's answer is not needed; the navigation service outlives the page.
        hooks.push = [](QString route, QVariant arguments) {
            core::detach(MyNavigationService::pushNamed(std::move(route), std::move(arguments)));
        };
        hooks.replace = [](QString route) {
            MyNavigationService::goNamed(route);
        };
        // The translation holder is looked up at the call, so the page needs no reference to it.
        hooks.onPageActivated = [] {
            TranslateManagerProvider::instance().onPageActivated();
        };
        return new ImageTextRecognitionPage(ImageRecognitionProvider::instance(), std::move(hooks));
    };
    const auto deviceInfo = [](const RouteArgs &) -> QWidget * {
        return new DeviceInfoPage();
    };
    const auto qrCode = [](const RouteArgs &) -> QWidget * {
        // The desktop's dialogs, capture and clipboard; each answers "cancelled" without a host.
        // Read aside, within the pictures' limit; a refusal is said. Captures nothing: the
        // coroutine may outlive the page that holds this lambda.
        const auto readPicked = [](QString title, QString extension) -> QCoro::Task<QByteArray> {
            const auto toast = [](const QString &text) {
                if (Notifier *notifier = Notifier::current())
                    notifier->showToast(text);
            };
            // This shared pointer stays in the coroutine's frame, so the plugin object is held for
            // as long as the dialog is open.
            const std::shared_ptr<FileDialogs> dialogs = host::plugin<FileDialogs>();
            if (!dialogs)
                co_return QByteArray();
            auto picking = dialogs->openFile(std::move(title), std::move(extension));
            const QString path = co_await std::move(picking);
            if (path.isEmpty())
                co_return QByteArray();
            auto reading = picture_file::read(path);
            picture_file::Picture picture = co_await std::move(reading);
            // A refusal goes before an error and is shown as it is, while an error gets a prefix.
            // With both set, the user sees the refusal alone.
            if (!picture.refusal.isEmpty())
                toast(picture.refusal);
            else if (!picture.error.isEmpty())
                toast(u"选择图片失败: "_s + picture.error);
            // The bytes are a member of a local, which co_return would copy; std::move hands them
            // over.
            co_return std::move(picture.bytes);
        };
        QrCodePageHooks hooks;
        // Hiding comes first, so when goNamed is refused, its call to show and focus the window is
        // the last one made. The URL page below has the opposite order.
        hooks.close = [] {
            WindowManagerSetting::windowHide();
            MyNavigationService::goNamed(u"/home"_s);
        };
        // Any picture may hold a code (a photo is a JPEG); a logo is a PNG or a JPEG.
        hooks.pickImage = [readPicked] {
            // The title is looked up when the hook runs, not when the page is built, so it follows
            // a language change in between. The extensions are one string, separated by spaces.
            return readPicked(localizedText(u"upload_image_to_recognize"_s),
                              u"png jpg jpeg bmp gif webp tif tiff"_s);
        };
        hooks.pickLogo = [readPicked] {
            return readPicked(localizedText(u"upload_logo"_s), u"png jpg jpeg"_s);
        };
        hooks.captureScreen = [] {
            return Helper::takeScreenshot(SettingProvider::instance());
        };
        // An empty path means cancelled, and also that there is no dialog plugin. The suggested
        // name is a by-value parameter, so it lives in the frame until it is moved into the
        // request.
        hooks.savePath = [](QString suggestedName) -> QCoro::Task<QString> {
            const std::shared_ptr<FileDialogs> dialogs = host::plugin<FileDialogs>();
            if (!dialogs)
                co_return QString();
            // "save_image" has no Chinese text: the title row that has both.
            auto saving = dialogs->saveFile(localizedText(u"save_image_title"_s),
                                            std::move(suggestedName), u"png"_s);
            co_return co_await std::move(saving);
        };
        hooks.copyToClipboard = &Helper::copyToClipboard;
        // The notifier is looked up for each text; without one the text is dropped.
        hooks.toast = [](const QString &text) {
            if (Notifier *notifier = Notifier::current())
                notifier->showToast(text);
        };
        return new QrCodePage(QrCodeProvider::instance(), SettingDb::instance(), std::move(hooks));
    };
    // Closing pops the login route, whereas the user page below navigates to /home.
    const auto login = [](const RouteArgs &) -> QWidget * {
        return new LoginPage(ServiceProvider::instance().apiClient(), UserInfoProvider::instance(),
                             &MyNavigationService::pop);
    };
    const auto userInfo = [](const RouteArgs &) -> QWidget * {
        return new UserInfoPage(ServiceProvider::instance().apiClient(),
                                UserInfoProvider::instance(),
                                [] { MyNavigationService::goNamed(u"/home"_s); });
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
        // Hiding comes last, so it follows the show and focus call that a refused goNamed makes.
        hooks.close = [] {
            MyNavigationService::goNamed(u"/home"_s);
            WindowManagerSetting::windowHide();
        };
        // A route opened without a text parameter gives an empty string here, not an error.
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
    // The compressor gets the whole parameter map, where the compare page is given the text alone.
    const auto imageCompress = [goHome](const RouteArgs &args) -> QWidget * {
        return buildImageCompressPage(args.parameters, goHome);
    };
    // A row is path, shell flag, builder. /polish has true and is wrapped below; /login has false
    // and keeps its builder untouched. Callers navigate by these exact strings, so renaming a path
    // means changing them too. /home in particular has to stay, because several close hooks go
    // there by name.
    QList<RoutePage> pages{
            {u"/home"_s, true, home},
            {u"/translate"_s, true, translate},
            {u"/polish"_s, true, polish},
            {u"/image-text-recognition"_s, true, imageTextRecognition},
            {u"/json-formatter"_s, true, jsonFormatter},
            {u"/content-compare"_s, true, contentCompare},
            {u"/image-compress"_s, true, imageCompress},
            {u"/clipboard-history"_s, true, clipboardHistory},
            {u"/user-info"_s, true, userInfo},
            {u"/translate-settings"_s, true, translateSettings},
            {u"/favorites"_s, true, favorites},
            {u"/translation-history"_s, true, translationHistory},
            {u"/polish-history"_s, true, polishHistory},
            {u"/device-info"_s, true, deviceInfo},
            {u"/settings"_s, false, settings},
            {u"/login"_s, false, login},
            {u"/notice"_s, false, notice},
            {u"/feature-selector"_s, false, featureSelector},
            {u"/qr-code"_s, true, qrCode},
            {u"/url-encode-decode"_s, true, urlEncodeDecode},
    };
    // By reference, since wrapInShell rewrites route.build in the list itself; with a copy the
    // shells would be lost.
    for (RoutePage &route : pages)
        wrapInShell(route);
    return pages;
}
