#pragma once

#include "models/feature.h"
#include "models/feature_key.h"
#include "pages/settings/hotkey_display.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FeatureManager;
class HotkeyProvider;
class QLabel;
class QPushButton;
class QVBoxLayout;
class UnifiedPageTitle;

// The settings page of "/settings/hotKey": every feature of the registry with the global hotkey
// that starts it, one recorder per row, a clear per row and a reset of all hotkeys to their
// defaults. At most one row records at a time; while it does, the global hotkeys are suspended,
// and they are registered again when the recording ends in any way: a save, a cancel, the page
// hidden or destroyed. Renders from the registry and the hotkey holder, keeping only the
// recording state. UI thread only.
class HotKeyPage final : public QWidget
{
    Q_OBJECT

public:
    HotKeyPage(FeatureManager &features, HotkeyProvider &hotkeys, QWidget *parent = nullptr);
    ~HotKeyPage() override;

    std::optional<FeatureKey> recordingFeature() const { return m_recording; }
    std::optional<QString> errorText() const { return m_errorText; }
    bool isResetting() const { return m_resetting; }
    // The recorder of a feature's row; null when the registry has no such feature.
    HotkeyDisplay *display(FeatureKey key) const { return m_displays.value(key); }
    QPushButton *resetButton() const { return m_resetButton; }
    // The feature rows' titles, in order, the Zephora row first.
    QStringList rowTitles() const;

    void startRecording(FeatureKey feature);
    void cancelRecording();
    // A finished combination of the recording row: checked, then stored and registered.
    void saveHotkey(QStringList modifiers, QString keyName);
    // Clears the recording row's hotkey, then runs `done`.
    void clearHotkey(std::function<void()> done);
    // Asks, then puts every hotkey back to its default.
    void resetDefaults();

    // Whether the desktop can take `keyName` as a hotkey's key.
    static bool isBindableKey(const QString &keyName);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    void rebuildRows(const QList<Feature> &features);
    QWidget *buildZephoraItem(const Feature &feature);
    QWidget *buildHotkeyItem(const Feature &feature);
    HotkeyDisplay *displayFor(FeatureKey key);
    static void nameRecorder(HotkeyDisplay &display, const QString &featureName);
    void setError(FeatureKey feature, const QString &text);
    void suspendHotkeys();
    // Registers every hotkey again when a row records; used when the page goes away.
    void endRecordingQuietly();

    FeatureManager &m_features;
    HotkeyProvider &m_hotkeys;
    std::optional<FeatureKey> m_recording;
    QMap<FeatureKey, bool> m_errorFlags;
    std::optional<QString> m_errorText;
    bool m_resetting = false;
    int m_storing = 0; // stores of the holder under way: no suspend meanwhile

    UnifiedPageTitle *m_title = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QList<FeatureKey> m_rowKeys;
    QMap<FeatureKey, QPointer<HotkeyDisplay>> m_displays;
    QMap<FeatureKey, QPair<QLabel *, QLabel *>> m_rowTexts; // name, description
    QPushButton *m_resetButton = nullptr;
};
