/*
 * Tells the user about a newer app version and carries out the answer. The constructor builds the
 * whole dialog from the response and leaves out the ways to postpone when the update is forced.
 * The dialog is not modal but holds back the rest of the application itself: showing it raises a
 * barrier, made of an application-wide event filter and a dimming widget, and hiding or destroying
 * it takes the barrier down. show() and opener() are two ways in, one waiting for the close and
 * the other passing callbacks along. The ignored version lives in the preference store, apart from
 * any dialog.
 */
#include "widgets/update_dialog.h"

#include "core/package_info.h"
#include "db/preference_store.h"
#include "host_api/answer_of.h"
#include "i18n/translation_lookup.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/common_dialog.h"
#include "widgets/custom_button.h"
#include "widgets/plain_label.h"
#include "widgets/toast_overlay.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// One opener is shared by all dialogs and made on first use. It is returned by reference so that
// setUrlOpenerForTesting() can replace it.
UpdateDialog::UrlOpener &urlOpener()
{
    static UpdateDialog::UrlOpener opener = [](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

} // namespace

UpdateDialog::UpdateDialog(CheckUpdateResponse response, std::function<void()> onLater,
                           std::function<void()> onUpdate, QWidget *parent)
    : QDialog(parent)
    , m_response(std::move(response))
    , m_onLater(std::move(onLater))
    , m_onUpdate(std::move(onUpdate))
{
    setObjectName(u"updateDialog"_s);
    // Not modal in Qt's sense: a modal dialog would keep the clicks outside it from the barrier.
    setWindowTitle(localizedText(u"new_version_available"_s));
    setFixedWidth(kWidth);
    setMaximumHeight(kMaximumHeight);
    setStyleSheet(u"#updateDialog { background: %1; }"_s.arg(
            theme::cssColor(theme::color(theme::colors::surface))));
    const QString primary = theme::cssColor(theme::color(theme::colors::primary));
    const QString secondary = theme::cssColor(theme::color(theme::colors::textSecondary));
    const QString muted = theme::cssColor(theme::color(theme::colors::surfaceMuted));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header band.
    auto *header = new QWidget(this);
    header->setObjectName(u"updateHeader"_s);
    // Lets a bare QWidget paint the background that its style sheet gives it.
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(
            u"#updateHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #2563EB, stop:1 #7C3AED); }"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 20, 24, 20);
    auto *icon = new QLabel(header);
    icon->setPixmap(MaterialIcon::pixmap(u"system_update"_s, Qt::white, 32));
    headerRow->addWidget(icon);
    auto *titles = new QVBoxLayout();
    titles->addWidget(widgets::plainLabel(localizedText(u"new_version_available"_s),
                                          u"color: white; font-size: 20px; font-weight: 700;"_s,
                                          header));
    if (m_response.version)
        titles->addWidget(widgets::plainLabel(u"v"_s + *m_response.version,
                                              u"color: rgba(255,255,255,0.85); font-size: 14px;"_s,
                                              header));
    headerRow->addLayout(titles, 1);
    layout->addWidget(header);

    // Body.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 20, 24, 12);
    bodyLayout->setSpacing(12);
    const QString installed = PackageInfo::current().version;
    // The panel appears when at least one of the two versions is known. The arrow comes with the
    // installed version, so if only the new one is known its column stands alone.
    if (!installed.isEmpty() || m_response.version) {
        auto *compare = new QWidget(body);
        compare->setObjectName(u"versionCompare"_s);
        compare->setAttribute(Qt::WA_StyledBackground);
        compare->setStyleSheet(
                u"#versionCompare { background: %1; border-radius: 8px; }"_s.arg(muted));
        auto *row = new QHBoxLayout(compare);
        row->setContentsMargins(16, 12, 16, 12);
        // Adds one caption with its version below it. The accent sets the new version apart from
        // the installed one by colour.
        const auto column = [&](const QString &key, const QString &version, bool accent) {
            auto *box = new QVBoxLayout();
            box->addWidget(widgets::plainLabel(
                    localizedText(key), u"color: %1; font-size: 12px;"_s.arg(secondary), compare));
            box->addWidget(
                    widgets::plainLabel(u"v"_s + version,
                                        u"color: %1; font-size: 16px; font-weight: 700;"_s.arg(
                                                accent ? primary : secondary),
                                        compare));
            row->addLayout(box);
        };
        if (!installed.isEmpty()) {
            column(u"current_version"_s, installed, false);
            auto *arrow = new QLabel(compare);
            arrow->setPixmap(MaterialIcon::pixmap(u"arrow_forward"_s, QColor(secondary), 20));
            row->addStretch();
            row->addWidget(arrow);
            row->addStretch();
        }
        if (m_response.version)
            column(u"latest_version"_s, *m_response.version, true);
        bodyLayout->addWidget(compare);
    }
    bodyLayout->addWidget(widgets::plainLabel(localizedText(u"update_notes"_s),
                                              u"font-size: 14px; font-weight: 700;"_s, body));
    auto *notes = m_response.description
            ? widgets::plainLabel(*m_response.description, u"font-size: 14px;"_s, body)
            : widgets::plainLabel(localizedText(u"no_update_notes"_s),
                                  u"font-size: 14px; color: %1;"_s.arg(secondary), body);
    notes->setObjectName(u"updateNotes"_s);
    notes->setContentsMargins(12, 10, 12, 10);
    // setStyleSheet() replaces the whole sheet, so the style the label already has is put in front
    // of the addition.
    notes->setStyleSheet(notes->styleSheet() + u"background: %1; border-radius: 8px;"_s.arg(muted));
    bodyLayout->addWidget(notes);
    bodyLayout->addStretch();
    scroll->setWidget(body);
    // Only the scroll area stretches: when long notes meet the maximum height they scroll, while
    // the header and the buttons stay in view.
    layout->addWidget(scroll, 1);

    // Footer.
    auto *footer = new QVBoxLayout();
    footer->setContentsMargins(24, 8, 24, 20);
    footer->setSpacing(12);
    // Ignoring works by storing a version, so the box needs one to store, and a forced update
    // cannot be ignored at all. handleLater() checks the pointer for the cases where no box is
    // made.
    if (!isForced() && m_response.version) {
        m_ignore = new QCheckBox(localizedText(u"do_not_remind_again"_s), this);
        m_ignore->setObjectName(u"ignoreVersionBox"_s);
        footer->addWidget(m_ignore);
    }
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    if (!isForced()) {
        // The coroutine starts at once on the press, and nothing waits for the task it returns.
        m_later = new CustomButton(
                localizedText(u"update_later"_s), [this] { (void)handleLater(); },
                ButtonType::outlined, false, this);
        m_later->setObjectName(u"updateLaterButton"_s);
        buttons->addWidget(m_later);
    }
    m_now = new CustomButton(
            localizedText(u"update_now"_s), [this] { handleNow(); }, ButtonType::primary, false,
            this);
    m_now->setObjectName(u"updateNowButton"_s);
    m_now->setIcon(MaterialIcon::icon(u"download"_s, Qt::white));
    // Return in the dialog presses this button.
    m_now->setDefault(true);
    buttons->addWidget(m_now);
    footer->addLayout(buttons);
    layout->addLayout(footer);
}

UpdateDialog::~UpdateDialog()
{
    // Deleted while shown: the window beneath gets its input and its colour back.
    lowerBarrier();
}

// QDialog sends both Escape and the window's close button here, so this one override is enough to
// hold a forced dialog open. An optional one closes without running m_onLater, which belongs to
// the "later" button.
void UpdateDialog::reject()
{
    if (!isForced()) {
        QDialog::reject();
        return;
    }
    // A forced update cannot be put off. The notice goes to the top of the dialog, which covers
    // the middle of the window and holds the focus.
    if (ToastOverlay *overlay = ToastOverlay::of(this))
        overlay->showNotification(localizedText(u"force_update"_s),
                                  localizedText(u"force_update_notice"_s), kForcedNotice);
    Q_EMIT closeRefused();
}

void UpdateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    raiseBarrier();
}

// However the dialog is closed it gets hidden, so this is where the rest of the application
// becomes usable again.
void UpdateDialog::hideEvent(QHideEvent *event)
{
    lowerBarrier();
    QDialog::hideEvent(event);
}

void UpdateDialog::raiseBarrier()
{
    // The flag keeps a repeated show from installing the filter twice. On the application object,
    // the filter sees events before the windows and widgets they are meant for.
    if (!m_barrierUp) {
        m_barrierUp = true;
        qApp->installEventFilter(this);
    }
    // Without a parent there is no window to dim, but the filter still holds back input.
    QWidget *beneath = parentWidget() ? parentWidget()->window() : nullptr;
    if (beneath && !m_dimmer) {
        // The barrier's colour over the window beneath.
        m_dimmer = new QWidget(beneath);
        m_dimmer->setObjectName(u"updateDialogBarrier"_s);
        m_dimmer->setAttribute(Qt::WA_StyledBackground);
        m_dimmer->setStyleSheet(u"#updateDialogBarrier { background: rgba(0, 0, 0, 97); }"_s);
        m_dimmer->setGeometry(beneath->rect());
        // The dimmer is a plain child without a layout, so eventFilter() has to resize it along
        // with this window.
        beneath->installEventFilter(this);
        m_dimmer->show();
        m_dimmer->raise();
    }
}

// Undoes each half only if it is in place, so it may run twice: hiding calls it, and the
// destructor calls it again.
void UpdateDialog::lowerBarrier()
{
    if (m_barrierUp) {
        m_barrierUp = false;
        qApp->removeEventFilter(this);
    }
    if (m_dimmer) {
        if (QWidget *beneath = m_dimmer->parentWidget())
            beneath->removeEventFilter(this);
        delete m_dimmer.data();
    }
}

bool UpdateDialog::isBehindBarrier(QObject *target) const
{
    // Input reaches a window first, then its widgets: the dialog's own and the popups over it go
    // through.
    if (target->isWindowType()) {
        const auto *window = static_cast<QWindow *>(target);
        return window != windowHandle() && window->type() != Qt::Popup
                && window->type() != Qt::ToolTip;
    }
    if (target->isWidgetType()) {
        // window() leads from any nested widget to its top-level one, so a button inside the
        // dialog counts as the dialog itself.
        const QWidget *window = static_cast<QWidget *>(target)->window();
        return window != this && window->windowType() != Qt::Popup
                && window->windowType() != Qt::ToolTip;
    }
    // Objects that are neither windows nor widgets are left alone.
    return false;
}

bool UpdateDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Comes before the barrier check and does not consume the event, so the window beneath still
    // handles its own resize.
    if (m_dimmer && watched == m_dimmer->parentWidget() && event->type() == QEvent::Resize)
        m_dimmer->setGeometry(m_dimmer->parentWidget()->rect());
    if (!m_barrierUp)
        return QDialog::eventFilter(watched, event);
    // Only mouse, wheel, key and touch input is held back. Painting, timers, resizing and
    // everything else go on as usual behind the barrier.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        break;
    default:
        return QDialog::eventFilter(watched, event);
    }
    if (!isBehindBarrier(watched))
        return QDialog::eventFilter(watched, event);
    // Only the press has an effect. The release and a double click are swallowed too, so one click
    // outside acts once and never reaches the page.
    if (event->type() == QEvent::MouseButtonPress) {
        // A forced dialog cannot be dismissed this way, so it is brought back to the front with
        // the focus.
        if (isForced()) {
            raise();
            activateWindow();
        } else {
            // From the event loop: closing ends the filter this press is passing through.
            QTimer::singleShot(0, this, [self = QPointer<UpdateDialog>(this)] {
                // By the time the event loop gets here the dialog may already have been closed
                // some other way, and a second reject() would be wrong.
                if (self && self->isVisible())
                    self->reject();
            });
        }
    }
    // Stops the event here, before its target sees it.
    return true;
}

QCoro::Task<> UpdateDialog::handleLater()
{
    // The dialog may be destroyed while the coroutine waits, so it is checked again before any
    // member is used.
    QPointer<UpdateDialog> self(this);
    if (m_ignore && m_ignore->isChecked() && m_response.version) {
        auto ignoring = ignoreVersion(*m_response.version);
        co_await std::move(ignoring);
    }
    if (!self)
        co_return;
    // Copied first, so that the call no longer depends on the dialog's members once it has closed.
    // done() emits finished() directly, so a close callback set by opener() runs before this one.
    std::function<void()> onLater = m_onLater;
    done(QDialog::Rejected);
    if (onLater)
        onLater();
}

// The download page is opened first and the dialog closed after. A forced dialog stays open, so
// the button can be pressed again. The callback runs in both cases, even when there was no address
// to open.
void UpdateDialog::handleNow()
{
    openDownloadUrl();
    std::function<void()> onUpdate = m_onUpdate;
    if (!isForced())
        done(QDialog::Accepted);
    if (onUpdate)
        onUpdate();
}

void UpdateDialog::openDownloadUrl()
{
    if (!m_response.downloadUrl || m_response.downloadUrl->isEmpty())
        return;
    // Strict parsing makes a malformed address invalid instead of repairing it, and the check
    // below then turns it down.
    const QUrl url(*m_response.downloadUrl, QUrl::StrictMode);
    if (isOpenableDownload(url))
        urlOpener()(url);
}

// Accepts only http and https with a host. A file or ftp address is refused, and so is an http one
// that names no host.
bool UpdateDialog::isOpenableDownload(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http"_s || scheme == u"https"_s);
}

void UpdateDialog::setUrlOpenerForTesting(UrlOpener opener)
{
    // An empty function brings back the default, which hands the address to the desktop.
    urlOpener() = opener ? std::move(opener) : [](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    };
}

// Opens the dialog without callbacks and finishes when it is closed, whichever way that happens.
// The dialog deletes itself on closing, so the caller has nothing to clean up.
QCoro::Task<> UpdateDialog::show(CheckUpdateResponse response, QWidget *parent)
{
    auto *dialog = new UpdateDialog(std::move(response), {}, {}, parent ? parent : dialogParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Set up before show(), so the wait is in place before the user can answer.
    auto closing = answerOf(dialog, &QDialog::finished);
    dialog->show();
    co_await closing;
}

// The returned function shows the dialog and comes back at once; the caller learns of the outcome
// through the callbacks. The bool it is passed goes unused, since whether the update is forced is
// read from the response.
AppCommonProvider::DialogOpener UpdateDialog::opener()
{
    return [](const CheckUpdateResponse &response, bool,
              AppCommonProvider::DialogCallbacks callbacks) {
        auto *dialog =
                new UpdateDialog(response, callbacks.onLater, callbacks.onUpdate, dialogParent());
        dialog->setProperty("routeName", u"update_dialog"_s);
        dialog->setProperty("forceUpdate", response.isForced());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The callback is copied into the connection because the parameter holding it is gone by
        // the time the dialog closes.
        QObject::connect(dialog, &QDialog::finished, dialog, [onClosed = callbacks.onClosed](int) {
            if (onClosed)
                onClosed();
        });
        dialog->show();
    };
}

// There is one key, so a newly ignored version replaces the one before. If writing fails, that is
// only logged and the caller carries on: the dialog still closes.
QCoro::Task<> UpdateDialog::ignoreVersion(QString version)
{
    PreferenceStore store;
    store.setString(PreferenceStore::kIgnoredUpdateVersion, version);
    if (!store.sync())
        qDebug().noquote() << u"Failed to save ignored version: "_s + PreferenceStore::filePath()
                        + u" cannot be written"_s;
    co_return;
}

QCoro::Task<bool> UpdateDialog::shouldIgnoreVersion(QString version)
{
    const std::optional<QString> stored =
            PreferenceStore().string(PreferenceStore::kIgnoredUpdateVersion);
    // The match is exact: after ignoring 1.2.0, a release 1.2.1 is announced again. With nothing
    // stored the answer is false.
    co_return stored &&*stored == version;
}

QCoro::Task<> UpdateDialog::clearIgnoredVersion()
{
    PreferenceStore store;
    // With the key gone, shouldIgnoreVersion() has nothing to match.
    store.remove(PreferenceStore::kIgnoredUpdateVersion);
    if (!store.sync())
        qDebug().noquote() << u"Failed to clear ignored version: "_s + PreferenceStore::filePath()
                        + u" cannot be written"_s;
    co_return;
}
