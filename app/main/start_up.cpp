#include "main/start_up.h"

#include "core/detach.h"
#include "core/host.h"
#include "core/package_info.h"
#include "host_api/host_context.h"
#include "main/my_app.h"
#include "utils/helper.h"

#include <QDebug>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> cleanupScreenshots()
{
    co_await Helper::cleanupOldScreenshots();
    qDebug().noquote() << u"临时截图文件清理完成"_s;
}

} // namespace

QCoro::Task<> startUp(HostContext &context)
{
    host::setContext(&context);

    const PackageInfo package = PackageInfo::current();
    qDebug().noquote() << u"Bundle ID = "_s + package.packageName;

    // Without waiting: stale screenshots go.
    core::detach(cleanupScreenshots());

    auto *root = new MyApp(context, context.hostWidget);
    if (context.hostWidget) {
        if (!context.hostWidget->layout()) {
            auto *layout = new QVBoxLayout(context.hostWidget);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        context.hostWidget->layout()->addWidget(root);
        context.hostWidget->window()->setWindowTitle(u"Quenby"_s);
        context.hostWidget->window()->show();
    }
    root->show();
    co_return;
}
