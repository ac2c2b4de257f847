/*
 * Builds the widgets for the three local web tools. Each builder fills a `LocalHtmlPageConfig`
 * with its module, title and query, and pairs it with a fresh environment from `environment()`,
 * which ties the page to the application's server, clipboard, toasts, dialogs and script bus.
 * Content known when the route opens travels in the query or in a callback the page runs once it
 * has loaded. The environment is made anew for every page, while the dialogs object and the bus
 * are shared between pages.
 */
#include "pages/local_html_page/local_html_routes.h"

#include "core/detach.h"
#include "core/host.h"
#include "core/localhost_server.h"
#include "core/notifier.h"
#include "host_api/file_dialogs.h"
#include "host_api/url_launcher.h"
#include "i18n/translation_lookup.h"
#include "pages/local_html_page/local_html_page.h"
#include "pages/local_html_page/web_view_module.h"
#include "utils/local_html_jabridge.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

using namespace Qt::StringLiterals;

namespace {

// The host's file dialogs; without a host nothing is chosen.
class SystemLocalHtmlDialogs final : public LocalHtmlDialogs
{
public:
    QCoro::Task<QStringList> openImages() override
    {
        // The plugin is looked up at each request, not kept from an earlier one. This local lives
        // in the coroutine's frame, so it holds the dialogs object until the user has answered.
        const std::shared_ptr<FileDialogs> dialogs = host::plugin<FileDialogs>();
        if (!dialogs)
            co_return QStringList();
        auto opening = dialogs->openFiles(chineseOrLocalized(u"选择图片"_s, u"select_from_files"_s),
                                          u"jpg jpeg png gif webp bmp"_s);
        co_return co_await std::move(opening);
    }
    QCoro::Task<QString> chooseDirectory() override
    {
        const std::shared_ptr<FileDialogs> dialogs = host::plugin<FileDialogs>();
        if (!dialogs)
            co_return QString();
        auto choosing = dialogs->chooseDirectory(u"选择文件夹"_s);
        co_return co_await std::move(choosing);
    }
    // The strings come by value because a coroutine copies its parameters into its frame:
    // references could dangle once the caller goes on while the dialog is open.
    QCoro::Task<QString> saveFile(QString title, QString suggestedName, QString extension) override
    {
        const std::shared_ptr<FileDialogs> dialogs = host::plugin<FileDialogs>();
        if (!dialogs)
            co_return QString();
        auto saving =
                dialogs->saveFile(std::move(title), std::move(suggestedName), std::move(extension));
        co_return co_await std::move(saving);
    }
};

LocalHtmlEnvironment environment(GoHome goHome)
{
    LocalHtmlEnvironment env;
    // A start at launch may have found the port taken: every tool page tries again.
    const LocalhostServer &server = LocalhostServer::instance();
    // Exactly one of `serverPort` and `serverError` is filled. The taken port is asked about after
    // the attempt to serve, and gets its own text naming the port.
    if (const Result<quint16> serving = LocalhostServer::ensureApplicationServer())
        env.serverPort = *serving;
    else if (server.portWasTaken())
        env.serverError = localizedTextWith(u"local_server_port_taken"_s,
                                            {{u"port"_s, QString::number(server.requestedPort())}});
    else
        env.serverError = localizedTextWith(u"local_server_failed"_s,
                                            {{u"reason"_s, serving.error().message}});
    env.dialogs = systemLocalHtmlDialogs();
    env.hooks.copyText = [](const QString &text) {
        QGuiApplication::clipboard()->setText(text);
    };
    env.hooks.pasteText = []() -> std::optional<QString> {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // None means the clipboard holds no text at all, which a caller can tell apart from a text
        // that is empty.
        if (!data || !data->hasText())
            return std::nullopt;
        return data->text();
    };
    env.hooks.showToast = [](const QString &text) {
        if (Notifier *notifier = Notifier::current())
            notifier->showToast(text);
    };
    env.loadModule = &loadWebViewModule;
    env.openExternally = [](const QUrl &url) {
        // Without a launcher the link is dropped. The launch is detached, as nobody here waits for
        // its outcome.
        if (const std::shared_ptr<UrlLauncher> launcher = host::plugin<UrlLauncher>())
            core::detach(launcher->launch(url));
    };
    env.close = std::move(goHome); // the page hides the window first
    env.bus = &localHtmlJabridge();
    return env;
}

} // namespace

std::shared_ptr<LocalHtmlDialogs> systemLocalHtmlDialogs()
{
    // Made at the first call and then shared by every page; the class has no fields, so pages
    // cannot disturb each other through it.
    static const auto dialogs = std::make_shared<SystemLocalHtmlDialogs>();
    return dialogs;
}

QWidget *buildJsonFormatterPage(GoHome goHome)
{
    return new LocalHtmlPage({u"json-formatter"_s,
                              chineseOrLocalized(u"JSON美化"_s, u"json_formatter"_s),
                              QString(),
                              {}},
                             environment(std::move(goHome)));
}

QWidget *buildImageCompressPage(const QMap<QString, QString> &parameters, GoHome goHome)
{
    const QVariantList records = local_html::imageRecordsFromRoute(parameters);
    // Captures the records by copy, since the callback runs after this function has returned and
    // `parameters` may be gone. A route without images leaves the callback with nothing to do.
    auto loaded = [records](LocalHtmlPage &page) {
        if (!records.isEmpty())
            page.deliverDroppedFiles(records);
    };
    return new LocalHtmlPage({u"image-compressor"_s,
                              chineseOrLocalized(u"图片压缩工具"_s, u"image_compress_and_crop"_s),
                              QString(), loaded},
                             environment(std::move(goHome)));
}

QWidget *buildWebContentComparePage(const QString &text, GoHome goHome)
{
    // A text too long for an address arrives through the content script once the page is up.
    std::function<void(LocalHtmlPage &)> loaded;
    // A text of exactly `kLongTextLimit` characters still counts as short: `loaded` then stays an
    // empty function and the query alone serves the page.
    if (text.size() > local_html::kLongTextLimit)
        loaded = [text](LocalHtmlPage &page) {
            page.refreshContent(text);
        };
    return new LocalHtmlPage({u"content-diff"_s,
                              chineseOrLocalized(u"内容对比"_s, u"content_compare"_s),
                              local_html::compareQuery(text), std::move(loaded)},
                             environment(std::move(goHome)));
}
