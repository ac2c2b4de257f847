/*
 * Shows one web tool module in an embedded web view under a native title bar and carries data
 * between the tool and the desktop. The view is built shortly after the first show, if a server
 * port exists; text and dropped files that arrive on the bus during a load wait until
 * onLoadFinished hands them over. Calls from the page pass an origin check, run as coroutines and
 * answer through a reply callback. Small values reach the page in one go, while large ones become
 * JSON on a worker and leave through a timer-driven queue, one piece per turn of the event loop.
 */
#include "pages/local_html_page/local_html_page.h"

#include "core/clock.h"
#include "core/thread_work.h"
#include "i18n/translation_lookup.h"
#include "pages/local_html_page/web_tool_view.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "utils/local_html_jabridge.h"
#include "widgets/loading_dots_widget.h"
#include "widgets/page_window.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcorotask.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Counted from the creation of the view in createView, not from the end of a load.
constexpr auto kDragDropDelay = 1000ms;
// After the page's first frame: the web engine's start blocks the event loop for a while.
constexpr auto kViewStartDelay = 30ms;

// The handler runs with its own references, so that a page closed while a dialog is open does not
// pull the handlers from under it.
QCoro::Task<QVariant> runHandler(std::shared_ptr<LocalHtmlHandlers> handlers,
                                 std::shared_ptr<LocalHtmlDialogs> dialogs, QString name,
                                 QVariantList arguments)
{
    // The handlers keep only a plain reference to the dialogs. Holding this shared pointer in the
    // coroutine frame is what keeps that reference valid until the call below has finished.
    Q_UNUSED(dialogs);
    co_return co_await handlers->call(std::move(name), std::move(arguments));
}

// Puts the theme's style into every document as soon as it has a root element, before the
// module's own style sheets: they take the theme's values and keep their own only as defaults.
QString themeScript(const QString &css)
{
    // The css goes in as a JSON string literal, so quotes and line breaks in it cannot end the
    // script's string. add() can run repeatedly: the element id marks the work as done. When the
    // script runs before the root element exists, the observer retries on each change of the tree
    // and disconnects after the first success.
    return uR"JS((function () {
  var css = %1;
  function add() {
    if (document.getElementById('tavolune-theme')) return true;
    if (!document.documentElement) return false;
    var style = document.createElement('style');
    style.id = 'tavolune-theme';
    style.textContent = css;
    document.documentElement.appendChild(style);
    return true;
  }
  if (!add()) new MutationObserver(function (changes, observer) {
    if (add()) observer.disconnect();
  }).observe(document, { childList: true, subtree: true });
})();)JS"_s.arg(local_html::jsonText(css));
}

QString qtChannelScript()
{
    // Read from the Qt resources built into the program. If the resource cannot be opened the
    // script is empty, and the document gets no channel client.
    QFile file(u":/qtwebchannel/qwebchannel.js"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

LocalHtmlPage::LocalHtmlPage(LocalHtmlPageConfig config, LocalHtmlEnvironment environment,
                             QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_environment(std::move(environment))
{
    setObjectName(u"localHtmlPage"_s);
    PageWindow &window = PageWindow::of(this);
    // A copy, because the defaults filled in below belong to the handlers alone and the copy is
    // moved away afterwards. toast() goes on using the hooks in m_environment.
    LocalHtmlHandlerHooks hooks = m_environment.hooks;
    if (!hooks.refocusWindow) {
        // Back from a system dialog: the window takes the focus again. A dialog can outlive the
        // page (a hotkey replaces it while the dialog is open).
        hooks.refocusWindow = [window = QPointer<PageWindow>(&window)] {
            if (window)
                window->showWindow();
        };
    }
    // Set unconditionally, unlike the two hooks around it: a refresh asked for by a handler has to
    // reach this page and go through its pending logic.
    hooks.refreshContent =
            [page = QPointer<LocalHtmlPage>(this)](const std::optional<QString> &content) {
                if (page)
                    page->refreshContent(content);
            };
    if (!hooks.closeWindow) {
        // The tool's own close: what the title bar's close button does.
        hooks.closeWindow = [window = QPointer<PageWindow>(&window)] {
            if (window)
                window->closeWindow();
        };
    }
    // Without dialogs m_handlers stays null, and onCall then answers each call with the handler's
    // failure value.
    if (m_environment.dialogs)
        m_handlers = std::make_shared<LocalHtmlHandlers>(*m_environment.dialogs, std::move(hooks));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *titleBar = new QWidget(this);
    titleBar->setObjectName(u"titleBar"_s);
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(16, 6, 8, 6);
    auto *title = new QLabel(m_config.pageTitle, titleBar);
    title->setObjectName(u"pageTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(theme::fontSize::bodyLarge);
    titleFont.setBold(true);
    title->setFont(titleFont);
    bar->addWidget(title, 1);
    m_pinButton = new QToolButton(titleBar);
    m_pinButton->setObjectName(u"pinButton"_s);
    m_pinButton->setAutoRaise(true);
    connect(m_pinButton, &QToolButton::clicked, this, &LocalHtmlPage::togglePin);
    bar->addWidget(m_pinButton);
    auto *close = new QToolButton(titleBar);
    close->setObjectName(u"closeButton"_s);
    close->setAutoRaise(true);
    close->setToolTip(u"关闭"_s);
    close->setIcon(MaterialIcon::icon(u"close"_s, theme::color(theme::colors::textSecondary)));
    connect(close, &QToolButton::clicked, this, [this] {
        PageWindow::of(this).hideWindow();
        if (m_environment.close)
            m_environment.close();
    });
    bar->addWidget(close);
    outer->addWidget(titleBar);

    m_stack = new QStackedWidget(this);
    m_viewHolder = new QWidget(m_stack);
    // The keyboard goes to the tool, never to the title bar's buttons: the view takes it over
    // once it exists.
    m_viewHolder->setFocusPolicy(Qt::StrongFocus);
    window.focusOnOpening = m_viewHolder;
    auto *holderLayout = new QVBoxLayout(m_viewHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_viewHolder);
    m_error = new QLabel(m_stack);
    m_error->setObjectName(u"toolError"_s);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    // Error texts come from the server and the module loader, so they are shown literally and a
    // "<" in them is not taken for markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(u"color: %1; padding: 24px;"_s.arg(
            theme::cssColor(theme::color(theme::colors::error))));
    m_stack->addWidget(m_error);
    outer->addWidget(m_stack, 1);

    m_loading = new QWidget(this);
    m_loading->setObjectName(u"loadingIndicator"_s);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(0, 0, 0, 0);
    loadingColumn->setSpacing(theme::spacing::s);
    loadingColumn->addWidget(new LoadingDotsWidget(m_loading), 0, Qt::AlignHCenter);
    auto *loadingText = new QLabel(localizedText(u"loading"_s), m_loading);
    loadingText->setStyleSheet(
            u"color: %1;"_s.arg(theme::cssColor(theme::color(theme::colors::textSecondary))));
    loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
    // The indicator is a child of the page and sits in no layout, so it floats over the stack. It
    // must be raised above its siblings, and placeLoadingIndicator has to position it by hand.
    m_loading->raise();
    renderPin();
    m_scriptTimer = new QTimer(this);
    // A zero interval fires once per pass of the event loop, so input and painting get their turn
    // between two queued scripts. The timer runs only while there is something queued.
    m_scriptTimer->setInterval(0);
    connect(m_scriptTimer, &QTimer::timeout, this, &LocalHtmlPage::runQueuedScript);

    if (m_environment.bus) {
        // The bus gets a callback that points at this page, so the destructor must unsubscribe
        // with the same pairs of event and method. A subscription added here needs its counterpart
        // there.
        m_environment.bus->subscribe(JabridgeEventType::pageUpdate,
                                     JabridgeCallback::of(this, &LocalHtmlPage::pageUpdate));
        m_environment.bus->subscribe(JabridgeEventType::filesDropped,
                                     JabridgeCallback::of(this, &LocalHtmlPage::onFilesDropped));
    }
    if (!m_environment.serverPort) {
        // Whatever else answers on the port is not ours to show.
        showError(m_environment.serverError.isEmpty() ? localizedText(u"local_server_unavailable"_s)
                                                      : m_environment.serverError);
    }
}

void LocalHtmlPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeLoadingIndicator();
    if (m_viewRequested || !m_environment.serverPort)
        return;
    // Set before the timer fires, so that hiding and showing the page again within the delay does
    // not schedule a second creation. Later shows only place the indicator.
    m_viewRequested = true;
    QTimer::singleShot(intervals::scaled(kViewStartDelay), this, &LocalHtmlPage::createView);
}

LocalHtmlPage::~LocalHtmlPage()
{
    if (m_environment.bus) {
        m_environment.bus->unsubscribe(JabridgeEventType::pageUpdate,
                                       JabridgeCallback::of(this, &LocalHtmlPage::pageUpdate));
        m_environment.bus->unsubscribe(JabridgeEventType::filesDropped,
                                       JabridgeCallback::of(this, &LocalHtmlPage::onFilesDropped));
    }
    // Done whether or not the page was pinned, so that a pin set here does not outlast the page.
    if (m_environment.setAlwaysOnTop)
        m_environment.setAlwaysOnTop(false);
    // The view's callbacks point here: it goes first.
    m_view.reset();
}

QString LocalHtmlPage::errorText() const
{
    return m_stack->currentWidget() == m_error ? m_error->text() : QString();
}

void LocalHtmlPage::showError(const QString &text)
{
    m_error->setText(text);
    m_stack->setCurrentWidget(m_error);
    m_isLoading = false;
    m_loading->hide();
}

void LocalHtmlPage::createView()
{
    // Checked again because this runs from a timer: a second view would replace the first, and
    // moduleUrl below needs the port.
    if (m_view || !m_environment.serverPort)
        return;
    QString error;
    WebToolViewFactory *factory =
            m_environment.loadModule ? m_environment.loadModule(error) : nullptr;
    if (!factory) {
        qDebug().noquote() << error;
        showError(error);
        return;
    }
    // The view's callbacks hold a guarded pointer and do nothing once the page is gone. The
    // exception is a script call, which still gets the failure value, so that the caller in the
    // page is not left waiting.
    const QPointer<LocalHtmlPage> self(this);
    WebToolView::Callbacks callbacks;
    callbacks.loadStarted = [self](const QUrl &url) {
        if (self)
            self->onLoadStarted(url);
    };
    callbacks.loadFinished = [self](const QUrl &url, bool ok) {
        if (self)
            self->onLoadFinished(url, ok);
    };
    callbacks.openExternally = m_environment.openExternally;
    callbacks.call = [self](const QString &name, const QVariantList &arguments, const QUrl &page,
                            std::function<void(const QVariant &)> reply) {
        if (self)
            self->onCall(name, arguments, page, std::move(reply));
        else
            reply(LocalHtmlHandlers::failureValue(name));
    };
    callbacks.dragState = [self](bool dragging) {
        if (self)
            self->runScript(local_html::dragStateScript(dragging));
    };
    callbacks.filesDropped = [self](const QStringList &paths) {
        if (self)
            self->handleNativeDrop(paths);
    };
    m_view = factory->createView(std::move(callbacks), m_viewHolder);
    m_viewHolder->layout()->addWidget(m_view->widget());
    // Read before the proxy is set, because hasFocus() follows the proxy and would then ask about
    // the web view instead of the holder. If the holder had the keyboard, the focus is passed on
    // explicitly.
    const bool hadKeyboard = m_viewHolder->hasFocus();
    m_viewHolder->setFocusProxy(m_view->widget());
    if (hadKeyboard)
        m_view->widget()->setFocus(Qt::OtherFocusReason);
    m_loading->raise();
    QTimer::singleShot(intervals::scaled(kDragDropDelay), this, [this] {
        if (m_view)
            m_view->runJavaScript(local_html::dragDropScript());
    });
    m_address = local_html::moduleUrl(*m_environment.serverPort, m_config.moduleName,
                                      m_config.pageQuery);
    // The allowed origin and the document scripts are set before load(), so that they already hold
    // for the first document.
    m_view->setAllowedOrigin(m_address);
    m_view->addDocumentScript(u"qwebchannel"_s, qtChannelScript());
    m_view->addDocumentScript(u"pieces"_s, local_html::piecesScript());
    m_view->addDocumentScript(u"bridge"_s, local_html::bridgeShimScript());
    // At every document's creation rather than once: a script run into the blank view before the
    // first load would be gone with it.
    m_view->addDocumentScript(u"receiver"_s, local_html::receiverScript());
    m_view->addDocumentScript(u"theme"_s, themeScript(themeStyleSheet()));
    // The modules speak the interface language.
    const std::optional<AppLocale> &locale = TranslationLookup::instance().currentLocale();
    const QString language = locale ? locale->languageCode : u"zh"_s;
    m_view->addDocumentScript(u"locale"_s,
                              u"window.tavoluneLocale = %1;"_s.arg(local_html::jsonText(language)));
    m_view->load(m_address);
}

void LocalHtmlPage::onLoadStarted(const QUrl &url)
{
    m_isLoading = true;
    m_loading->show();
    m_loading->raise();
    // The address alone: the compare page's query holds the user's text.
    qDebug().noquote() << u"Page started loading: "_s + url.toString(QUrl::RemoveQuery);
}

void LocalHtmlPage::onLoadFinished(const QUrl &url, bool ok)
{
    if (!ok) {
        qDebug().noquote() << u"onReceivedError: "_s + url.toString(QUrl::RemoveQuery)
                        + u" - load failed"_s;
    }
    m_isLoading = false;
    m_loading->hide();
    if (m_config.onPageLoaded)
        m_config.onPageLoaded(*this);
    // m_isLoading must be false by now, otherwise refreshContent would put the text straight back
    // into the pending slot. The slot is emptied before the call for the same reason of order:
    // whatever is stored during it is not wiped out. This also runs after a failed load.
    if (m_pendingContent) {
        const std::optional<QString> content = *m_pendingContent;
        m_pendingContent.reset();
        refreshContent(content);
    }
    if (m_pendingDroppedFiles && !m_pendingDroppedFiles->isEmpty())
        deliverDroppedFiles(*m_pendingDroppedFiles);
    m_pendingDroppedFiles.reset();
}

void LocalHtmlPage::onCall(const QString &name, const QVariantList &arguments, const QUrl &page,
                           std::function<void(const QVariant &)> reply)
{
    // The port is part of the check: a page from another server on the same machine is refused
    // like any foreign one. Refusal still replies, with the value the named handler gives on
    // failure.
    if (!m_handlers || !m_environment.serverPort
        || !local_html::isOwnOrigin(page, *m_environment.serverPort)) {
        qDebug().noquote() << u"拒绝来自其他来源的调用: "_s + name;
        reply(LocalHtmlHandlers::failureValue(name));
        return;
    }
    // The result is tied to this page: if the page is destroyed first, the handler runs to its end
    // on its own references and the lambda is not called.
    QCoro::connect(runHandler(m_handlers, m_environment.dialogs, name, arguments), this,
                   [this, reply = std::move(reply)](const QVariant &result) {
                       // The limit is 512 * 1024 = 524288 payload bytes. A result of exactly that
                       // size is returned directly; one byte more sends it in pieces, and the
                       // reply then carries only the token by which the page finds the value.
                       if (local_html::payloadBytes(result) <= local_html::kScriptPieceBytes) {
                           reply(result);
                           return;
                       }
                       handInPieces(result,
                                    [reply](int token) { reply(local_html::piecesReply(token)); });
                   });
}

void LocalHtmlPage::togglePin()
{
    m_isPinned = !m_isPinned;
    renderPin();
    // Kept above other windows while this tool is shown, never on the pages pushed over it.
    PageWindow &window = PageWindow::of(this);
    window.alwaysOnTop = m_isPinned;
    window.update();
    if (m_environment.setAlwaysOnTop)
        m_environment.setAlwaysOnTop(m_isPinned);
}

void LocalHtmlPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLoadingIndicator();
}

void LocalHtmlPage::placeLoadingIndicator()
{
    // Both rectangles are in the page's coordinates. With the stack at (0, 40) sized 800 x 600 and
    // a hint of 60 x 50, the size becomes 80 x 50 and the top left corner (360, 315).
    const QSize size = m_loading->sizeHint().expandedTo(QSize(80, 24));
    const QRect area = m_stack->geometry();
    m_loading->setGeometry(QRect(QPoint(area.x() + (area.width() - size.width()) / 2,
                                        area.y() + (area.height() - size.height()) / 2),
                                 size));
}

QString LocalHtmlPage::themeStyleSheet()
{
    const auto css = [](const theme::ColorToken &token) {
        return theme::cssColor(theme::color(token));
    };
    // QFontInfo gives the family really in use, which can differ from the one the font asks for.
    const QString family = QFontInfo(QApplication::font()).family();
    const QString mono = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    // Quotes and backslashes are dropped from the name, since either could break out of the quoted
    // CSS string: A"B becomes "AB".
    const auto quoted = [](QString name) -> QString {
        return u'"' + name.remove(u'"').remove(u'\\') + u'"';
    };
    // The first arg() call fills %1 to %8 together. Each later one takes the lowest marker left,
    // so the family goes to %9, the size to %10 and the fixed-width family to %11. Reordering
    // these calls would swap the values without any error.
    return u":root { color-scheme: light;"
           " --fg: %1; --muted: %2; --border: %3; --bg: %4; --soft: %5; --accent: %6;"
           " --error: %7; --accent-text: %8;"
           " --font: %9, \"WenQuanYi Micro Hei\", sans-serif; --font-size: %10px;"
           " --mono: %11, monospace; }"_s
                   .arg(css(theme::colors::textPrimary), css(theme::colors::textSecondary),
                        css(theme::colors::border), css(theme::colors::background),
                        css(theme::colors::surfaceMuted), css(theme::colors::primary),
                        css(theme::colors::error), css(theme::colors::primaryText))
                   .arg(quoted(family))
                   .arg(theme::fontSize::body)
                   .arg(quoted(mono));
}

void LocalHtmlPage::renderPin()
{
    const QColor color = m_isPinned ? theme::color(theme::colors::primary)
                                    : theme::color(theme::colors::textSecondary);
    m_pinButton->setIcon(MaterialIcon::icon(u"push_pin"_s, color));
    m_pinButton->setToolTip(m_isPinned ? u"取消固定"_s : u"固定窗口"_s);
}

void LocalHtmlPage::refreshContent(const std::optional<QString> &content)
{
    // An error shown before any view exists means no load will follow that could deliver the text,
    // so it is dropped rather than kept.
    if (!m_view && m_error == m_stack->currentWidget())
        return;
    if (m_isLoading || !m_view) {
        // Kept for the end of the load: text sent while the page opens is what it is opened for.
        m_pendingContent = content;
        return;
    }
    m_view->runJavaScript(local_html::contentScript(content));
}

void LocalHtmlPage::runScript(const QString &source)
{
    if (m_view)
        m_view->runJavaScript(source);
}

void LocalHtmlPage::pageUpdate(const QVariant &payload)
{
    // A payload that is not a string counts as a refresh without content, not as an error.
    refreshContent(payload.typeId() == QMetaType::QString
                           ? std::optional<QString>(payload.toString())
                           : std::nullopt);
}

void LocalHtmlPage::onFilesDropped(const QVariant &payload)
{
    if (payload.typeId() != QMetaType::QVariantList)
        return;
    // All or nothing: one element that is not a map discards the whole drop. During a load only
    // the latest list is kept, as a new one replaces the list already waiting.
    const QVariantList list = payload.toList();
    for (const QVariant &element : list) {
        if (element.typeId() != QMetaType::QVariantMap) {
            qDebug().noquote() << u"处理 filesDropped 事件失败: 元素不是文件记录"_s;
            return;
        }
    }
    if (m_isLoading)
        m_pendingDroppedFiles = list;
    else
        deliverDroppedFiles(list);
}

void LocalHtmlPage::deliverDroppedFiles(const QVariantList &records)
{
    if (local_html::payloadBytes(records) <= local_html::kScriptPieceBytes) {
        runScript(local_html::droppedFilesScript(records));
        return;
    }
    // The script that announces the files is queued only after their pieces, and the queue runs in
    // order, so it reaches the page behind the last piece.
    handInPieces(records,
                 [this](int token) { queueScript(local_html::droppedPiecesScript(token)); });
}

void LocalHtmlPage::handInPieces(QVariant value, std::function<void(int token)> then)
{
    struct Json
    {
        QByteArray text;
        QList<qsizetype> ends;
    };
    // Taken here on the interface's thread, so each value handed over by this page has its own
    // token. Conversions may finish in another order than they were started; the token keeps their
    // pieces apart.
    const int token = m_nextPiecesToken++;
    QFuture<Json> building = core::runOnWorkPool([value = std::move(value)] {
        Json json{local_html::jsonBytes(value), {}};
        json.ends = local_html::pieceEnds(json.text);
        return json;
    });
    // Dropped with the page: its view, which the pieces were for, goes with it.
    core::deliverOnObject(std::move(building), this,
                          [this, token, then = std::move(then)](Json json) {
                              // The pieces must be queued before then() runs, because then() may
                              // queue a script that relies on them. JSON of 1300000 bytes, for
                              // example, is cut at about 524288, 1048576 and 1300000, and so takes
                              // three timer turns.
                              m_queuedScripts.push_back(
                                      {{}, std::move(json.text), std::move(json.ends), token, 0});
                              m_scriptTimer->start();
                              then(token);
                          });
}

void LocalHtmlPage::queueScript(QString script)
{
    m_queuedScripts.push_back({std::move(script), {}, {}, 0, 0});
    m_scriptTimer->start();
}

void LocalHtmlPage::runQueuedScript()
{
    if (m_queuedScripts.empty()) {
        m_scriptTimer->stop();
        return;
    }
    QueuedScript &front = m_queuedScripts.front();
    // An entry without ends is a plain script; one with ends is JSON to be cut. The text is moved
    // out before the entry is removed, because `front` refers into the queue and is invalid after
    // the pop.
    if (front.ends.isEmpty()) {
        const QString script = std::move(front.script);
        m_queuedScripts.pop_front();
        runScript(script);
        return;
    }
    const QByteArray piece =
            local_html::pieceScript(front.json, front.ends, front.next, front.token);
    // The piece above is already a separate copy, so the entry can go as soon as its last piece is
    // taken. With three ends, next runs 1, 2, 3 and the third turn removes the entry, letting the
    // following one start.
    if (++front.next == front.ends.size())
        m_queuedScripts.pop_front();
    runScript(QString::fromUtf8(piece));
}

bool LocalHtmlPage::handleNativeDrop(const QStringList &paths)
{
    if (paths.isEmpty())
        return false;
    QStringList images;
    for (const QString &path : paths) {
        // Other files are left out silently as long as one image remains: a.png, b.txt and c.jpg
        // go on as a.png and c.jpg. The test looks at the name alone, not at the content.
        if (local_html::isImageFileName(path.section(u'/', -1)))
            images.append(path);
    }
    if (images.isEmpty()) {
        toast(u"只支持拖放图片文件"_s);
        return false;
    }
    // The limits the page states, as for picked pictures: known from the sizes, before a byte
    // is read.
    QStringList readable;
    QList<std::pair<QString, qint64>> sizes;
    for (const QString &path : std::as_const(images)) {
        const QFileInfo info(path);
        // A directory named like a picture is caught here. Skipped paths do not count towards the
        // size limits below.
        if (!info.isFile() || !info.isReadable()) {
            qDebug().noquote() << u"处理文件失败: "_s + path + u": cannot be read"_s;
            continue;
        }
        readable.append(path);
        sizes.append({info.fileName(), info.size()});
    }
    if (readable.isEmpty()) {
        toast(u"处理拖放文件失败"_s);
        return false;
    }
    // One refusal rejects the whole drop. Three pictures of 18 MiB each keep to the 20 MiB limit
    // for one picture, but together they make 54 MiB, over the 50 MiB allowed for one choice.
    if (const std::optional<QString> refusal = local_html::imageSizeRefusal(sizes)) {
        qDebug().noquote() << u"处理拖放文件失败: "_s + *refusal;
        toast(*refusal);
        return false;
    }
    // Files can vanish or grow between the check and the read, so those are skipped, and the
    // failure toast appears only when no record is left. The true returned below therefore means
    // that reading has started, not that the page has the files.
    QFuture<QVariantList> reading =
            core::runOnWorkPool([readable] { return local_html::readFileRecords(readable, true); });
    core::deliverOnObject(std::move(reading), this, [this](const QVariantList &records) {
        if (records.isEmpty())
            toast(u"处理拖放文件失败"_s);
        else
            deliverDroppedFiles(records);
    });
    return true;
}

void LocalHtmlPage::toast(const QString &text)
{
    if (m_environment.hooks.showToast)
        m_environment.hooks.showToast(text);
}
