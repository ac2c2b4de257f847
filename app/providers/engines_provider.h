#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "models/engine.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <qcorotask.h>

#include <optional>

class EngineService;
class PrivateEnginesDatabase;
class SettingDb;

// The arguments of a new user-defined engine.
struct NewLocalEngine
{
    QString name;
    std::optional<Company> company;
    std::optional<EngineModel> model;
    std::optional<QString> customModel;
    std::optional<QString> baseUrl;
    std::optional<QString> appId;
    std::optional<QString> apiKey;
    std::optional<QString> secretKey;
    std::optional<bool> supportImageRecognition;
    std::optional<bool> supportLearningMode;
    bool isBuiltInOverride = false;
};

// The changes to a user-defined engine: the name always, the rest only where given.
struct LocalEngineChanges
{
    QString name;
    std::optional<QString> appId;
    std::optional<QString> apiKey;
    std::optional<QString> secretKey;
    std::optional<QString> customModel;
    std::optional<QString> baseUrl;
    std::optional<bool> supportImageRecognition;
};

// The one engine list of the application: the service's built-in engines merged with the
// user-defined ones (an override takes the place of the built-in engine with its company and
// model), with an on/off switch and a display mode per engine kept in the settings store.
// One instance, created by the root of the interface and alive until exit; UI thread only.
class EnginesProvider final : public QObject
{
    Q_OBJECT

public:
    EnginesProvider(EngineService &service, PrivateEnginesDatabase &store, SettingDb &settings,
                    Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~EnginesProvider() override;

    static EnginesProvider &instance(); // glue code only

    const QList<Engine> &engines() const { return m_engines; }
    bool isLoading() const { return m_loading; }
    bool hasError() const { return m_hasError; }
    const QString &errorMessage() const { return m_errorMessage; }
    // Why the user-defined engines could not be read at the last fetch; empty when they were.
    // The list then holds the service's engines and the user's engines as last read.
    const QString &storeError() const { return m_storeError; }
    PrivateEnginesDatabase &privateEnginesDb() const { return m_store; }

    QCoro::Task<> fetchEngines();
    QCoro::Task<> retryFetchEngines();

    QList<Engine> availableEngines() const;
    QList<Engine> availableEnginesWithCollapsedStates() const;
    QList<Engine> availableEnginesWithPolishing() const;
    QList<Engine> availableEnginesWithImageRecognition() const;
    QMap<QString, bool> localEngineStates() const { return m_states; }
    const QMap<QString, QString> &localEngineCollapsedStates() const { return m_collapsed; }

    void updateLocalEngineStates(const Engine &engine, bool enabled);
    void updateLocalEngineCollapsedStates(const Engine &engine, const QString &mode);
    void saveEngineStates();

    Result<Engine> getEngine(const QString &id) const;
    QCoro::Task<std::optional<QString>> createLocalEngine(NewLocalEngine engine);
    QCoro::Task<bool> updateLocalEngine(QString id, LocalEngineChanges changes);
    QCoro::Task<bool> deleteLocalEngine(QString id);
    // The same two writes, telling why a failed one failed (for the settings screens' messages).
    QCoro::Task<Result<QString>> tryCreateLocalEngine(NewLocalEngine engine);
    QCoro::Task<Result<void>> tryUpdateLocalEngine(QString id, LocalEngineChanges changes);

    static bool isOnByDefault(const Engine &engine);

Q_SIGNALS:
    void changed();
    // A fetch replaced the list: holders that keep their own engine choices match them again.
    void enginesFetched();
    // A fetch, and any fetch asked for while it ran, has ended.
    void loadingFinished();

private:
    QCoro::Task<> fetchOnce();
    QCoro::Task<> checkStatus();

    EngineService &m_service;
    PrivateEnginesDatabase &m_store;
    SettingDb &m_settings;
    Clock &m_clock;
    QList<Engine> m_engines;
    // The user-defined engines of the last successful read of the store.
    QList<Engine> m_ownEngines;
    bool m_ownEnginesRead = false;
    QString m_storeError;
    bool m_loading = false;
    bool m_reloadQueued = false;
    bool m_hasError = false;
    QString m_errorMessage;
    QMap<QString, bool> m_states;
    QMap<QString, QString> m_collapsed;
    static inline EnginesProvider *s_instance = nullptr;
};
