#pragma once

#include <QObject>
#include <QString>

// Opens a module (a Qt plugin library beside the program) and keeps it loaded until exit; its
// root object, or none with `error` naming the module (`what`) and the loader's reason.
QObject *openModule(const QString &fileName, const QString &what, QString &error);

// The module's root as `Interface`; none with `error` set when it is missing or of another kind.
template <typename Interface>
Interface *openModuleAs(const QString &fileName, const QString &what, QString &error)
{
    QObject *root = openModule(fileName, what, error);
    if (!root)
        return nullptr;
    auto *offered = qobject_cast<Interface *>(root);
    if (!offered)
        error = what + QStringLiteral(" not available: not a ") + what;
    return offered;
}
