// Import and export on the engine page: the order of the dialogs, the loading overlay over the
// service call, and the messages of its result; an import that lasts goes on in the background
// (engine_import_run.h) and shows its progress here.

#include "core/notifier.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/engine_import_run.h"
#include "pages/settings/translate_settings_page.h"
#include "services/engine_export_service.h"
#include "widgets/overlay_notifier.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kExportToastDuration = std::chrono::seconds(5);

// Falls back to the plain toast when the current notifier is not an OverlayNotifier. The
// dynamic_cast also gives null for a null notifier, so that case ends there too. The fallback
// ignores `duration`.
void longToast(const QString &text, std::chrono::milliseconds duration)
{
    if (auto *overlay = dynamic_cast<OverlayNotifier *>(Notifier::current())) {
        overlay->toastOverlay()->showToast(text, duration);
        return;
    }
    Notifier::toast(text);
}

} // namespace

// Runs as a chain of callbacks: this check, then exportWithPassword(), then the result. Past the
// guard below, each path ends in one actionFinished(); the guard itself returns without emitting
// it.
void TranslateSettingsPage::exportEngines()
{
    if (!m_services.exporter || !m_hooks.askPassword)
        return;
    // Nothing to export is said before a password is asked for.
    QCoro::connect(m_services.exporter->hasEngines(), this, [this](const Result<bool> &any) {
        // Two questions in one: whether the check succeeded, and whether it found engines. A
        // successful false gives the "no engines" text, a failed check gives its own error
        // message.
        if (any && *any) {
            exportWithPassword();
            return;
        }
        engine_transfer::replaceToasts(
                any ? localizedText(u"export_failed_no_engines"_s)
                    : localizedTextWith(u"export_failed"_s, {{u"error"_s, any.error().message}}));
        Q_EMIT actionFinished();
    });
}

void TranslateSettingsPage::exportWithPassword()
{
    // With the page as context, QCoro drops the callback if the page is destroyed while the dialog
    // is open, so `this` is valid inside it.
    QCoro::connect(m_hooks.askPassword(true), this, [this](const std::optional<QString> &password) {
        // A dismissed dialog and an empty password are treated alike: no message, but the action
        // still ends.
        if (!password || password->isEmpty()) {
            Q_EMIT actionFinished();
            return;
        }
        // Created only once a password is there, so the overlay does not cover the dialog. The
        // callback shares ownership, which keeps the guard alive until the result arrives.
        auto loading = std::make_shared<engine_transfer::LoadingGuard>();
        QCoro::connect(m_services.exporter->exportEngines(*password), this,
                       [this, loading](const EngineExportService::ExportResult &result) {
                           // The overlay and the old toasts go before the outcome is reported;
                           // clearing them after the switch would wipe the new message as well.
                           loading->finish();
                           if (Notifier *notifier = Notifier::current())
                               notifier->clearToasts();
                           using Outcome = EngineExportService::ExportOutcome;
                           switch (result.outcome) {
                           case Outcome::Written:
                               longToast(localizedTextWith(u"export_success"_s,
                                                           {{u"path"_s, result.path}}),
                                         kExportToastDuration);
                               break;
                           case Outcome::NothingToExport:
                               Notifier::toast(localizedText(u"export_failed_no_engines"_s));
                               break;
                           // Cancelling needs no message, yet it still reaches the
                           // actionFinished() below.
                           case Outcome::Cancelled:
                               break;
                           case Outcome::Failed:
                               Notifier::toast(localizedTextWith(u"export_failed"_s,
                                                                 {{u"error"_s, result.error}}));
                               break;
                           }
                           Q_EMIT actionFinished();
                       });
    });
}

// Asks for the file first and the password second; giving up on the file ends the action before
// any password dialog.
void TranslateSettingsPage::importEngines()
{
    if (!m_services.exporter || !m_hooks.askPassword)
        return;
    QCoro::connect(m_services.exporter->pickJsonFile(), this,
                   [this](const std::optional<QString> &path) {
                       if (path)
                           importFile(*path);
                       else
                           Q_EMIT actionFinished();
                   });
}

void TranslateSettingsPage::importFile(const QString &path)
{
    QCoro::connect(m_hooks.askPassword(false), this,
                   [this, path](const std::optional<QString> &password) {
                       // A null run stands for a dismissed dialog, an empty password or a start
                       // that was refused. In those cases the action ends here; otherwise it ends
                       // with the run's finished signal.
                       EngineImportRun *run = password && !password->isEmpty()
                               ? EngineImportRun::start(m_services.exporter, path, *password)
                               : nullptr;
                       if (!run) {
                           Q_EMIT actionFinished();
                           return;
                       }
                       // Connected before actionFinished, and Qt calls slots in connection order,
                       // so buttons and list are up to date when listeners hear that the action
                       // ended.
                       followImport(run);
                       // Said by the run itself, also when this page is gone by then.
                       connect(run, &EngineImportRun::finished, this,
                               &TranslateSettingsPage::actionFinished);
                   });
}

// Accepts null: the page then only draws the idle state and connects nothing.
void TranslateSettingsPage::followImport(EngineImportRun *run)
{
    renderImport();
    if (!run)
        return;
    connect(run, &EngineImportRun::changed, this, &TranslateSettingsPage::renderImport);
    connect(run, &EngineImportRun::finished, this, [this] {
        renderImport(); // the run is current no more
        renderList();
    });
}

// Draws from EngineImportRun::current() and not from a stored pointer, so it can be called at any
// time, including right after a run has ended.
void TranslateSettingsPage::renderImport()
{
    const EngineImportRun *run = EngineImportRun::current();
    // One import at a time, whichever page started it; an export waits for it too.
    for (const char *name : {"importButton", "exportButton"}) {
        if (auto *button = findChild<QPushButton *>(QString::fromLatin1(name)))
            button->setEnabled(!run);
    }
    // A run still in the foreground disables the buttons but shows no progress row.
    const bool shown = run && run->inBackground();
    m_importProgress->setVisible(shown);
    if (!shown)
        return;
    const EngineImportRun::ImportProgress &progress = run->progress();
    m_importProgressText->setText(run->progressText());
    // A range of 0 to 0 would turn QProgressBar into a busy indicator, so a total of 0 becomes 0
    // to 1 and shows as empty. With total 8 and done 3 the bar stands at 3 of 8.
    m_importProgressBar->setRange(0, std::max(1, progress.total));
    m_importProgressBar->setValue(progress.done);
}
