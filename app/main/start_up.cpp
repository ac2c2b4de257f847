#include "main/start_up.h"

#include "core/package_info.h"
#include "main/my_app.h"

#include "host_api/host_context.h"

#include <QDebug>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

QCoro::Task<> startUp(HostContext &context)
{
    const PackageInfo package = PackageInfo::current();
    qDebug().noquote() << u"Bundle ID = "_s + package.packageName;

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
