#pragma once

#include "pages/local_html_page/local_html_handlers.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class LocalHtmlJabridge;
class LocalHtmlPage;
class QLabel;
class QStackedWidget;
class QTimer;
class QToolButton;
class WebToolView;
class WebToolViewFactory;

// What a tool page shows: a module folder under the local server's root.
struct LocalHtmlPageConfig
{
    QString moduleName;
    QString pageTitle;
    QString pageQuery; // after "/index.html"
    std::function<void(LocalHtmlPage &)> onPageLoaded; // after every finished load
};

// Where the page finds the desktop; the route table wires the real ones, tests fakes.
struct LocalHtmlEnvironment
{
    std::optional<quint16> serverPort; // none when our own server did not start
    QString serverError; // then why, in the interface language; empty when unknown
    std::shared_ptr<LocalHtmlDialogs> dialogs;
    LocalHtmlHandlerHooks hooks; // refreshContent is the page's own
    std::function<WebToolViewFactory *(QString &error)> loadModule;
    std::function<void(const QUrl &)> openExternally;
    // Told of the pin; the page declares its window itself.
    std::function<void(bool)> setAlwaysOnTop;
    std::function<void()> close; // after the page hid the window: "/home"
    LocalHtmlJabridge *bus = nullptr;
};

// Hosts one local web tool module: a title bar with pin and close, the web view with the script
// bridge, native drops, and content pushed through the bus. Only pages of our own server's origin
// are shown and answered. The web view is made once the page has been drawn, so that the page's
// loading state shows while the web engine starts; the modules get the theme's font and colours.
// UI thread only.
class LocalHtmlPage final : public QWidget
{
    Q_OBJECT

public:
    LocalHtmlPage(LocalHtmlPageConfig config, LocalHtmlEnvironment environment,
                  QWidget *parent = nullptr);
    ~LocalHtmlPage() override;

    bool isLoading() const { return m_isLoading; }
    bool isPinned() const { return m_isPinned; }
    WebToolView *view() const { return m_view.get(); }
    // The error shown instead of the module; empty while none.
    QString errorText() const;
    QUrl address() const { return m_address; }

    void togglePin();
    // Hands `content` to the page's window.refreshContent; kept until a running load finishes.
    void refreshContent(const std::optional<QString> &content);
    // Files dropped on the view: images only, within the pictures' limits (said when passed),
    // read off the interface's thread and handed over when read; false when nothing will be.
    bool handleNativeDrop(const QStringList &paths);
    void runScript(const QString &source);
    // Hands file records to the page's drop receivers; large ones in pieces.
    void deliverDroppedFiles(const QVariantList &records);

    // Bus subscribers.
    void pageUpdate(const QVariant &payload);
    void onFilesDropped(const QVariant &payload);

    // The style the modules see: the theme's font, sizes and colours as CSS variables.
    static QString themeStyleSheet();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void renderPin();
    void createView();
    void placeLoadingIndicator();
    void showError(const QString &text);
    void onLoadStarted(const QUrl &url);
    void onLoadFinished(const QUrl &url, bool ok);
    void onCall(const QString &name, const QVariantList &arguments, const QUrl &page,
                std::function<void(const QVariant &)> reply);
    void toast(const QString &text);
    // The JSON of `value`, made on a worker, queued as pieces, then `then(token)`.
    void handInPieces(QVariant value, std::function<void(int token)> then);
    void queueScript(QString script);
    void runQueuedScript();

    LocalHtmlPageConfig m_config;
    LocalHtmlEnvironment m_environment;
    std::shared_ptr<LocalHtmlHandlers> m_handlers;
    std::unique_ptr<WebToolView> m_view;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_viewHolder = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_loading = nullptr;
    bool m_viewRequested = false;
    QToolButton *m_pinButton = nullptr;
    QUrl m_address;
    bool m_isLoading = true;
    bool m_isPinned = false;
    std::optional<QVariantList> m_pendingDroppedFiles;
    std::optional<std::optional<QString>> m_pendingContent;
    // Scripts run one per turn of the event loop, so that input is handled between them: plain
    // ones, and JSON texts whose piece scripts are made as their turns come, so that no more
    // than the text itself is held.
    struct QueuedScript
    {
        QString script; // when no JSON text
        QByteArray json;
        QList<qsizetype> ends;
        int token = 0;
        qsizetype next = 0;
    };
    std::deque<QueuedScript> m_queuedScripts;
    QTimer *m_scriptTimer = nullptr;
    int m_nextPiecesToken = 1;
};
