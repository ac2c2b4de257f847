#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QList>
#include <QString>
#include <qcorotask.h>

#include <optional>

class ApiClient;

// The two feedback calls of the service: the user's own feedback list and a new submission.
// Stateless; every call goes through the client it is given, which lives until exit, so a call
// may outlive whoever started it. UI thread only.
class FeedbackService
{
public:
    static constexpr QLatin1StringView kMyFeedbacksPath{"/feedback/my"};
    static constexpr QLatin1StringView kSubmitPath{"/feedback/submit"};

    FeedbackService() = delete;

    // The feedback records as sent (objects only), with the client's loading indicator. A failed
    // request (reported by the client with its toast) or an answer that is not a list gives an
    // empty list.
    static QCoro::Task<QList<Json>> getMyFeedbacks(ApiClient &client);
    // The request body: "content", and "contact" only when one is given.
    static Json submitBody(const std::optional<QString> &contact, const QString &content);
    // Sends a feedback with the loading indicator and the error toast; the service's answer
    // must be an object. Failures read "提交反馈失败: " and the cause.
    static QCoro::Task<Result<Json>>
    submitFeedback(ApiClient &client, std::optional<QString> contact, QString content);
};
