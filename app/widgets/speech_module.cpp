/*
 * Opens the speech module's factory and keeps it in a static pointer.
 */
#include "widgets/speech_module.h"

#include "core/module_loader.h"
#include "widgets/speech_engine.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

SpeechEngineFactory *loadSpeechModule(QString &error)
{
    static SpeechEngineFactory *factory = nullptr;
    // Only success is remembered: after a failure the pointer is still null, so the next call
    // tries again.
    if (!factory)
        factory = openModuleAs<SpeechEngineFactory>(QString::fromLatin1(TAVOLUNE_SPEECH_MODULE),
                                                    u"speech module"_s, error);
    return factory;
}

QString defaultSpeechModulePath()
{
    return QCoreApplication::applicationDirPath() + u'/'
            + QString::fromLatin1(TAVOLUNE_SPEECH_MODULE);
}
