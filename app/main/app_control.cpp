/*
 * Restarts the program and switches its interface language. The restart hands resources over,
 * launches a successor through a replaceable launcher, waits, finishes pending work and leaves the
 * event loop. The language switch writes the two codes first and only then updates what shows
 * text.
 */
#include "main/app_control.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/window_manager_setting.h"
#include "db/preference_store.h"
#include "features/feature_manager.h"
#include "host_api/host_context.h"
#include "providers/setting_provider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <qcorotimer.h>

using namespace Qt::StringLiterals;

Result<void> AppControl::launchDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the environment, so the child inherits the rest as it is and this
    // process's own variables are not altered.
    environment.insert(QString::fromLatin1(kRestartedFromVariable),
                       QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        return fail(ErrorKind::Failed, process.errorString());
    return {};
}

QCoro::Task<> AppControl::restartApp(RestartSteps steps)
{
    if (steps.letGo) {
        auto releasing = steps.letGo();
        co_await std::move(releasing);
    }
    // `steps` is held by value in the coroutine frame, so this reference and the callbacks stay
    // valid across the awaits.
    const Launcher &launch = steps.launch;
    const QString started = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(started).canonicalFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    Result<void> launched = fail(ErrorKind::Failed, u"the executable cannot be resolved"_s);
    // canonicalFilePath() is empty when the file no longer exists, for example after it was moved;
    // the preset error then stands and leads to the second attempt with the unresolved path.
    if (!resolved.isEmpty())
        launched = launch(resolved, arguments);
    if (!launched) {
        qDebug().noquote() << u"重启应用失败: "_s + launched.error().message;
        const Result<void> again = launch(started, arguments);
        if (!again)
            qDebug().noquote() << u"备用重启方法也失败: "_s + again.error().message;
    }
    co_await QCoro::sleepFor(intervals::scaled(kRestartExitDelay));
    if (steps.finish) {
        auto finishing = steps.finish();
        co_await std::move(finishing);
    }
    if (steps.exit)
        steps.exit(0);
    else
        QCoreApplication::exit(0);
}

QCoro::Task<Result<void>> AppControl::changeAppLocale(AppLocale locale, FeatureManager &features,
                                                      SettingProvider &settings,
                                                      std::function<QCoro::Task<>()> initTray)
{
    PreferenceStore store;
    store.setString(PreferenceStore::kLocaleLanguageCode, locale.languageCode);
    store.setString(PreferenceStore::kLocaleCountryCode, locale.countryCode);
    // A failed write ends the switch here, before any text on screen has changed.
    if (!store.sync())
        co_return fail(ErrorKind::Storage, u"the preferences cannot be written"_s);

    // The tables are switched ahead of the steps below, so that the renamed features and the
    // rebuilt tray menu take the new language.
    TranslationLookup::instance().setCurrentLocale(locale);
    WindowManagerSetting::windowShowAndFocus();
    features.resetFeaturesLanguage();
    // The holders live until exit; neither step is awaited.
    if (initTray)
        core::detach(initTray());
    core::detach(settings.getLocaleLanguageCode());
    co_return Result<void>();
}
