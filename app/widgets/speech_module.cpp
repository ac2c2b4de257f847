#include "widgets/speech_module.h"

#include "widgets/speech_engine.h"

#include <QCoreApplication>
#include <QPluginLoader>

using namespace Qt::StringLiterals;

SpeechEngineFactory *loadSpeechModule(QString &error)
{
    static SpeechEngineFactory *factory = nullptr;
    if (factory)
        return factory;
    QPluginLoader loader(defaultSpeechModulePath());
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    QObject *root = loader.instance();
    if (!root) {
        error = u"speech module not available: "_s + loader.errorString();
        return nullptr;
    }
    factory = qobject_cast<SpeechEngineFactory *>(root);
    if (!factory)
        error = u"speech module not available: not a speech module"_s;
    return factory;
}

QString defaultSpeechModulePath()
{
    return QCoreApplication::applicationDirPath() + u'/'
            + QString::fromLatin1(TAVOLUNE_SPEECH_MODULE);
}
