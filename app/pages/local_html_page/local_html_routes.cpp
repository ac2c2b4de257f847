#include "pages/local_html_page/local_html_routes.h"

#include "core/detach.h"
#include "core/host.h"
#include "core/localhost_server.h"
#include "core/notifier.h"
#include "core/window_manager_setting.h"
#include "host_api/file_dialogs.h"
#include "host_api/url_launcher.h"
#include "host_api/window_control.h"
#include "i18n/translation_lookup.h"
#include "pages/local_html_page/local_html_page.h"
#include "pages/local_html_page/web_view_module.h"
#include "utils/local_html_jabridge.h"
#include "widgets/common_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

// The system's dialogs: the host's save dialog, and Qt's for several images and a folder,
// opened window-modal without a nested event loop.
class SystemLocalHtmlDialogs final : public LocalHtmlDialogs
{
public:
    QCoro::Task<QStringList> openImages() override
    {
        auto *dialog = new QFileDialog(dialogParent());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilter(u"Images (*.jpg *.jpeg *.png *.gif *.webp *.bmp)"_s);
        co_return co_await run(dialog);
    }
    QCoro::Task<QString> chooseDirectory() override
    {
        auto *dialog = new QFileDialog(dialogParent());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        const QStringList chosen = co_await run(dialog);
        co_return chosen.value(0);
    }
    QCoro::Task<QString> saveFile(QString title, QString suggestedName, QString extension) override
    {
        const std::shared_ptr<FileDialogs> dialogs = host::plugin<FileDialogs>();
        if (!dialogs)
            co_return QString();
        co_return co_await dialogs->saveFile(std::move(title), std::move(suggestedName),
                                             std::move(extension));
    }

private:
    static QCoro::Task<QStringList> run(QFileDialog *dialog)
    {
        QPointer<QFileDialog> guard(dialog);
        dialog->open();
        const int result = co_await qCoro(dialog, &QDialog::finished);
        if (!guard || result != QDialog::Accepted)
            co_return QStringList();
        co_return guard->selectedFiles();
    }
};

LocalHtmlEnvironment environment(GoHome goHome)
{
    static const auto dialogs = std::make_shared<SystemLocalHtmlDialogs>();
    LocalHtmlEnvironment env;
    // A start at launch may have found the port taken: every tool page tries again.
    const LocalhostServer &server = LocalhostServer::instance();
    if (const Result<quint16> serving = LocalhostServer::ensureApplicationServer())
        env.serverPort = *serving;
    else if (server.portWasTaken())
        env.serverError = localizedTextWith(u"local_server_port_taken"_s,
                                            {{u"port"_s, QString::number(server.requestedPort())}});
    else
        env.serverError = localizedTextWith(u"local_server_failed"_s,
                                            {{u"reason"_s, serving.error().message}});
    env.dialogs = dialogs;
    env.hooks.copyText = [](const QString &text) {
        QGuiApplication::clipboard()->setText(text);
    };
    env.hooks.pasteText = []() -> std::optional<QString> {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasText())
            return std::nullopt;
        return data->text();
    };
    env.hooks.showToast = [](const QString &text) {
        if (Notifier *notifier = Notifier::current())
            notifier->showToast(text);
    };
    env.hooks.refocusWindow = [] {
        WindowManagerSetting::windowShowAndFocus();
    };
    env.loadModule = &loadWebViewModule;
    env.openExternally = [](const QUrl &url) {
        if (const std::shared_ptr<UrlLauncher> launcher = host::plugin<UrlLauncher>())
            core::detach(launcher->launch(url));
    };
    env.setAlwaysOnTop = [](bool on) {
        if (WindowControl *window = WindowManagerSetting::window())
            window->setAlwaysOnTop(on);
    };
    env.close = [goHome = std::move(goHome)] {
        WindowManagerSetting::windowHide();
        if (goHome)
            goHome();
    };
    env.bus = &localHtmlJabridge();
    return env;
}

} // namespace

QWidget *buildJsonFormatterPage(GoHome goHome)
{
    return new LocalHtmlPage({u"json-formatter"_s, u"JSON美化"_s, QString(), {}},
                             environment(std::move(goHome)));
}

QWidget *buildImageCompressPage(const QMap<QString, QString> &parameters, GoHome goHome)
{
    const QVariantList records = local_html::imageRecordsFromRoute(parameters);
    auto loaded = [records](LocalHtmlPage &page) {
        if (!records.isEmpty())
            page.runScript(local_html::droppedFilesScript(records));
    };
    return new LocalHtmlPage({u"image-compressor"_s, u"图片压缩工具"_s, QString(), loaded},
                             environment(std::move(goHome)));
}

QWidget *buildWebContentComparePage(const QString &text, GoHome goHome)
{
    // A text too long for an address arrives through the content script once the page is up.
    std::function<void(LocalHtmlPage &)> loaded;
    if (text.size() > local_html::kLongTextLimit)
        loaded = [text](LocalHtmlPage &page) {
            page.refreshContent(text);
        };
    return new LocalHtmlPage(
            {u"content-diff"_s, u"内容对比"_s, local_html::compareQuery(text), std::move(loaded)},
            environment(std::move(goHome)));
}
