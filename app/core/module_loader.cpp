#include "core/module_loader.h"

#include <QCoreApplication>
#include <QPluginLoader>

using namespace Qt::StringLiterals;

QObject *openModule(const QString &fileName, const QString &what, QString &error)
{
    QPluginLoader loader(QCoreApplication::applicationDirPath() + u'/' + fileName);
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    QObject *root = loader.instance();
    if (!root)
        error = what + u" not available: "_s + loader.errorString();
    return root;
}
