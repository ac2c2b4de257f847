/*
 * Opens a recognition module once per file name and hands later callers with that name the same
 * pointer. The mutex covers the whole load, so a second thread asking at the same time waits and
 * then finds the finished entry.
 */
#include "recognition/recognition_module_loader.h"

#include "recognition/recognition_module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPluginLoader>
#include <QThread>

using namespace Qt::StringLiterals;

RecognitionModule *loadRecognitionModule(const QString &fileName, QString &error)
{
    static QMutex mutex;
    static QHash<QString, RecognitionModule *> loaded;
    const QMutexLocker lock(&mutex);
    if (RecognitionModule *module = loaded.value(fileName))
        return module;

    QPluginLoader loader(fileName);
    // Has to be set before instance(), which does the loading.
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    QObject *root = loader.instance();
    if (!root) {
        error = u"Recognition module not available: "_s + loader.errorString();
        return nullptr;
    }
    // The cast goes by the interface id, so a Qt plugin of another kind gives null here.
    auto *module = qobject_cast<RecognitionModule *>(root);
    if (!module) {
        error = u"Recognition module not available: "_s + fileName
                + u" is not a recognition module"_s;
        return nullptr;
    }
    // Opened on a worker thread: the root object belongs with the application, not the worker.
    if (QCoreApplication *application = QCoreApplication::instance();
        application && root->thread() != application->thread())
        root->moveToThread(application->thread());
    // Reached only on success: a failed attempt leaves no entry, so the next call loads afresh.
    loaded.insert(fileName, module);
    return module;
}

QString defaultRecognitionModulePath()
{
    // The program's own folder, also before QCoreApplication exists.
    return QFileInfo(u"/proc/self/exe"_s).canonicalPath() + u'/'
            + QString::fromLatin1(TAVOLUNE_RECOGNITION_MODULE);
}
