/*
 * Keeps the features' hotkey settings in one list and the registrar's combinations in step with
 * it. At start-up the defaults are merged with the stored list and passed to registerHotKey; a key
 * event then runs from the registrar's handler through dispatch to the listeners, where
 * hotKeyListener looks the feature up and executes it. The tasks suspend at the store and at the
 * registrar, so they test a QPointer before they touch a member again.
 */
#include "providers/hotkey_provider.h"

#include "core/detach.h"
#include "db/setting_db_records.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isEmpty(const HotkeySetting &setting)
{
    return setting.keyName.isEmpty() || setting.modifiers.isEmpty();
}

// Works on a copy, so the stored order, which the display follows, is left alone. Duplicates
// survive: [alt, alt] does not equal [alt].
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

HotkeyProvider::HotkeyProvider(SettingDb &db, std::shared_ptr<HotkeyRegistrar> registrar,
                               FeatureList features, FeatureExecutor execute, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_registrar(std::move(registrar))
    , m_features(std::move(features))
    , m_execute(std::move(execute))
{
    s_instance = this;
}

HotkeyProvider::~HotkeyProvider()
{
    if (s_instance == this)
        s_instance = nullptr;
}

HotkeyProvider &HotkeyProvider::instance()
{
    Q_ASSERT_X(s_instance, "HotkeyProvider", "created by the root");
    return *s_instance;
}

// Compares in upper case, so "s" and "S" give the same key. Letters are counted from Key_A: "d"
// becomes 'D', 'D' - 'A' is 3, and Key_A + 3 is Key_D. A digit such as "1" matches no case and
// falls through to Space.
Qt::Key HotkeyProvider::stringToKey(const QString &keyName)
{
    const QString name = keyName.toUpper();
    if (name == u"SPACE"_s)
        return Qt::Key_Space;
    if (name == u"ENTER"_s)
        return Qt::Key_Return;
    if (name == u"ESCAPE"_s)
        return Qt::Key_Escape;
    if (name.size() == 1 && name.at(0) >= u'A' && name.at(0) <= u'Z')
        return Qt::Key(Qt::Key_A + (name.at(0).unicode() - u'A'));
    return Qt::Key_Space;
}

SystemHotkey HotkeyProvider::toHotKey(const HotkeySetting &setting)
{
    static const std::pair<QLatin1StringView, Qt::KeyboardModifier> kModifiers[] = {
            {"control"_L1, Qt::ControlModifier},
            {"alt"_L1, Qt::AltModifier},
            {"shift"_L1, Qt::ShiftModifier},
            {"meta"_L1, Qt::MetaModifier},
    };
    SystemHotkey hotkey;
    // A second conversion of the same setting gets another identifier, so the caller must register
    // and remember the one SystemHotkey, or it cannot unregister it later.
    hotkey.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    hotkey.key = stringToKey(setting.keyName);
    // Unknown names add no flag, and letter case does not matter: ["Control", "alt"] gives
    // ControlModifier | AltModifier.
    for (const QString &modifier : setting.modifiers) {
        for (const auto &[name, flag] : kModifiers) {
            if (modifier.compare(name, Qt::CaseInsensitive) == 0)
                hotkey.modifiers |= flag;
        }
    }
    return hotkey;
}

void HotkeyProvider::put(const HotkeySetting &setting)
{
    const auto it =
            std::find_if(m_settings.begin(), m_settings.end(),
                         [&setting](const HotkeySetting &s) { return s.action == setting.action; });
    if (it == m_settings.end())
        m_settings.append(setting);
    else
        *it = setting;
}

std::optional<HotkeySetting> HotkeyProvider::getHotKeySetting(FeatureKey key) const
{
    const auto it = std::find_if(m_settings.cbegin(), m_settings.cend(),
                                 [key](const HotkeySetting &s) { return s.action == key; });
    return it == m_settings.cend() ? std::nullopt : std::optional<HotkeySetting>(*it);
}

void HotkeyProvider::rebuildMenu()
{
    if (m_menuRebuild)
        m_menuRebuild();
}

void HotkeyProvider::setHeldElsewhere(FeatureKey key, bool held)
{
    if (held == m_heldElsewhere.contains(key))
        return;
    if (held)
        m_heldElsewhere.append(key);
    else
        m_heldElsewhere.removeAll(key);
    heldElsewhereChanged();
}

void HotkeyProvider::heldElsewhereChanged()
{
    // The signal goes out at once while the menu waits for the event loop: three refusals before
    // the timer fires give three signals and one rebuild.
    Q_EMIT changed();
    // A rebuild re-creates the tray icon: the refusals of one pass over the settings (a desktop
    // may hold several of them) share one.
    if (m_menuRebuildQueued)
        return;
    m_menuRebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change made during it can queue the next one.
        m_menuRebuildQueued = false;
        rebuildMenu();
    });
}

QCoro::Task<> HotkeyProvider::storeSettings()
{
    auto saving = db::saveHotKeySetting(m_db, m_settings);
    co_await std::move(saving);
}

QCoro::Task<> HotkeyProvider::initHotKeySettings()
{
    const QPointer<HotkeyProvider> self(this);
    auto reading = db::getHotKeySetting(m_db);
    const std::optional<QList<HotkeySetting>> stored = co_await std::move(reading);
    if (!self)
        co_return;

    const QList<Feature> features = m_features ? m_features() : QList<Feature>();
    for (const Feature &feature : features) {
        if (feature.defaultHotKeys) {
            HotkeySetting setting = *feature.defaultHotKeys;
            // The registry's key replaces whatever action the default carries, because put and the
            // later look-ups go by action.
            setting.action = feature.key;
            put(setting);
        }
    }
    // Stored settings come second and win by action: defaults A and B with stored B and C leave A,
    // the stored B, then C. Without a stored list the defaults stand.
    for (const HotkeySetting &setting : stored.value_or(QList<HotkeySetting>()))
        put(setting);

    rebuildMenu();
    // A registration changes the list it came from: walk a copy.
    const QList<HotkeySetting> settings = m_settings;
    for (const HotkeySetting &setting : settings)
        core::detach(registerHotKey(setting)); // the provider lives until exit
    Q_EMIT changed();
}

// An unknown key or a missing feature list counts as switched off, so registerHotKey takes no
// combination for it.
bool HotkeyProvider::isEnabled(FeatureKey key) const
{
    const QList<Feature> features = m_features ? m_features() : QList<Feature>();
    const auto it = std::find_if(features.cbegin(), features.cend(),
                                 [key](const Feature &f) { return f.key == key; });
    return it != features.cend() && it->isEnabled;
}

QCoro::Task<> HotkeyProvider::syncWithFeatures()
{
    const QPointer<HotkeyProvider> self(this);
    // A copy, because registerHotKey erases and re-adds entries of m_settings during the walk.
    const QList<HotkeySetting> settings = m_settings;
    for (const HotkeySetting &setting : settings) {
        const bool enabled = isEnabled(setting.action);
        if (!enabled) // a switched-off feature's combination is nobody's concern
            setHeldElsewhere(setting.action, false);
        if (!enabled && m_registrations.contains(setting.action)) {
            // Taken out of the map before the await, so a second sync that runs meanwhile does not
            // give the same identifier back again.
            const QString identifier = m_registrations.take(setting.action);
            if (m_registrar) {
                auto unregistering = m_registrar->unregisterHotkey(identifier);
                co_await std::move(unregistering);
            }
        } else if (enabled && !m_registrations.contains(setting.action)) {
            // A refused combination has no registration either, so a later sync asks for it again;
            // an empty setting returns at once.
            co_await registerHotKey(setting);
        }
        // One test serves both branches, since neither touches a member after its await.
        if (!self)
            co_return;
    }
}

QCoro::Task<> HotkeyProvider::registerHotKey(HotkeySetting setting)
{
    if (isEmpty(setting))
        co_return;
    const QPointer<HotkeyProvider> self(this);
    if (!isEnabled(setting.action)) {
        // A disabled feature's hotkey would run nothing, so its combination stays free for
        // others; the setting is still taken, so that it is stored and registered once the
        // feature is switched on again.
        setHeldElsewhere(setting.action, false);
        if (m_registrations.contains(setting.action) && m_registrar) {
            auto unregistering =
                    m_registrar->unregisterHotkey(m_registrations.take(setting.action));
            co_await std::move(unregistering);
            if (!self)
                co_return;
        }
        put(setting);
        Q_EMIT changed();
        co_return;
    }
    // The old combination goes first, so that registering the same one again does not collide with
    // the feature's own registration. This also erases the setting from the list, which is why put
    // has to run below even after a refusal.
    auto unregistering = unregisterHotKey(setting.action);
    co_await std::move(unregistering);
    if (!self)
        co_return;

    const SystemHotkey hotkey = toHotKey(setting);
    HotkeyRegistrar::Outcome outcome{u"no hotkey facility"_s};
    if (m_registrar) {
        const FeatureKey key = setting.action;
        // The registrar may hold the handler longer than a test's provider lives.
        HotkeyRegistrar::Handler handler = [self = QPointer<HotkeyProvider>(this),
                                            key](HotkeyRegistrar::KeyEvent event) {
            if (self)
                self->dispatch(key,
                               event == HotkeyRegistrar::KeyEvent::down ? KeyType::keyDown
                                                                        : KeyType::keyUp);
        };
        auto registering = m_registrar->registerHotkey(hotkey, std::move(handler));
        outcome = co_await std::move(registering);
        if (!self)
            co_return;
    }
    // Entered on success alone: an entry for a refused combination would make syncWithFeatures
    // pass the feature over instead of trying again.
    if (outcome.ok())
        m_registrations.insert(setting.action, hotkey.identifier);
    // The setting stays: the user's choice is kept and shown even while another application
    // holds the combination, with the refusal beside it. Without a hotkey facility no other
    // program holds anything.
    put(setting);
    setHeldElsewhere(setting.action, !outcome.ok() && m_registrar);
    Q_EMIT changed();
}

QCoro::Task<> HotkeyProvider::unregisterHotKey(FeatureKey key)
{
    if (!getHotKeySetting(key))
        co_return;
    const std::optional<QString> identifier = m_registrations.contains(key)
            ? std::optional<QString>(m_registrations.take(key))
            : std::nullopt;
    if (identifier && m_registrar) {
        const QPointer<HotkeyProvider> self(this);
        auto unregistering = m_registrar->unregisterHotkey(*identifier);
        co_await std::move(unregistering);
        if (!self)
            co_return;
    }
    // The setting leaves the list as well. registerHotKey puts it back with an append, so a
    // feature that is registered again moves behind the others.
    m_settings.removeIf([key](const HotkeySetting &s) { return s.action == key; });
}

QCoro::Task<> HotkeyProvider::setHotKeySetting(HotkeySetting setting)
{
    const QPointer<HotkeyProvider> self(this);
    // A refusal was of the old combination; the new one is tried below.
    if (getHotKeySetting(setting.action) != setting)
        setHeldElsewhere(setting.action, false);
    put(setting);
    rebuildMenu();
    // Stored before the registrar is asked, so the user's choice is saved even if the combination
    // is then refused.
    co_await storeSettings();
    if (!self)
        co_return;
    if (isEmpty(setting)) {
        // Registering an empty setting does nothing, so the old combination is dropped here.
        if (m_registrations.contains(setting.action) && m_registrar) {
            auto unregistering =
                    m_registrar->unregisterHotkey(m_registrations.take(setting.action));
            co_await std::move(unregistering);
        }
    } else {
        co_await registerHotKey(setting);
    }
    if (self)
        Q_EMIT changed();
}

QCoro::Task<> HotkeyProvider::removeHotKeySetting(FeatureKey key)
{
    const QPointer<HotkeyProvider> self(this);
    // Stores an empty setting instead of deleting the entry: with no entry, initHotKeySettings
    // would bring the feature's default back, while an empty one overrides it and registerHotKey
    // skips it.
    put(HotkeySetting{key, QString(), QStringList()});
    co_await storeSettings();
    if (!self)
        co_return;
    // The reload below skips the emptied setting and would leave its old combination held.
    // Dropping everything first frees it; the reload then registers the others again.
    co_await unregisterAll();
    if (!self)
        co_return;
    co_await initHotKeySettings();
    if (self)
        Q_EMIT changed();
}

// Features without a default keep their setting. A disabled feature takes its default too, through
// the early branch of registerHotKey, but holds no combination.
QCoro::Task<> HotkeyProvider::resetToDefaultHotKeys()
{
    const QPointer<HotkeyProvider> self(this);
    const QList<Feature> features = m_features ? m_features() : QList<Feature>();
    for (const Feature &feature : features) {
        if (feature.defaultHotKeys) {
            HotkeySetting setting = *feature.defaultHotKeys;
            setting.action = feature.key;
            co_await registerHotKey(setting);
            if (!self)
                co_return;
        }
    }
    // Follows the loop because registerHotKey changes m_settings without saving; one write covers
    // the whole pass.
    co_await storeSettings();
    if (!self)
        co_return;
    rebuildMenu(); // the menu shows the hotkeys
    Q_EMIT changed();
}

QCoro::Task<> HotkeyProvider::unregisterAll()
{
    if (m_registrar) {
        const QPointer<HotkeyProvider> self(this);
        auto unregistering = m_registrar->unregisterAll();
        co_await std::move(unregistering);
        if (!self)
            co_return;
    }
    m_registrations.clear();
    // Nothing is refused while nothing is asked for; the next registration asks again.
    if (!m_heldElsewhere.isEmpty()) {
        // Emptied in one go, because setHeldElsewhere would emit changed() once per feature.
        m_heldElsewhere.clear();
        heldElsewhereChanged();
    }
}

std::optional<HotkeySetting>
HotkeyProvider::getHotKeySettingByModifiersAndKeyName(const QStringList &modifiers,
                                                      const QString &keyName, FeatureKey key) const
{
    const QStringList wanted = sorted(modifiers);
    for (const HotkeySetting &setting : m_settings) {
        // ["alt", "control"] and ["control", "alt"] match, but the key name is compared as
        // written, so "s" and "S" differ. The size test comes first to spare sorting lists that
        // cannot match.
        if (setting.modifiers.size() == wanted.size() && sorted(setting.modifiers) == wanted
            && setting.keyName == keyName && setting.action != key) {
            return setting;
        }
    }
    return std::nullopt;
}

void HotkeyProvider::addHotKeyListener()
{
    if (m_hasHotKeyListener)
        return;
    m_hasHotKeyListener = true;
    m_listeners.append([this](FeatureKey key, KeyType type) { hotKeyListener(key, type); });
}

void HotkeyProvider::dispatch(FeatureKey key, KeyType type)
{
    // A listener may add listeners; the walk sees the list as it was.
    const QList<Listener> listeners = m_listeners;
    for (const Listener &listener : listeners)
        listener(key, type);
}

// Asks for the list anew, so the callbacks are those of the present registry. It does not look at
// isEnabled; a caller to whom that matters has to check it first.
void runListedFeature(const FeatureList &features, const FeatureExecutor &execute, FeatureKey key,
                      std::optional<KeyType> keyType)
{
    if (!features || !execute)
        return;
    const QList<Feature> listed = features();
    const auto it = std::find_if(listed.cbegin(), listed.cend(),
                                 [key](const Feature &f) { return f.key == key; });
    if (it != listed.cend())
        execute(*it, keyType);
}

void HotkeyProvider::hotKeyListener(FeatureKey key, KeyType type)
{
    runListedFeature(m_features, m_execute, key, type);
}
