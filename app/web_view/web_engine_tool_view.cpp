/*
 * Hosts a tool's web page in a Qt WebEngine view and connects it to the callbacks its owner
 * supplies. A page's call travels through the web channel to ToolBridge, on to the call callback,
 * and back as a replied signal carrying the same id. The page class filters navigation by origin,
 * while the view class turns file drops into lists of local paths. Both refer to the callbacks
 * stored in WebEngineToolView, which therefore has to outlive them. The allowed origin and the
 * document scripts belong before load().
 */
#include "web_view/web_engine_tool_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMimeData>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// QJsonDocument takes only an array or object at its top level, so the value is wrapped in an
// array and the brackets are cut off again: the text hi becomes ["hi"] and then "hi". An invalid
// QVariant gives null.
QString toJson(const QVariant &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)})
                                    .toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// Ports are compared as written: a URL that names none gives -1, which differs from one spelling
// out its scheme's default port.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// Keeps local files only; a null `data`, or one with web links alone, gives an empty list, which
// the drag handlers take as a sign to leave the event to WebEngine.
QStringList localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

// Refuses every navigation away from the tool's origin; web links go to the system browser.
class ToolWebEnginePage final : public QWebEnginePage
{
public:
    ToolWebEnginePage(QWebEngineProfile *profile, const WebToolView::Callbacks &callbacks)
        : QWebEnginePage(profile, nullptr)
        , m_callbacks(callbacks)
    {}
    // While this is invalid it matches nothing and every navigation request is refused, so
    // setAllowedOrigin() comes before the first load().
    QUrl origin;

protected:
    // The frame flag is ignored, so sub-frames are held to the same origin as the main frame.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (origin.isValid() && sameOrigin(url, origin))
            return true;
        if ((url.scheme() == u"http" || url.scheme() == u"https") && m_callbacks.openExternally)
            m_callbacks.openExternally(url);
        return false;
    }

private:
    const WebToolView::Callbacks &m_callbacks;
};

// Takes file drops natively, so that the page gets the files' bytes through the host.
class ToolWebEngineView final : public QWebEngineView
{
public:
    ToolWebEngineView(const WebToolView::Callbacks &callbacks, QWidget *parent)
        : QWebEngineView(parent)
        , m_callbacks(callbacks)
    {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (localFiles(event->mimeData()).isEmpty())
            return QWebEngineView::dragEnterEvent(event);
        // Without acceptance here Qt would send neither the moves nor the drop that follow.
        event->acceptProposedAction();
        if (m_callbacks.dragState)
            m_callbacks.dragState(true);
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (localFiles(event->mimeData()).isEmpty())
            return QWebEngineView::dragMoveEvent(event);
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        if (m_callbacks.dragState)
            m_callbacks.dragState(false);
        QWebEngineView::dragLeaveEvent(event);
    }
    void dropEvent(QDropEvent *event) override
    {
        const QStringList paths = localFiles(event->mimeData());
        if (paths.isEmpty())
            return QWebEngineView::dropEvent(event);
        // Qt sends no leave event after a drop, so the drag state is ended here as well.
        if (m_callbacks.dragState)
            m_callbacks.dragState(false);
        event->acceptProposedAction();
        if (m_callbacks.filesDropped)
            m_callbacks.filesDropped(paths);
    }

private:
    const WebToolView::Callbacks &m_callbacks;
};

ToolBridge::ToolBridge(Call call, QObject *parent)
    : QObject(parent)
    , m_call(std::move(call))
{}

// Arguments that are malformed or not a JSON array become an empty list; the call still goes
// through with its id, so it can be answered.
void ToolBridge::call(int id, const QString &name, const QString &argumentsJson)
{
    const QJsonDocument document = QJsonDocument::fromJson(argumentsJson.toUtf8());
    m_call(id, name, document.isArray() ? document.array().toVariantList() : QVariantList());
}

WebEngineToolView::WebEngineToolView(Callbacks callbacks, QWidget *parent)
    : m_callbacks(std::move(callbacks))
{
    // The view comes first because it owns the profile and the page; deleting it takes along
    // whatever is still parented to it.
    m_view = new ToolWebEngineView(m_callbacks, parent);
    // No storage name: off the record, nothing of the pages stays on disk.
    m_profile = new QWebEngineProfile(m_view);
    m_page = new ToolWebEnginePage(m_profile, m_callbacks);
    m_page->setParent(m_view);
    m_view->setPage(m_page);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    m_channel = new QWebChannel(m_page);
    m_bridge = new ToolBridge(
            [this](int id, const QString &name, const QVariantList &arguments) {
                if (!m_callbacks.call)
                    return;
                // The answer may arrive after the view is gone. The guarded pointer then reads
                // null and the reply is dropped, where a captured `this` would dangle.
                QPointer<ToolBridge> bridge(m_bridge);
                m_callbacks.call(name, arguments, m_page->url(),
                                 [bridge, id](const QVariant &value) {
                                     if (bridge)
                                         Q_EMIT bridge->replied(id, toJson(value));
                                 });
            },
            m_channel);
    m_channel->registerObject(u"tavoluneBridge"_s, m_bridge);
    m_page->setWebChannel(m_channel);

    QObject::connect(m_page, &QWebEnginePage::loadStarted, m_view, [this] {
        if (m_callbacks.loadStarted)
            m_callbacks.loadStarted(m_page->requestedUrl());
    });
    QObject::connect(m_page, &QWebEnginePage::loadFinished, m_view, [this](bool ok) {
        if (m_callbacks.loadFinished)
            m_callbacks.loadFinished(m_page->url(), ok);
    });
}

WebEngineToolView::~WebEngineToolView()
{
    // Null when the parent widget has already deleted the view; the page went with it as its
    // child, so m_page must not be touched then.
    if (m_view) {
        // The page goes before its profile.
        m_view->setPage(nullptr);
        delete m_page;
        // Deletes the profile too, as the view's child, now that the page is gone.
        delete m_view.data();
    }
}

QWidget *WebEngineToolView::widget()
{
    return m_view;
}

void WebEngineToolView::setAllowedOrigin(const QUrl &origin)
{
    m_page->origin = origin;
}

// Runs as each later main-frame document is created, before the page's own scripts, and in their
// world, so that they see the globals it defines. A document already loaded is not affected.
void WebEngineToolView::addDocumentScript(const QString &name, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);
}

void WebEngineToolView::load(const QUrl &url)
{
    m_view->load(url);
}

void WebEngineToolView::runJavaScript(const QString &source)
{
    m_page->runJavaScript(source);
}

// The result arrives asynchronously through `done`, which may be empty when the caller only wants
// the script to run.
void WebEngineToolView::evaluate(const QString &source, std::function<void(const QVariant &)> done)
{
    m_page->runJavaScript(source, [done = std::move(done)](const QVariant &value) {
        if (done)
            done(value);
    });
}
