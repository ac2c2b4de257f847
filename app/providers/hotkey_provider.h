#pragma once

#include "host_api/hotkey_registrar.h"
#include "models/feature.h"
#include "models/hotkey_setting.h"
#include "models/key_type.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class SettingDb;

// The feature registry's current list, in order (the registry lives in a higher folder).
using FeatureList = std::function<QList<Feature>()>;
// Runs a feature through its own callbacks: hotkeys give the key type, the menu gives nothing.
using FeatureExecutor = std::function<void(const Feature &feature, std::optional<KeyType> keyType)>;
// Runs the listed feature of `key` through `execute`; nothing when either is missing or the key is
// not listed.
void runListedFeature(const FeatureList &features, const FeatureExecutor &execute, FeatureKey key,
                      std::optional<KeyType> keyType);

// The system-wide hotkeys of the features: the settings (defaults merged with the stored list, in
// insertion order), the registration held for each enabled feature, and the listeners that key
// events reach. A disabled feature keeps its setting but holds no combination. A setting whose
// registration fails stays in the settings (so the next save keeps the user's choice and the menu
// still shows it) but has no registration; the refusal is kept only in memory, so that the menu
// and the hotkey page can say so, and the next start tries again. One instance, alive until exit;
// UI thread only. A test may end it while a task of it waits: the task then stops where it is.
class HotkeyProvider final : public QObject
{
    Q_OBJECT

public:
    using Listener = std::function<void(FeatureKey key, KeyType type)>;

    // `registrar` may be null (no hotkey facility): every registration then fails silently.
    HotkeyProvider(SettingDb &db, std::shared_ptr<HotkeyRegistrar> registrar, FeatureList features,
                   FeatureExecutor execute, QObject *parent = nullptr);
    ~HotkeyProvider() override;

    static HotkeyProvider &instance(); // glue code only
    static HotkeyProvider *instanceIfAny() { return s_instance; } // none before the root made it

    // Starts a rebuild of the menu-bar menu, which shows the hotkeys; set by the root.
    void setMenuRebuild(std::function<void()> rebuild) { m_menuRebuild = std::move(rebuild); }

    // Defaults of the registry's features, overridden by the stored list, then registered.
    QCoro::Task<> initHotKeySettings();
    std::optional<HotkeySetting> getHotKeySetting(FeatureKey key) const;
    // In insertion order.
    QList<HotkeySetting> allHotKeySettings() const { return m_settings; }
    // Whether the feature's combination is taken at present.
    bool isRegistered(FeatureKey key) const { return m_registrations.contains(key); }
    // Whether the system refused the enabled feature's combination at its last registration:
    // another program holds it. Forgotten once a registration of the feature succeeds, its
    // setting changes, it is switched off or every hotkey is unregistered.
    bool isHeldElsewhere(FeatureKey key) const { return m_heldElsewhere.contains(key); }
    // Those features, in the order they were refused.
    QList<FeatureKey> heldElsewhere() const { return m_heldElsewhere; }

    QCoro::Task<> setHotKeySetting(HotkeySetting setting);
    QCoro::Task<> removeHotKeySetting(FeatureKey key);
    QCoro::Task<> resetToDefaultHotKeys();
    QCoro::Task<> unregisterAll();
    // The setting of another feature with the same combination (modifiers compared as sorted
    // lists, case-sensitive), or none. The provider itself never refuses a combination.
    std::optional<HotkeySetting> getHotKeySettingByModifiersAndKeyName(const QStringList &modifiers,
                                                                       const QString &keyName,
                                                                       FeatureKey key) const;

    QCoro::Task<> registerHotKey(HotkeySetting setting);
    QCoro::Task<> unregisterHotKey(FeatureKey key);
    // Follows the registry's switches: a disabled feature's combination is given back, an
    // enabled feature's setting that has no registration is registered. Settings are kept.
    QCoro::Task<> syncWithFeatures();

    // Adds hotKeyListener, once.
    void addHotKeyListener();
    void addListener(Listener listener) { m_listeners.append(std::move(listener)); }
    // Runs the first feature of the registry's list with `key`; nothing for an unknown key.
    void hotKeyListener(FeatureKey key, KeyType type);

    // The key a key name stands for: Space, Enter, Escape or a letter; anything else is Space.
    static Qt::Key stringToKey(const QString &keyName);
    // The system combination of a setting under a new random identifier.
    static SystemHotkey toHotKey(const HotkeySetting &setting);

Q_SIGNALS:
    void changed();

private:
    void put(const HotkeySetting &setting); // overwrites in place, or appends
    // Whether the registry's list holds the feature switched on.
    bool isEnabled(FeatureKey key) const;
    void dispatch(FeatureKey key, KeyType type);
    QCoro::Task<> storeSettings();
    void rebuildMenu();
    // Records whether another program holds the feature's combination; a change emits changed()
    // and rebuilds the menu, which shows it, once the current event is handled.
    void setHeldElsewhere(FeatureKey key, bool held);
    void heldElsewhereChanged();

    SettingDb &m_db;
    std::shared_ptr<HotkeyRegistrar> m_registrar;
    FeatureList m_features;
    FeatureExecutor m_execute;
    std::function<void()> m_menuRebuild;
    QList<HotkeySetting> m_settings;
    QMap<FeatureKey, QString> m_registrations; // feature → identifier of its combination
    QList<FeatureKey> m_heldElsewhere;
    bool m_menuRebuildQueued = false;
    QList<Listener> m_listeners;
    bool m_hasHotKeyListener = false;
    static inline HotkeyProvider *s_instance = nullptr;
};
