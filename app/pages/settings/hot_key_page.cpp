/*
 * Lists the features as rows with one recorder each, and turns what a recorder reports into checks
 * and calls on the hotkey provider. Handlers change a few members and then call render(), which
 * compares the rows on screen with the registry, rebuilds them when they differ, and hands each
 * recorder fresh inputs whose callbacks lead back into the page. A tap starts a recording, and the
 * recorder then asks through those inputs for the global hotkeys to be suspended. Provider work is
 * asynchronous: m_storing goes up before a store, clear or reset starts and comes down before the
 * render that follows it, so that a suspend cannot cut into a registration.
 */
#include "pages/settings/hot_key_page.h"

#include "core/detach.h"
#include "core/notifier.h"
#include "features/feature_manager.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/feature_row.h"
#include "pages/settings/hotkey_display.h"
#include "providers/hotkey_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/common_dialog.h"
#include "widgets/unified_settings_controls.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTextColumnWidth = 400;
constexpr int kZephoraRecorderWidth = 300;

QLabel *badge(QWidget *parent)
{
    auto *label = new QLabel(localizedText(u"recommended"_s), parent);
    label->setStyleSheet(u"QLabel { color: #FFFFFF; background: %1; border-radius: 4px;"
                         " padding: 1px 6px; font-size: 11px; }"_s.arg(
                                 theme::cssColor(theme::colors::settingsAccent.light)));
    // Maximum in both directions keeps the badge at the size of its text instead of letting the
    // title row stretch it.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return label;
}

// Stores a combination and registers every hotkey again. The holder lives until exit.
QCoro::Task<> storeHotkey(HotkeyProvider &hotkeys, HotkeySetting setting)
{
    // The setting is taken by value because the coroutine outlives the caller's statement. Storing
    // is awaited first, so that the registration that follows works with the new combination.
    co_await hotkeys.setHotKeySetting(std::move(setting));
    co_await hotkeys.initHotKeySettings();
}

// The defaults stored and registered again; the toast shows whatever became of the page.
QCoro::Task<> resetAll(HotkeyProvider &hotkeys)
{
    co_await hotkeys.resetToDefaultHotKeys();
    co_await hotkeys.initHotKeySettings();
    Notifier::toast(u"已恢复默认热键"_s);
}

} // namespace

HotKeyPage::HotKeyPage(FeatureManager &features, HotkeyProvider &hotkeys, QWidget *parent)
    : QWidget(parent)
    , m_features(features)
    , m_hotkeys(hotkeys)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *container = new UnifiedSettingsContainer;
    root->addWidget(container);
    m_title = new UnifiedPageTitle(localizedText(u"hotkey_settings"_s),
                                   localizedText(u"set_hotkeys_for_features"_s));
    container->column()->addWidget(m_title);
    auto *rows = new QWidget;
    m_rowsColumn = new QVBoxLayout(rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    container->column()->addWidget(rows);
    container->column()->addStretch(1);

    connect(&m_features, &FeatureManager::changed, this, &HotKeyPage::render);
    connect(&m_hotkeys, &HotkeyProvider::changed, this, &HotKeyPage::render);
    // The layout must exist by now, since render() fills m_rowsColumn. With m_rowKeys still empty,
    // a non-empty registry differs from it and the first rows get built; an empty one builds
    // nothing until FeatureManager::changed arrives.
    render();
}

HotKeyPage::~HotKeyPage()
{
    // Not cancelRecording(), which would render into recorders while the page is being torn down.
    // The detached registration uses the provider alone, so it can finish without the page.
    endRecordingQuietly();
}

QStringList HotKeyPage::rowTitles() const
{
    QStringList titles;
    // The lookup is dereferenced without a check: both build functions add a key to m_rowKeys and
    // its labels to m_rowTexts together, and rebuildRows() clears the two together.
    for (FeatureKey key : m_rowKeys)
        titles.append(m_rowTexts.value(key).first->text());
    return titles;
}

bool HotKeyPage::isBindableKey(const QString &keyName)
{
    // Upper case first, so that "a" and "Escape" pass like "A" and "ESCAPE". The space bar arrives
    // from the recorder as a single blank, hence the two spellings.
    const QString name = keyName.toUpper();
    if (name == u" "_s || name == u"SPACE"_s || name == u"ENTER"_s || name == u"ESCAPE"_s)
        return true;
    // One character from A to Z passes; "F5" fails on its length, "7" and "É" on the range.
    return name.size() == 1 && name.at(0) >= u'A' && name.at(0) <= u'Z';
}

void HotKeyPage::startRecording(FeatureKey feature)
{
    qDebug().noquote() << u"⌨️ HotKeyPage: 开始录制 "_s + feature_key::printed(feature);
    // Overwriting the value is what keeps recording to one row: if another row was recording, the
    // next render tells its recorder that it no longer is, and that recorder drops its half-typed
    // keys. The render also makes the new recorder queue its request to suspend the hotkeys.
    m_recording = feature;
    m_errorFlags.clear();
    render();
}

void HotKeyPage::cancelRecording()
{
    // Hide events and stray presses call this at any time, so without a recording it must do
    // nothing, not even register the hotkeys again.
    if (!m_recording)
        return;
    // The flag is cleared while m_recording still names the row; after the reset the key would be
    // gone.
    m_errorFlags[*m_recording] = false;
    m_recording.reset();
    render();
    // The hotkeys the recording suspended come back.
    core::detach(m_hotkeys.initHotKeySettings());
}

void HotKeyPage::saveHotkey(QStringList modifiers, QString keyName)
{
    if (!m_recording)
        return;
    // Copied, because the completion callback below needs the feature after m_recording may have
    // changed.
    const FeatureKey feature = *m_recording;
    if (const std::optional<HotkeySetting> holder =
                m_hotkeys.getHotKeySettingByModifiersAndKeyName(modifiers, keyName, feature)) {
        // Named with the feature that holds it, so that the user knows where to change it.
        const std::optional<Feature> holding = m_features.getFeature(holder->action);
        const QString name = holding ? holding->name : QString();
        // A refused combination leaves m_recording set, here and in the checks below, so the user
        // can type another one straight away.
        setError(feature,
                 name.isEmpty() ? localizedText(u"hotkey_already_exists"_s)
                                : localizedTextWith(u"hotkey_taken_by"_s, {{u"name"_s, name}}));
        return;
    }
    // These two checks refuse half a combination: Ctrl without a key, or K without a modifier.
    // Both parts empty pass them and the key check below, so that an empty setting goes on to the
    // store.
    if (keyName.isEmpty() && !modifiers.isEmpty()) {
        setError(feature, localizedText(u"hotkey_cannot_be_empty"_s));
        return;
    }
    if (modifiers.isEmpty() && !keyName.isEmpty()) {
        setError(feature, localizedText(u"hotkey_modifiers_cannot_be_empty"_s));
        return;
    }
    // The desktop binding knows only these keys; any other would silently become Space.
    if (!keyName.isEmpty() && !isBindableKey(keyName)) {
        setError(feature, localizedText(u"hotkey_key_not_supported"_s));
        return;
    }
    // Raised before the coroutine is created, because a QCoro task starts running at once and the
    // provider may signal a change, and so cause a render, while it works. The callback is bound
    // to the page and is dropped if the page is destroyed first, while the store itself goes on.
    ++m_storing;
    QCoro::connect(storeHotkey(m_hotkeys, HotkeySetting{feature, keyName, modifiers}), this,
                   [this, feature] {
                       qDebug().noquote() << u"⌨️ HotKeyPage: 快捷键已保存 "_s
                                       + feature_key::printed(feature);
                       --m_storing;
                       m_errorFlags[feature] = false;
                       // Ended before render(), so that the recorder gets isRecording false, gives
                       // up the keyboard and shows the stored combination. No registration is
                       // needed here, since storeHotkey() has just done it.
                       m_recording.reset();
                       render();
                   });
}

void HotKeyPage::clearHotkey(std::function<void()> done)
{
    if (!m_recording)
        return;
    // Unlike a save, clearing leaves m_recording set: the row goes on waiting for a new
    // combination after its old one is removed.
    ++m_storing;
    QCoro::connect(m_hotkeys.removeHotKeySetting(*m_recording), this, [this, done] {
        // Lowered before render(), which makes the recording row queue another suspend request;
        // with the count still up, suspendHotkeys() would ignore it.
        --m_storing;
        m_errorFlags.clear();
        m_errorText.reset();
        render();
        // A recorder that is recording does not reload its combination from new inputs, so `done`
        // has to make it do so. It runs from the event loop, after render() has delivered the
        // inputs without the removed hotkey.
        if (done)
            QTimer::singleShot(0, this, done);
    });
}

void HotKeyPage::resetDefaults()
{
    const auto confirmed = [this](bool yes) {
        if (!yes)
            return;
        // Set and rendered before the work starts, so that the button is disabled while the
        // defaults are being stored and a second click cannot start another reset.
        m_resetting = true;
        ++m_storing;
        render();
        QCoro::connect(resetAll(m_hotkeys), this, [this] {
            // As after a clear, the count falls before render(): a row that is still recording can
            // then suspend the newly registered hotkeys again.
            --m_storing;
            m_resetting = false;
            render();
        });
    };
    QCoro::connect(CommonDialog::showWarning(localizedText(u"reset_default"_s),
                                             localizedText(u"reset_hotkey_confirm"_s),
                                             localizedText(u"ok"_s), localizedText(u"cancel"_s), {},
                                             this),
                   this, confirmed);
}

void HotKeyPage::mousePressEvent(QMouseEvent *event)
{
    // A press no row claimed ends the recording.
    cancelRecording();
    QWidget::mousePressEvent(event);
}

void HotKeyPage::hideEvent(QHideEvent *event)
{
    // A recording nobody can type into any more must not leave the hotkeys suspended.
    cancelRecording();
    QWidget::hideEvent(event);
}

void HotKeyPage::endRecordingQuietly()
{
    if (!m_recording)
        return;
    // Same ending as cancelRecording() but with no render and no change to the error flags.
    m_recording.reset();
    core::detach(m_hotkeys.initHotKeySettings());
}

void HotKeyPage::setError(FeatureKey feature, const QString &text)
{
    // The flag belongs to one row while the text is shared by the page; a row shows the text only
    // while its own flag is set. The render also restarts the shake of the flagged recorder.
    m_errorFlags[feature] = true;
    m_errorText = text;
    render();
}

void HotKeyPage::suspendHotkeys()
{
    // A store under way registers every hotkey at its end; a suspend now would undo that.
    if (!m_recording || m_storing > 0)
        return;
    core::detach(m_hotkeys.unregisterAll());
}

void HotKeyPage::nameRecorder(HotkeyDisplay &display, const QString &featureName)
{
    // What a screen reader says of the recorder: whose hotkey it records.
    display.setAccessibleName(localizedText(u"hotkey_settings"_s) + u": "_s + featureName);
}

HotkeyDisplay *HotKeyPage::displayFor(FeatureKey key)
{
    // A reference into the map, so the assignment below stores the new recorder. The recorder is
    // created without a parent and gets one when the calling build function adds it to a layout.
    QPointer<HotkeyDisplay> &display = m_displays[key];
    if (!display) {
        display = new HotkeyDisplay;
        connect(display, &HotkeyDisplay::tapped, this, [this, key] {
            // A tap on the row already recording is ignored; starting again would wipe the error
            // it shows. With no recording the empty optional differs from every key, so the tap
            // goes through.
            if (m_recording != key)
                startRecording(key);
        });
    }
    return display;
}

void HotKeyPage::rebuildRows(const QList<Feature> &features)
{
    // The recorders keep their state across rebuilds: they are taken out before the rows go.
    for (const QPointer<HotkeyDisplay> &display : std::as_const(m_displays)) {
        // Deleting a row widget deletes its children too. Without this detachment the recorders
        // would go with the old rows, along with the keys held in them, and m_displays would be
        // left with null pointers.
        if (display)
            display->setParent(nullptr);
    }
    while (QLayoutItem *item = m_rowsColumn->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so both are deleted here.
        delete item->widget();
        delete item;
    }
    // The labels and the button died with their rows. Clearing these members keeps stale pointers
    // from render(), which reads the labels and enables the button, and from rowTitles().
    m_rowKeys.clear();
    m_rowTexts.clear();
    m_resetButton = nullptr;

    QSet<FeatureKey> shown;
    if (!features.isEmpty()) {
        auto zephora = std::find_if(features.begin(), features.end(),
                                    [](const Feature &f) { return f.key == FeatureKey::zephora; });
        // Without a zephora entry the first feature lends the card its texts, while the row keeps
        // the zephora key. render() must choose in the same way, or its comparison would fail and
        // rebuild the rows each time.
        const Feature &first = zephora != features.end() ? *zephora : features.first();
        auto *card = new UnifiedSettingsCard(buildZephoraItem(first), QMargins());
        m_rowsColumn->addWidget(card);
        shown.insert(FeatureKey::zephora);
    }
    QList<Feature> others;
    for (const Feature &feature : features) {
        if (feature.key != FeatureKey::zephora)
            others.append(feature);
    }
    if (!others.isEmpty()) {
        auto *card = new UnifiedSettingsCard(nullptr, QMargins());
        for (qsizetype i = 0; i < others.size(); ++i) {
            // Dividers go between rows only: three features get two.
            if (i > 0) {
                auto *divider = new QFrame;
                divider->setFixedHeight(1);
                divider->setStyleSheet(
                        u"background: %1;"_s.arg(theme::cssColor(theme::colors::border.light)));
                card->column()->addWidget(divider);
            }
            card->column()->addWidget(buildHotkeyItem(others.at(i)));
            shown.insert(others.at(i).key);
        }
        auto *bar = new QWidget;
        // The name lets the style sheet select this widget alone, so that the background and
        // corner radii do not spread to the button inside.
        bar->setObjectName(u"resetBar"_s);
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet(u"QWidget#resetBar { background: %1; border-bottom-left-radius: 12px;"
                           " border-bottom-right-radius: 12px; }"_s.arg(
                                   theme::cssColor(theme::colors::settingsAccent.light)));
        auto *barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(16, 6, 16, 6);
        m_resetButton = new QPushButton(localizedText(u"reset_default"_s), bar);
        m_resetButton->setCursor(Qt::PointingHandCursor);
        m_resetButton->setFlat(true);
        m_resetButton->setStyleSheet(
                u"QPushButton { color: #FFFFFF; border: none; font-weight: bold; padding: 6px "
                u"12px; "
                u"}"
                " QPushButton:disabled { color: rgba(255, 255, 255, 128); }"_s);
        connect(m_resetButton, &QPushButton::clicked, this, &HotKeyPage::resetDefaults);
        barRow->addStretch(1);
        barRow->addWidget(m_resetButton);
        barRow->addStretch(1);
        card->column()->addWidget(bar);
        m_rowsColumn->addWidget(card);
    }
    // Recorders of features no longer listed go with their rows.
    for (auto it = m_displays.begin(); it != m_displays.end();) {
        // Recorders placed in the new rows have a parent again. Those without a row are still
        // detached from above, and nothing else would delete them. Continuing from the iterator
        // that erase() returns keeps the loop valid.
        if (!shown.contains(it.key()) || !it.value() || !it.value()->parent()) {
            delete it.value().data();
            it = m_displays.erase(it);
        } else {
            ++it;
        }
    }
}

QWidget *HotKeyPage::buildZephoraItem(const Feature &feature)
{
    auto *panel = new QWidget;
    panel->setObjectName(u"zephoraItem"_s);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(u"QWidget#zephoraItem { background: %1; border-radius: 12px; }"_s.arg(
            theme::cssColor(theme::colors::infoTint.light)));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    auto *tile = new QLabel(panel);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcon::pixmap(u"touch_app"_s, theme::colors::settingsAccent.light, 24,
                                         devicePixelRatioF()));
    tile->setStyleSheet(u"QLabel { background: %1; border-radius: 10px; }"_s.arg(
            theme::cssColor(theme::colors::settingsAccentTint.light)));
    row->addWidget(tile, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QLabel *name = featureTextLabel(feature.name, 16, theme::colors::settingsAccent.light, true,
                                    panel, true);
    // Kept on one line so that the badge stands right beside the name.
    name->setWordWrap(false);
    titleRow->addWidget(name);
    titleRow->addWidget(badge(panel));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QLabel *description = featureTextLabel(feature.description, 13,
                                           theme::colors::textSecondary.light, false, panel, true);
    texts->addWidget(description);
    texts->addWidget(featureTextLabel(localizedText(u"smart_content_recognition"_s), 12,
                                      theme::colors::textHint.light, false, panel, true));
    row->addLayout(texts, 1);

    auto *recorderBox = new QWidget(panel);
    recorderBox->setFixedWidth(kZephoraRecorderWidth);
    auto *recorderRow = new QVBoxLayout(recorderBox);
    recorderRow->setContentsMargins(0, 0, 0, 0);
    HotkeyDisplay *display = displayFor(FeatureKey::zephora);
    nameRecorder(*display, feature.name);
    recorderRow->addWidget(display);
    row->addWidget(recorderBox, 0, Qt::AlignVCenter);

    m_rowKeys.append(FeatureKey::zephora);
    m_rowTexts.insert(FeatureKey::zephora, {name, description});
    return panel;
}

QWidget *HotKeyPage::buildHotkeyItem(const Feature &feature)
{
    auto *item = new QWidget;
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(16);
    auto *textBox = new QWidget(item);
    // A fixed width starts the text of all these rows in one column and makes long descriptions
    // wrap; the stretch after it pushes the recorder to the right edge.
    textBox->setFixedWidth(kTextColumnWidth);
    auto *texts = new QVBoxLayout(textBox);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    QLabel *name = featureTextLabel(feature.name, 14, theme::colors::textPrimary.light, true,
                                    textBox, true);
    QLabel *description = featureTextLabel(
            feature.description, 12, theme::colors::textSecondary.light, false, textBox, true);
    texts->addWidget(name);
    texts->addWidget(description);
    row->addWidget(textBox, 0, Qt::AlignVCenter);
    row->addStretch(1);
    HotkeyDisplay *display = displayFor(feature.key);
    nameRecorder(*display, feature.name);
    row->addWidget(display, 0, Qt::AlignVCenter);

    m_rowKeys.append(feature.key);
    m_rowTexts.insert(feature.key, {name, description});
    return item;
}

void HotKeyPage::render()
{
    const QList<Feature> &features = m_features.features();
    // Rows are rebuilt only when the listed features or their texts changed.
    QList<FeatureKey> keys;
    // Compares against the text in the labels themselves. A key without a row yields null
    // pointers, and the test of `first` then stops before text() is called.
    bool same = true;
    {
        QList<Feature> others;
        if (!features.isEmpty()) {
            auto zephora = std::find_if(features.begin(), features.end(), [](const Feature &f) {
                return f.key == FeatureKey::zephora;
            });
            const Feature &first = zephora != features.end() ? *zephora : features.first();
            keys.append(FeatureKey::zephora);
            const auto texts = m_rowTexts.value(FeatureKey::zephora);
            same = same && texts.first && texts.first->text() == first.name
                    && texts.second->text() == first.description;
        }
        for (const Feature &feature : features) {
            if (feature.key == FeatureKey::zephora)
                continue;
            keys.append(feature.key);
            const auto texts = m_rowTexts.value(feature.key);
            same = same && texts.first && texts.first->text() == feature.name
                    && texts.second->text() == feature.description;
        }
    }
    // The key lists catch what the text comparison cannot: a removed feature or a new order. For
    // rows A, B, C and a registry of A, C the texts all match, but the lists differ.
    if (!same || keys != m_rowKeys)
        rebuildRows(features);

    for (auto it = m_displays.cbegin(); it != m_displays.cend(); ++it) {
        HotkeyDisplay *display = it.value();
        if (!display)
            continue;
        const FeatureKey key = it.key();
        HotkeyDisplayInputs inputs;
        inputs.hotkeySetting = m_hotkeys.getHotKeySetting(key);
        // True for one recorder at most, and false for all of them when nothing records.
        inputs.isRecording = m_recording == key;
        inputs.hasError = m_errorFlags.value(key, false);
        inputs.errorText = m_errorText;
        // Until a combination of the row is taken; a recording row is about to choose one.
        if (m_hotkeys.isHeldElsewhere(key) && m_recording != key)
            inputs.hintText = localizedText(u"hotkey_held_elsewhere"_s);
        inputs.onSave = [this](QStringList modifiers, QString keyName) {
            saveHotkey(std::move(modifiers), std::move(keyName));
        };
        inputs.onClear = [this](std::function<void()> done) {
            clearHotkey(std::move(done));
        };
        if (key == FeatureKey::zephora) {
            // The zephora row clears its own flag and renders only if it was set; the other rows
            // clear the flags of the whole page.
            inputs.onClearError = [this] {
                if (m_errorFlags.value(FeatureKey::zephora, false)) {
                    m_errorFlags[FeatureKey::zephora] = false;
                    render();
                }
            };
        } else {
            inputs.onClearError = [this] {
                m_errorFlags.clear();
                render();
            };
        }
        inputs.suspendHotkeys = [this] {
            suspendHotkeys();
        };
        display->setInputs(std::move(inputs));
    }
    // Done after a possible rebuild, so that a button created during a reset starts out disabled.
    // The pointer is null when the zephora card is the only row.
    if (m_resetButton)
        m_resetButton->setEnabled(!m_resetting);
}
