#pragma once

#include "pages/local_html_page/web_tool_view.h"

#include <QObject>
#include <QPointer>

class QWebChannel;
class QWebEngineProfile;
class ToolWebEnginePage;
class ToolWebEngineView;

// The channel object pages reach as "tavoluneBridge": one call per handler call, answered by
// `replied` with the same id and the result as JSON text.
class ToolBridge final : public QObject
{
    Q_OBJECT

public:
    using Call = std::function<void(int id, const QString &name, const QVariantList &arguments)>;
    explicit ToolBridge(Call call, QObject *parent = nullptr);

    Q_INVOKABLE void call(int id, const QString &name, const QString &argumentsJson);

Q_SIGNALS:
    void replied(int id, const QString &json);

private:
    Call m_call;
};

// A WebEngine view on an off-the-record profile that stays on one origin.
class WebEngineToolView final : public WebToolView
{
public:
    WebEngineToolView(Callbacks callbacks, QWidget *parent);
    ~WebEngineToolView() override;

    QWidget *widget() override;
    void setAllowedOrigin(const QUrl &origin) override;
    void addDocumentScript(const QString &name, const QString &source) override;
    void load(const QUrl &url) override;
    void runJavaScript(const QString &source) override;
    void evaluate(const QString &source, std::function<void(const QVariant &)> done) override;

private:
    Callbacks m_callbacks;
    QWebEngineProfile *m_profile = nullptr;
    ToolWebEnginePage *m_page = nullptr;
    QPointer<ToolWebEngineView> m_view;
    QWebChannel *m_channel = nullptr;
    ToolBridge *m_bridge = nullptr;
};
