#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>
#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class ServiceStream;

struct ApiPostOptions
{
    bool goLogin = true; // accepted for callers; HTTP 401 always signs out
    bool showLoading = false;
    bool showToast = true;
};

// A multipart form, sent as "multipart/form-data" with a boundary of the HTTP client's choosing.
struct MultipartForm
{
    struct Field
    {
        QByteArray name;
        QByteArray value;
        bool isFile = false; // a file part without a file name, typed application/octet-stream
    };

    MultipartForm &addText(const QByteArray &name, const QString &value)
    {
        fields.append(Field{name, value.toUtf8(), false});
        return *this;
    }
    MultipartForm &addFile(const QByteArray &name, const QByteArray &bytes)
    {
        fields.append(Field{name, bytes, true});
        return *this;
    }

    QList<Field> fields;
};

struct ApiGetOptions
{
    bool goLogin = true; // accepted for callers; HTTP 401 always signs out
    QVariantMap queryParameters;
    bool showLoading = false;
};

// The one client of the application's service. It adds the login token and the device header to
// every request, unwraps the answer envelope, takes over a refreshed token, maps failures to the
// fixed Chinese texts (toast and "API Error: " line) and signs the user out on HTTP 401 through
// `unauthorized`. One instance for the process, held by ServiceProvider and alive until exit;
// tests make their own. UI thread only. Tokens, request headers and the service address never reach a log line.
class ApiClient final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kConnectTimeout = std::chrono::seconds(30);
    static constexpr std::chrono::milliseconds kSendTimeout = std::chrono::seconds(30);
    static constexpr std::chrono::milliseconds kReceiveTimeout = std::chrono::seconds(120);
    static constexpr std::chrono::milliseconds kStreamReceiveTimeout = std::chrono::seconds(300);

    using PostOptions = ApiPostOptions;
    using GetOptions = ApiGetOptions;

    explicit ApiClient(QObject *parent = nullptr);
    ~ApiClient() override;

    // Reads the service settings, builds the HTTP client and computes the device header.
    QCoro::Task<Result<void>> init();
    // Computes the device header value from the device identity; kept once present.
    QCoro::Task<Result<void>> setDeviceId();
    void setToken(std::optional<QString> token);
    bool hasToken() const { return m_token.has_value(); }

    // The envelope's "data"; a failure has been reported (line, toast) before it is returned.
    QCoro::Task<Result<Json>> post(QString path, Json data = nullptr, PostOptions options = {});
    QCoro::Task<Result<Json>> post(QString path, MultipartForm form, PostOptions options = {});
    // The envelope's "data", or null after any failure (reported with a toast).
    QCoro::Task<Json> get(QString path, GetOptions options = {});
    // Starts a streamed POST; nothing is emitted before control returns to the event loop.
    std::unique_ptr<ServiceStream> postStream(QString path, Json data, bool showToast);

    // The service address of a path ("/translate" → ".../api/translate").
    QUrl resolve(const QString &path, const QUrlQuery &query = QUrlQuery()) const;

Q_SIGNALS:
    // A call was answered with HTTP 401: the user must be signed out.
    void unauthorized();
    // The service handed out a new login token, now held; it is to be stored.
    void tokenRefreshed(const QString &token);

private:
    struct Failure
    {
        Error error; // message: the cause
        QByteArray body;
    };

    QCoro::Task<Result<QNetworkRequest>> makeRequest(QString path, QUrlQuery query,
                                                     std::chrono::milliseconds receiveLimit);
    // One request body: bytes (JSON) or a multipart form.
    struct Body
    {
        QByteArray bytes;
        std::optional<MultipartForm> form;
    };

    QCoro::Task<Result<Json>> send(QByteArray verb, QString path, QUrlQuery query, Body body,
                                   bool showToast);
    QCoro::Task<> startStream(QPointer<ServiceStream> stream, QString path, Json data,
                              bool showToast);
    void watchStreamAnswer(ServiceStream *stream, QNetworkReply *reply, QString path,
                           bool showToast);
    Result<Json> readAnswer(QNetworkReply &reply, const QString &method, const QString &path,
                            Failure &failure);
    Result<Json> unwrapEnvelope(const QByteArray &body, Failure &failure);
    Error transportError(const QNetworkReply &reply) const;
    // Reports a failure: sign-out on 401, otherwise the "API Error: " line and the toast.
    // Gives the failure as callers receive it.
    Error handleError(const Failure &failure, bool showToast);
    void logAnswer(const QNetworkReply &reply, const QString &verb, const QString &path) const;
    QString redact(QString text) const;

    std::unique_ptr<QNetworkAccessManager> m_network;
    QUrl m_baseUrl;
    std::optional<QString> m_token;
    std::optional<QString> m_deviceHeader;
};

// The text a failure is shown and printed with, by its kind.
QString apiErrorMessage(const Error &error);
