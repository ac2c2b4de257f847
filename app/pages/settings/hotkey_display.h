#pragma once

#include "models/hotkey_setting.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVariantAnimation;

// What the owning page gives a recorder on each render of its row.
struct HotkeyDisplayInputs
{
    std::optional<HotkeySetting> hotkeySetting; // the row's stored setting
    bool isRecording = false;
    bool hasError = false;
    std::optional<QString> errorText;
    // A lasting note in the error line while no error shows: why the row's combination does not
    // work. It leaves the box as it is.
    std::optional<QString> hintText;
    // A finished combination: modifiers in the order pressed, the key name in upper case.
    std::function<void(QStringList modifiers, QString keyName)> onSave;
    // Asks the owner to clear the row's hotkey; the owner runs `done` once it is cleared.
    std::function<void(std::function<void()> done)> onClear;
    std::function<void()> onClearError;
    // Suspends the global hotkeys so that none swallows the keys being recorded; runs after
    // every render while recording.
    std::function<void()> suspendHotkeys;
};

// The hotkey recorder of one settings row: a box showing the four modifier symbols (those of the
// combination highlighted) and the key as a chip, with a border that tells idle, recording or
// error, a clear button, and an error line below (an error, else the page's hint). While
// recording it takes the keyboard and turns key presses into a combination that it hands to
// `onSave` once a modifier and a main key are down together; otherwise key events pass it by. In
// the error state the box shakes. UI thread only.
class HotkeyDisplay final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBoxHeight = 40;
    static constexpr int kMinimumBoxWidth = 180;
    static constexpr int kMaximumBoxWidth = 240;
    static constexpr int kShakeMilliseconds = 380;
    static constexpr int kShakeRoom = 8; // the widest offset of the shake

    explicit HotkeyDisplay(QWidget *parent = nullptr);
    ~HotkeyDisplay() override;

    // Takes the page's values of a render.
    void setInputs(HotkeyDisplayInputs inputs);

    const QStringList &modifierList() const { return m_modifiers; }
    const QString &keyName() const { return m_keyName; }
    bool isClearVisible() const;
    bool isRecording() const { return m_inputs.isRecording; }
    bool hasError() const { return m_inputs.hasError; }
    // The shown parts: the four symbols, the key chip, the error line (error or hint) and the box.
    QList<QLabel *> modifierLabels() const { return m_modifierLabels; }
    QLabel *keyChip() const { return m_keyChip; }
    QLabel *errorLabel() const { return m_errorText; }
    QWidget *errorLine() const { return m_errorLine; }
    QFrame *box() const { return m_box; }
    QToolButton *clearButton() const { return m_clear; }
    // The box's current sideways offset of the shake.
    int shakeOffset() const { return m_shakeOffset; }
    bool isShaking() const;

    // The key name a key is recorded with; empty for a key without a label.
    static QString keyLabel(int key);
    // "shift", "control", "alt" or "meta" for a modifier key; empty for any other key.
    static QString modifierName(int key);
    // The offset of the shake at `progress` (0 to 1, before easing).
    static double shakeAt(double progress);

Q_SIGNALS:
    // A press on the box: the owner decides whether the row starts recording.
    void tapped();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void reset();
    void keyDown(int key);
    void keyUp(int key);
    void render();
    void setShake(int offset);

    HotkeyDisplayInputs m_inputs;
    QStringList m_modifiers;
    QString m_keyName;
    int m_pressCount = 0;
    bool m_saved = false;
    QSet<int> m_heldKeys;
    int m_shakeOffset = 0;

    QHBoxLayout *m_boxRow = nullptr;
    QFrame *m_box = nullptr;
    QList<QLabel *> m_modifierLabels;
    QLabel *m_keyChip = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_errorLine = nullptr;
    QLabel *m_errorText = nullptr;
    QVariantAnimation *m_shake = nullptr;
};
