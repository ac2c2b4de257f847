// Import and export on the engine page: the order of the dialogs, the loading overlay over the
// service call, and the messages of its result.

#include "core/notifier.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/translate_settings_page.h"
#include "services/engine_export_service.h"
#include "widgets/overlay_notifier.h"

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kExportToastDuration = std::chrono::seconds(5);

void longToast(const QString &text, std::chrono::milliseconds duration)
{
    if (auto *overlay = dynamic_cast<OverlayNotifier *>(Notifier::current())) {
        overlay->toastOverlay()->showToast(text, duration);
        return;
    }
    Notifier::toast(text);
}

void clearToasts()
{
    if (Notifier *notifier = Notifier::current())
        notifier->clearToasts();
}

// Shows the loading overlay for as long as it lives: the overlay goes even when the page that
// started the call is gone before the answer.
struct LoadingGuard
{
    LoadingGuard()
    {
        if (Notifier *notifier = Notifier::current())
            notifier->showLoading();
    }
    ~LoadingGuard() { finish(); }
    // Hides the overlay now; the guard's end then does nothing.
    void finish() const
    {
        if (m_done)
            return;
        m_done = true;
        if (Notifier *notifier = Notifier::current())
            notifier->hideLoading();
    }
    LoadingGuard(const LoadingGuard &) = delete;
    LoadingGuard &operator=(const LoadingGuard &) = delete;

private:
    mutable bool m_done = false;
};

using ImportResult = EngineExportService::ImportResult;

QString importMessage(const ImportResult &result)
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
    return localizedText(u"import_failed_password_or_format"_s);
}

} // namespace

void TranslateSettingsPage::exportEngines()
{
    if (!m_services.exporter || !m_hooks.askPassword)
        return;
    // Nothing to export is said before a password is asked for.
    QCoro::connect(m_services.exporter->hasEngines(), this, [this](const Result<bool> &any) {
        if (any && *any) {
            exportWithPassword();
            return;
        }
        clearToasts();
        if (any)
            Notifier::toast(localizedText(u"export_failed_no_engines"_s));
        else
            Notifier::toast(
                    localizedTextWith(u"export_failed"_s, {{u"error"_s, any.error().message}}));
        Q_EMIT actionFinished();
    });
}

void TranslateSettingsPage::exportWithPassword()
{
    QCoro::connect(m_hooks.askPassword(true), this, [this](const std::optional<QString> &password) {
        if (!password || password->isEmpty()) {
            Q_EMIT actionFinished();
            return;
        }
        auto loading = std::make_shared<LoadingGuard>();
        QCoro::connect(m_services.exporter->exportEngines(*password), this,
                       [this, loading](const EngineExportService::ExportResult &result) {
                           loading->finish();
                           clearToasts();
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
                       if (!password || password->isEmpty()) {
                           Q_EMIT actionFinished();
                           return;
                       }
                       auto loading = std::make_shared<LoadingGuard>();
                       QCoro::connect(m_services.exporter->importEngines(path, *password), this,
                                      [this, loading](const ImportResult &result) {
                                          loading->finish();
                                          clearToasts();
                                          Notifier::toast(importMessage(result));
                                          renderList();
                                          Q_EMIT actionFinished();
                                      });
                   });
}
