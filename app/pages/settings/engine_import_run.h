#pragma once

#include "services/engine_export_service.h"

#include <QObject>
#include <qcorotask.h>

#include <chrono>
#include <memory>

namespace engine_transfer {

// Shows the loading overlay for as long as it lives: the overlay goes even when the page that
// started the call is gone before the answer.
class LoadingGuard
{
public:
    LoadingGuard();
    ~LoadingGuard() { finish(); }
    LoadingGuard(const LoadingGuard &) = delete;
    LoadingGuard &operator=(const LoadingGuard &) = delete;
    // Hides the overlay now; the guard's end then does nothing.
    void finish();

private:
    bool m_done = false;
};

// Removes every toast, then shows `text`.
void replaceToasts(const QString &text);

} // namespace engine_transfer

// One import of engines from a file, from its password to the message of what it imported. It
// runs to its end whatever becomes of the page that started it: the loading overlay covers its
// first moments, and an import that lasts gives the interface back and says how far it is on
// every engine page shown meanwhile, so that the user may go elsewhere. One at a time; deletes
// itself at its end. UI thread only.
class EngineImportRun final : public QObject
{
    Q_OBJECT

public:
    using ImportProgress = EngineExportService::ImportProgress;
    using ImportResult = EngineExportService::ImportResult;

    // How long an import keeps the loading overlay before it goes on in the background.
    static constexpr std::chrono::milliseconds kOverlayTime{1000};

    // Starts the import; nullptr while another one runs.
    static EngineImportRun *start(std::shared_ptr<EngineExportService> exporter, QString path,
                                  QString password);
    // The import running, or nullptr.
    static EngineImportRun *current() { return s_current; }

    // Whether it has given the interface back (the overlay gone).
    bool inBackground() const { return m_inBackground; }
    const ImportProgress &progress() const { return m_progress; }
    // "Decrypting engines: 3 / 10" and the like, in the interface's language.
    QString progressText() const;

    // The message of an import's result, in the interface's language.
    static QString resultMessage(const ImportResult &result);

Q_SIGNALS:
    void changed();
    // The import ended and its message has been shown; the run goes right after.
    void finished();

private:
    EngineImportRun() = default;
    QCoro::Task<> run(std::shared_ptr<EngineExportService> exporter, QString path,
                      QString password);

    engine_transfer::LoadingGuard m_loading;
    bool m_inBackground = false;
    ImportProgress m_progress;
    static inline EngineImportRun *s_current = nullptr;
};
