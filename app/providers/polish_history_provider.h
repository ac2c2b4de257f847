#pragma once

#include "db/polish_history_database.h"
#include "models/polish_mode.h"
#include "providers/history_provider.h"

#include <QStringList>

// State holder of the polish history: the loaded pages of groups for the polish history page,
// and the finished polishes and explanations that the polish manager hands in. Deletes groups
// older than 30 days once after creation and every 24 hours. One instance, created by the root
// of the interface and alive until exit; UI thread only.
class PolishHistoryProvider final
    : public HistoryProvider<PolishHistoryDatabase, PolishHistoryGroup, PolishHistory,
                             &PolishHistoryGroup::polishResults>
{
    Q_OBJECT

public:
    explicit PolishHistoryProvider(PolishHistoryDatabase &database, Clock &clock = Clock::system(),
                                   QObject *parent = nullptr);
    ~PolishHistoryProvider() override; // clears s_instance

    static PolishHistoryProvider &instance(); // glue code only

    // Stores the polish in place of the engine's first entry of any mode, explanation included
    // (else at the end), then refreshes from page 0. Failures are printed.
    QCoro::Task<> addPolishResult(QString engineId, QString engineName, PolishMode mode,
                                  QString modelName, QString originalText, QString polishedText);
    // Stores the explanation (mode 0) in place of the engine's first explanation only, then
    // refreshes from page 0. Failures are printed.
    QCoro::Task<> addExplainResult(std::optional<QString> context,
                                   std::optional<QString> detailedAnalysis, QString engineId,
                                   QString engineName, QString explanation,
                                   std::optional<QStringList> keyPoints, QString modelName,
                                   QString originalText, std::optional<QString> phonetic);

    // Deletes every group, then clearLocalCache(). Whether the store deleted them; on failure the
    // state stays as it was.
    QCoro::Task<bool> clearAllHistoryGroups();
    // Resets the state (search and filter included) and publishes the empty list; the store is
    // untouched.
    void clearLocalCache();

    static constexpr int kExplanationMode = 0;

private:
    static inline PolishHistoryProvider *s_instance = nullptr;
};
