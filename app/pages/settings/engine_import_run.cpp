/*
 * Carries one import of engines from the call of start to the toast with its result, apart from
 * any page. start registers the run in s_current, arms the overlay's timer and queues the
 * coroutine, which awaits the exporter and passes its progress on through changed(). At the end
 * the overlay goes, the toast is shown, s_current is cleared, finished() is emitted and the run
 * deletes itself, in that order.
 */
#include "pages/settings/engine_import_run.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/notifier.h"
#include "i18n/translation_lookup.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace engine_transfer {

// The guard is a member of the run, so the overlay appears as soon as the run is made, before the
// import is queued.
LoadingGuard::LoadingGuard()
{
    if (Notifier *notifier = Notifier::current())
        notifier->showLoading();
}

void LoadingGuard::finish()
{
    if (m_done)
        return;
    // The timer, the end of the import and the destructor may all call this; the flag lets only
    // the first of them hide the overlay.
    m_done = true;
    if (Notifier *notifier = Notifier::current())
        notifier->hideLoading();
}

void replaceToasts(const QString &text)
{
    if (Notifier *notifier = Notifier::current())
        notifier->clearToasts();
    Notifier::toast(text);
}

} // namespace engine_transfer

EngineImportRun *EngineImportRun::start(std::shared_ptr<EngineExportService> exporter, QString path,
                                        QString password)
{
    if (s_current)
        return nullptr;
    auto *run = new EngineImportRun;
    // Set before anything is queued, so that a second start in the same turn is already refused.
    s_current = run;
    // The run is the timer's context: if the import ends sooner, the run is deleted and the timer
    // never fires.
    QTimer::singleShot(intervals::scaled(kOverlayTime), run, [run] {
        run->m_loading.finish();
        run->m_inBackground = true;
        Q_EMIT run->changed();
    });
    // On the next turn, once the caller has connected to the run: a file refused at once ends
    // the import without a wait. The run lives until its task's end, which deletes it.
    QMetaObject::invokeMethod(
            run,
            [run, exporter = std::move(exporter), path = std::move(path),
             password = std::move(password)] { core::detach(run->run(exporter, path, password)); },
            Qt::QueuedConnection);
    return run;
}

QCoro::Task<> EngineImportRun::run(std::shared_ptr<EngineExportService> exporter, QString path,
                                   QString password)
{
    const auto told = [this](const ImportProgress &progress) {
        m_progress = progress;
        Q_EMIT changed();
    };
    auto importing = exporter->importEngines(std::move(path), std::move(password), told);
    const ImportResult result = co_await std::move(importing);
    m_loading.finish();
    engine_transfer::replaceToasts(resultMessage(result));
    // Cleared before finished() is emitted, so that a listener may start the next import at once.
    s_current = nullptr;
    Q_EMIT finished();
    // Not a plain delete: the coroutine is still executing inside this object.
    deleteLater();
}

QString EngineImportRun::progressText() const
{
    const QString key = m_progress.stage == ImportProgress::Stage::Decrypting
            ? u"import_progress_decrypting"_s
            : u"import_progress_storing"_s;
    return localizedTextWith(key,
                             {{u"done"_s, QString::number(m_progress.done)},
                              {u"total"_s, QString::number(m_progress.total)}});
}

// The order of the tests matters, as the first match wins. With 3 added and 2 already stored the
// message has three lines: the success with 3, the note that the engines arrive switched off, and
// the 2 skipped.
QString EngineImportRun::resultMessage(const ImportResult &result)
{
    if (result.tooLarge)
        return localizedTextWith(
                u"import_failed_file_too_large"_s,
                {{u"size"_s, QString::number(EngineExportService::kMaxImportBytes / 1024 / 1024)},
                 {u"count"_s, QString::number(EngineExportService::kMaxImportEngines)}});
    if (!result.error.isEmpty())
        return localizedTextWith(u"import_failed"_s, {{u"error"_s, result.error}});
    if (result.added > 0) {
        QString message = localizedTextWith(u"import_success"_s,
                                            {{u"count"_s, QString::number(result.added)}})
                + u'\n' + localizedText(u"import_engines_arrive_off"_s);
        if (result.alreadyStored > 0)
            message += u'\n'
                    + localizedTextWith(u"import_duplicates_skipped"_s,
                                        {{u"count"_s, QString::number(result.alreadyStored)}});
        return message;
    }
    // Nothing was added because everything is there already: no password or format to blame.
    if (result.added == 0 && result.alreadyStored > 0 && result.failed == 0)
        return localizedTextWith(u"import_failed_engines_exist"_s,
                                 {{u"count"_s, QString::number(result.alreadyStored)}});
    // Also reached when some engines were already stored but others failed, for example 2 stored
    // and 1 failed.
    return localizedText(u"import_failed_password_or_format"_s);
}
