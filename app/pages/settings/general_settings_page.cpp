/*
 * Builds a settings page with the cache size and its clearing, a launch-at-login switch and a full
 * reset, and runs the work behind them as coroutines. State flows one way: an action changes a
 * member such as m_busy or m_calculatingCache, then render() copies the members into the widgets.
 * The free coroutines at the top work on folders, host and stores, and hand their results back
 * through callbacks. For measuring, clearing and the switch, QCoro::connect ties those callbacks
 * to the page's lifetime; the reset is detached and reaches the page through a QPointer. build()
 * has to run before retranslate() and render(), because both use the widgets it creates.
 */
#include "pages/settings/general_settings_page.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/notifier.h"
#include "core/thread_work.h"
#include "db/preference_store.h"
#include "db/setting_db.h"
#include "i18n/translation_lookup.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "utils/launch_at_startup.h"
#include "widgets/unified_settings_controls.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcorofuture.h>
#include <qcorotimer.h>

using namespace Qt::StringLiterals;

namespace {

// The user sees the operation's failure text and the error; the console a fixed Chinese line.
void reportFailure(const QString &consoleText, const QString &toastKey, const QString &error)
{
    qDebug().noquote() << consoleText + error;
    Notifier::toast(localizedText(toastKey) + u": "_s + error);
}

// Hands the folder walk to the work pool and resumes with the total and the errors met. `roots` is
// taken by value because a coroutine can outlive its caller's arguments.
QCoro::Task<utils::CacheSize> measureCache(QStringList roots)
{
    auto work = [roots] {
        return utils::measureFolders(roots);
    };
    co_return co_await core::runOnWorkPool(std::move(work));
}

// Empties every folder even when one fails; gives the first failure.
QCoro::Task<Result<void>> clearCacheFolders(QStringList folders)
{
    auto work = [folders] {
        // Starts as a success and keeps the earliest error: `if (first)` holds only until one is
        // stored. With folders A (cleared), B (fails) and C (fails), both failures are logged, C
        // is still tried, and B's error is returned.
        Result<void> first;
        for (const QString &folder : folders) {
            Result<void> cleared = utils::clearFolder(folder);
            if (!cleared) {
                qDebug().noquote() << u"清空目录失败: "_s + cleared.error().message;
                if (first)
                    first = std::move(cleared);
            }
        }
        return first;
    };
    co_return co_await core::runOnWorkPool(std::move(work));
}

// The messenger outlives App.
QCoro::Task<Result<bool>> readLaunchAtStartup(BinaryMessenger *messenger)
{
    // Without a host channel this becomes an ordinary failure result, so callers handle it like an
    // error from the host.
    if (!messenger)
        co_return fail(ErrorKind::Failed, u"no host channel"_s);
    LaunchAtStartup launch(*messenger);
    co_return co_await launch.isEnabled();
}

// Asks the host for `requested`, reads back what it did and stores that. The settings store and
// the messenger live until exit.
QCoro::Task<Result<bool>> switchLaunchAtStartup(BinaryMessenger *messenger, SettingDb *settings,
                                                bool requested)
{
    if (!messenger)
        co_return fail(ErrorKind::Failed, u"no host channel"_s);
    // A local of the coroutine, so it stays alive across the awaits below.
    LaunchAtStartup launch(*messenger);
    Result<void> changed;
    if (requested)
        changed = co_await launch.enable();
    else
        changed = co_await launch.disable();
    // A refused change ends here, before anything is stored, so the saved setting keeps its
    // earlier value.
    if (!changed)
        co_return changed.error();
    // The host is asked again instead of trusting the request. If `requested` is true but the host
    // then reports false, false is saved and returned. If this read fails, nothing is saved,
    // although the host has already accepted the change.
    const Result<bool> now = co_await launch.isEnabled();
    if (!now)
        co_return now.error();
    co_await settings->saveAutoLaunchEnabled(*now);
    co_return *now;
}

// Deletes the settings keys of the box and clears the preferences except "device_id".
QCoro::Task<Result<void>> resetStoredSettings(SettingDb *settings)
{
    auto resetting = settings->resetAllSettingsPreservingData();
    const Result<void> reset = co_await std::move(resetting);
    // Stops before the preferences are touched, so a failure here leaves them as they were.
    if (!reset)
        co_return reset;
    PreferenceStore store;
    // Has to be read before clear(), which would remove it with the other preferences.
    const std::optional<QString> deviceId = store.string(PreferenceStore::kDeviceId);
    store.clear();
    // A missing or empty id is not written back, so the key stays absent after the reset.
    if (deviceId && !deviceId->isEmpty())
        store.setString(PreferenceStore::kDeviceId, *deviceId);
    // Checks that the cleared preferences could be written out. A failure here comes after the
    // settings store has been reset, so the caller sees an error with the reset partly done.
    if (!store.sync())
        co_return fail(ErrorKind::Storage, u"the preferences cannot be written"_s);
    co_return Result<void>();
}

// The delay goes through intervals::scaled first, so the real wait need not equal the value passed
// in.
QCoro::Task<> wait(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(intervals::scaled(delay));
}

// What the full reset tells the page that started it, while that page still exists.
struct ResetProgress
{
    // Runs after the stored settings have been reset; a failed reset skips it.
    std::function<void(qint64 bytes)> measured;
    // Runs only when the host could be read; otherwise the page keeps the value it had.
    std::function<void(bool enabled)> autoLaunchRead;
    // Runs once on each path out of resetAndRestart(), failures included. The page's callback
    // releases the guard against a second reset here, so a new early return must call it too.
    std::function<void()> finished;
};

// The full reset, then the restart. It runs to its end even when the page goes meanwhile (the
// user left it, or closed the settings window): the settings would be gone without the restart.
// Everything it uses lives until exit or is held here.
QCoro::Task<> resetAndRestart(SettingDb *settings, QStringList measuredFolders,
                              BinaryMessenger *messenger,
                              std::function<QCoro::Task<Result<void>>()> restartApp,
                              ResetProgress progress)
{
    auto resetting = resetStoredSettings(settings);
    const Result<void> reset = co_await std::move(resetting);
    // When the reset fails the application is not restarted: the user gets the error and the page
    // becomes usable again.
    if (!reset) {
        reportFailure(u"重置设置失败: "_s, u"reset_settings_failed"_s, reset.error().message);
        progress.finished();
        co_return;
    }
    auto measuring = measureCache(measuredFolders);
    const utils::CacheSize size = co_await std::move(measuring);
    progress.measured(size.bytes);
    auto reading = readLaunchAtStartup(messenger);
    const Result<bool> launch = co_await std::move(reading);
    // A failed read is passed over without a message, since the restart follows anyway.
    if (launch)
        progress.autoLaunchRead(*launch);
    Notifier::toast(localizedText(u"settings_reset_restarting"_s));
    // Leaves the toast above on screen for a moment before the application goes.
    co_await wait(GeneralSettingsPage::kRestartDelay);

    // Calling an empty std::function throws, so a missing restart hook is reported as a failure
    // instead. The settings have already been reset by then.
    if (!restartApp) {
        reportFailure(u"重启应用失败: "_s, u"restart_app_failed"_s, u"no restart available"_s);
        progress.finished();
        co_return;
    }
    auto restarting = restartApp();
    const Result<void> restarted = co_await std::move(restarting);
    if (!restarted)
        reportFailure(u"重启应用失败: "_s, u"restart_app_failed"_s, restarted.error().message);
    progress.finished();
}

// Plain text keeps Qt from reading markup into a translated string. `parent` may be null when the
// label is handed to note() afterwards, which adopts it.
QLabel *noteLabel(const QString &variant, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTheme::setVariant(label, "settings", variant);
    return label;
}

// A tinted note: an icon and a wrapped text; `variant` picks the tint.
QFrame *note(const QString &icon, const QColor &color, const QString &variant, QLabel *text)
{
    // Created without a parent; the layout the caller adds it to takes it over.
    auto *frame = new QFrame;
    AppTheme::setVariant(frame, "settings", variant);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *glyph = new QLabel(frame);
    glyph->setPixmap(MaterialIcon::pixmap(icon, color, 18, frame->devicePixelRatioF()));
    row->addWidget(glyph, 0, Qt::AlignTop);
    // The frame now owns the label, while the page keeps its own pointer to change the text later.
    text->setParent(frame);
    row->addWidget(text, 1);
    return frame;
}

} // namespace

GeneralSettingsPage::GeneralSettingsPage(SettingDb &settings, GeneralSettingsHooks hooks,
                                         QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
{
    // The widgets start without texts: build() creates them, retranslate() fills in the words and
    // render() the state. Only then does the asynchronous work start, because its callbacks call
    // render().
    build();
    retranslate();
    render();
    qDebug().noquote() << u"⚙️ GeneralSettingsPage: "_s + localizedText(u"general_settings"_s);
    // With the page as receiver, Qt drops this connection when the page is destroyed, although the
    // lookup instance lives on.
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &GeneralSettingsPage::retranslate);
    calculateCacheSize();
    readAutoLaunch();
}

GeneralSettingsPage::~GeneralSettingsPage() = default;

// Null when no confirmation exists: m_dialog is a QPointer and clears itself when the dialog is
// deleted.
UnifiedDialog *GeneralSettingsPage::openDialog() const
{
    return m_dialog;
}

void GeneralSettingsPage::build()
{
    const QColor accent = theme::colors::settingsAccent.light;
    const QColor danger = theme::colors::error.light;
    auto *container = new UnifiedSettingsContainer;
    QVBoxLayout *column = container->column();

    // Empty texts here and below are placeholders that retranslate() sets, which keeps the
    // translation keys of the page body in one place.
    m_title = new UnifiedPageTitle({}, {});
    column->addWidget(m_title);

    m_storageSection = new UnifiedSectionTitle({});
    column->addWidget(m_storageSection);
    auto *storage = new UnifiedSettingsCard;
    m_cacheItem = new UnifiedSettingsItem(u"storage"_s, {}, {});
    storage->column()->addWidget(m_cacheItem);
    auto *sizeBox = new QFrame;
    AppTheme::setVariant(sizeBox, "settings", u"sizeBox"_s);
    auto *sizeRow = new QHBoxLayout(sizeBox);
    sizeRow->setContentsMargins(16, 12, 12, 12);
    m_sizeCaption = noteLabel(u"itemTitle"_s, sizeBox);
    sizeRow->addWidget(m_sizeCaption);
    sizeRow->addStretch(1);
    m_sizeLabel = noteLabel(u"itemTitle"_s, sizeBox);
    // Undoes the wrapping noteLabel() turns on, so number and unit stay on one line.
    m_sizeLabel->setWordWrap(false);
    QFont bold = m_sizeLabel->font();
    bold.setBold(true);
    m_sizeLabel->setFont(bold);
    sizeRow->addWidget(m_sizeLabel);
    // Shares the row with the size label; render() shows one of the two, depending on
    // m_calculatingCache.
    m_sizeSpinner = new UnifiedProgressRing(18, accent, sizeBox);
    sizeRow->addWidget(m_sizeSpinner);
    m_refresh = new QToolButton(sizeBox);
    m_refresh->setIcon(MaterialIcon::icon(u"refresh"_s, accent));
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, &GeneralSettingsPage::calculateCacheSize);
    sizeRow->addWidget(m_refresh);
    storage->column()->addWidget(sizeBox);
    m_clearButton = new UnifiedButton(
            {}, [this] { showClearCacheDialog(); }, false, u"cleaning_services"_s);
    storage->column()->addWidget(m_clearButton);
    m_clearNotice = noteLabel(u"subtitle"_s, nullptr);
    storage->column()->addWidget(note(u"info"_s, accent, u"infoNote"_s, m_clearNotice));
    column->addWidget(storage);

    m_systemSection = new UnifiedSectionTitle({});
    column->addWidget(m_systemSection);
    auto *system = new UnifiedSettingsCard;
    // Starts as off and stays so until readAutoLaunch() delivers the host's answer.
    m_autoLaunch = new UnifiedSwitch(false, [this](bool value) { changeAutoLaunch(value); });
    m_autoLaunchItem = new UnifiedSettingsItem(u"power_settings_new"_s, {}, {}, m_autoLaunch);
    system->column()->addWidget(m_autoLaunchItem);
    column->addWidget(system);

    m_advancedSection = new UnifiedSectionTitle({});
    column->addWidget(m_advancedSection);
    auto *advanced = new UnifiedSettingsCard;
    m_resetItem = new UnifiedSettingsItem(u"restore"_s, {}, {});
    advanced->column()->addWidget(m_resetItem);
    m_resetButton = new QPushButton;
    m_resetButton->setIcon(MaterialIcon::icon(u"warning"_s, Qt::white));
    m_resetButton->setIconSize(QSize(18, 18));
    m_resetButton->setMinimumHeight(UnifiedButton::kHeight);
    m_resetButton->setCursor(Qt::PointingHandCursor);
    AppTheme::setVariant(m_resetButton, "buttonType", u"danger"_s);
    connect(m_resetButton, &QPushButton::clicked, this,
            &GeneralSettingsPage::showResetSettingsDialog);
    advanced->column()->addWidget(m_resetButton);
    m_resetWarning = noteLabel(u"dangerText"_s, nullptr);
    advanced->column()->addWidget(note(u"warning"_s, danger, u"dangerNote"_s, m_resetWarning));
    column->addWidget(advanced);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);

    // Over everything while busy, taking all input.
    m_busyLayer = new QWidget(this);
    // Asks Qt to paint the style sheet's background for this plain widget.
    m_busyLayer->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(m_busyLayer, "settings", u"busyLayer"_s);
    auto *center = new QVBoxLayout(m_busyLayer);
    center->addWidget(new UnifiedProgressRing(32, accent, m_busyLayer), 0, Qt::AlignCenter);
    // The layer is a child of the page but not in its layout, so render() and resizeEvent() have
    // to set its geometry themselves.
    m_busyLayer->hide();
}

// Runs once from the constructor and again on each locale change. The size text is left to
// render(), and an open confirmation keeps the texts it was created with.
void GeneralSettingsPage::retranslate()
{
    m_title->setTexts(localizedText(u"general_settings"_s),
                      localizedText(u"general_settings_desc"_s));
    m_storageSection->setTitle(localizedText(u"storage_management"_s));
    m_cacheItem->setTexts(localizedText(u"cache_management"_s),
                          localizedText(u"cache_management_desc"_s));
    m_sizeCaption->setText(localizedText(u"current_cache_size"_s));
    m_refresh->setToolTip(localizedText(u"refresh"_s));
    m_clearButton->setLabel(localizedText(u"clear_cache"_s));
    m_clearNotice->setText(localizedText(u"clear_cache_notice"_s));
    m_systemSection->setTitle(localizedText(u"system_settings"_s));
    m_autoLaunchItem->setTexts(localizedText(u"auto_launch"_s),
                               localizedText(u"auto_launch_desc"_s));
    m_advancedSection->setTitle(localizedText(u"advanced_options"_s));
    m_resetItem->setTexts(localizedText(u"reset_all_settings"_s),
                          localizedText(u"reset_all_settings_desc"_s));
    m_resetButton->setText(localizedText(u"restore_default_settings"_s));
    m_resetWarning->setText(localizedText(u"reset_warning"_s));
}

// Copies the whole state into the widgets, so it can be called after any change and in any order.
// Code that changes a state member has to call it, or the page shows the old value.
void GeneralSettingsPage::render()
{
    m_sizeLabel->setText(utils::formatSize(m_cacheSize));
    m_sizeLabel->setVisible(!m_calculatingCache);
    m_sizeSpinner->setVisible(m_calculatingCache);
    m_clearButton->setLoading(m_busy);
    m_resetButton->setEnabled(!m_busy);
    // After a failed change m_autoLaunchEnabled still has its old value, so this puts the switch
    // back to it.
    m_autoLaunch->setValue(m_autoLaunchEnabled);
    m_autoLaunch->setLoading(m_autoLaunchLoading);
    // Fits the layer to the page before it is shown; raise() below then puts it above its sibling
    // widgets.
    m_busyLayer->setGeometry(rect());
    m_busyLayer->setVisible(m_busy);
    if (m_busy)
        m_busyLayer->raise();
}

void GeneralSettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Done even while the layer is hidden, so that it has the right size when it appears.
    m_busyLayer->setGeometry(rect());
}

// While busy, both confirmation dialogs and both actions behind them return at once, so clearing
// and resetting cannot be started over each other from this page.
void GeneralSettingsPage::setBusy(bool busy)
{
    m_busy = busy;
    render();
}

void GeneralSettingsPage::calculateCacheSize()
{
    // Also holds during the measuring that clearCache() and resetAllSettings() do themselves,
    // since they set the same flag.
    if (m_calculatingCache)
        return;
    m_calculatingCache = true;
    render();
    // The page is the context object: if it is destroyed first, the callback does not run and
    // `this` is not used.
    QCoro::connect(measureCache(m_hooks.folders.measured), this,
                   [this](const utils::CacheSize &size) {
                       // Read errors go to the console only; the size is still taken over and the
                       // spinner ends.
                       for (const QString &error : size.errors)
                           qDebug().noquote() << u"读取目录大小失败: "_s + error;
                       m_cacheSize = size.bytes;
                       m_calculatingCache = false;
                       render();
                   });
}

// A failure is only logged, without a toast, and the switch keeps its current value, which is off
// on a new page.
void GeneralSettingsPage::readAutoLaunch()
{
    QCoro::connect(readLaunchAtStartup(m_hooks.messenger), this, [this](const Result<bool> &now) {
        if (!now) {
            qDebug().noquote() << u"初始化开机自启动状态失败: "_s + now.error().message;
            return;
        }
        m_autoLaunchEnabled = *now;
        render();
    });
}

void GeneralSettingsPage::changeAutoLaunch(bool requested)
{
    // One change at a time: a second request is dropped, not queued, until the host has answered
    // the first.
    if (m_autoLaunchLoading)
        return;
    m_autoLaunchLoading = true;
    render();
    QCoro::connect(switchLaunchAtStartup(m_hooks.messenger, &m_settings, requested), this,
                   [this](const Result<bool> &now) {
                       if (now) {
                           // Takes the state the host reported, not `requested`, and the toast
                           // follows it too: asking for on and getting off says disabled.
                           m_autoLaunchEnabled = *now;
                           Notifier::toast(localizedText(*now ? u"auto_launch_enabled"_s
                                                              : u"auto_launch_disabled"_s));
                       } else {
                           reportFailure(u"切换开机自启动失败: "_s, u"switch_failed"_s,
                                         now.error().message);
                       }
                       // Cleared on success and failure alike; otherwise the guard above would
                       // block further changes on this page.
                       m_autoLaunchLoading = false;
                       render();
                   });
}

void GeneralSettingsPage::showConfirmDialog(const QString &titleKey, const QString &messageKey,
                                            const QString &confirmKey, const char *confirmVariant,
                                            void (GeneralSettingsPage::*confirmed)())
{
    // Allows one confirmation at a time, whichever action it belongs to.
    if (m_dialog)
        return;
    auto *title = new QLabel(localizedText(titleKey));
    title->setTextFormat(Qt::PlainText);
    AppTheme::setVariant(title, "settings", u"dialogTitle"_s);
    auto *message = new QLabel(localizedText(messageKey));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    AppTheme::setVariant(message, "settings", u"subtitle"_s);
    auto *cancel = new QPushButton(localizedText(u"cancel"_s));
    AppTheme::setVariant(cancel, "buttonType", u"text"_s);
    auto *confirm = new QPushButton(localizedText(confirmKey));
    AppTheme::setVariant(confirm, "buttonType", QString::fromLatin1(confirmVariant));
    // A destructive confirmation takes a stray Return or Space as cancel.
    const bool destructive = qstrcmp(confirmVariant, "danger") == 0;
    (destructive ? cancel : confirm)->setDefault(true);
    m_dialog = new UnifiedDialog(title, message, {cancel, confirm}, this);
    // Closing deletes the dialog, which resets the QPointer and lets the next confirmation open.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Frameless, but the window manager and assistive tools still name it.
    m_dialog->setWindowTitle(title->text());
    UnifiedDialog *dialog = m_dialog;
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // Each button closes the dialog first; the confirmation then runs on the page.
    connect(dialog, &QDialog::accepted, this, confirmed);
    // Returns at once instead of blocking in a nested event loop; the answer arrives through the
    // accepted signal.
    dialog->open();
    // The default button answers Return, but Space presses the button with the focus, so cancel
    // needs both.
    if (destructive)
        cancel->setFocus();
}

void GeneralSettingsPage::showClearCacheDialog()
{
    if (m_busy)
        return;
    // "accentFilled" is not the destructive variant, so the confirming button is the default here.
    showConfirmDialog(u"clear_cache"_s, u"clear_cache_confirm"_s, u"ok"_s, "accentFilled",
                      &GeneralSettingsPage::clearCache);
}

void GeneralSettingsPage::showResetSettingsDialog()
{
    if (m_busy)
        return;
    // "danger" makes showConfirmDialog() give cancel the default and the focus.
    showConfirmDialog(u"reset_all_settings"_s, u"reset_settings_confirm"_s, u"confirm_reset"_s,
                      "danger", &GeneralSettingsPage::resetAllSettings);
}

void GeneralSettingsPage::clearCache()
{
    // Checked again because the dialog does not block: the page may have become busy between
    // opening and confirming.
    if (m_busy)
        return;
    setBusy(true);
    // Two steps in a row: clear the folders, then measure again. The page stays busy through both,
    // and both callbacks are bound to it.
    QCoro::connect(
            clearCacheFolders(m_hooks.folders.cleared), this, [this](const Result<void> &cleared) {
                // Measures after a failure too, since clearFolder() may have emptied some of the
                // folders.
                m_calculatingCache = true;
                render();
                QCoro::connect(measureCache(m_hooks.folders.measured), this,
                               [this, cleared](const utils::CacheSize &size) {
                                   m_cacheSize = size.bytes;
                                   m_calculatingCache = false;
                                   if (cleared)
                                       Notifier::toast(localizedText(u"cache_cleared"_s));
                                   else
                                       reportFailure(u"清理缓存失败: "_s, u"clear_cache_failed"_s,
                                                     cleared.error().message);
                                   // Comes last because it also renders, which shows the new size
                                   // and hides the spinner together with the busy layer.
                                   setBusy(false);
                               });
            });
}

void GeneralSettingsPage::resetAllSettings()
{
    // m_busy covers this page only. s_resetRunning is shared by all instances, so a page opened
    // while an earlier one's reset still runs cannot start another.
    if (m_busy || s_resetRunning)
        return;
    s_resetRunning = true;
    setBusy(true);
    // Shows the spinner in place of the old size until `measured` delivers the new one.
    m_calculatingCache = true;
    render();
    // Becomes null when the page is destroyed, so each callback below tests it before touching a
    // member.
    const QPointer<GeneralSettingsPage> self(this);
    ResetProgress progress;
    progress.measured = [self](qint64 bytes) {
        if (!self)
            return;
        self->m_cacheSize = bytes;
        self->m_calculatingCache = false;
        self->render();
    };
    progress.autoLaunchRead = [self](bool enabled) {
        if (!self)
            return;
        self->m_autoLaunchEnabled = enabled;
        self->render();
    };
    progress.finished = [self] {
        // Released before the page is tested: if the page has gone and the restart failed, a later
        // page must still be able to reset.
        s_resetRunning = false;
        if (!self)
            return;
        // Needed when the reset fails early: `measured` never ran then, and the spinner would go
        // on turning.
        self->m_calculatingCache = false;
        self->setBusy(false);
    };
    // Not bound to the page: it ends with the restart, or with a failure the user is told of.
    core::detach(resetAndRestart(&m_settings, m_hooks.folders.measured, m_hooks.messenger,
                                 m_hooks.restartApp, std::move(progress)));
}
