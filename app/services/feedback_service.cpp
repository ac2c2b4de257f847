#include "services/feedback_service.h"

#include "services/api_client.h"

using namespace Qt::StringLiterals;

QCoro::Task<QList<Json>> FeedbackService::getMyFeedbacks(ApiClient &client)
{
    ApiClient::GetOptions options;
    options.showLoading = true;
    auto call = client.get(QString(kMyFeedbacksPath), options);
    const Json data = co_await std::move(call);
    QList<Json> feedbacks;
    if (data.is_array()) {
        for (const Json &entry : data) {
            if (entry.is_object())
                feedbacks.append(entry);
        }
    }
    co_return feedbacks;
}

Json FeedbackService::submitBody(const std::optional<QString> &contact, const QString &content)
{
    Json body{{"content", content.toStdString()}};
    if (contact)
        body["contact"] = contact->toStdString();
    return body;
}

QCoro::Task<Result<Json>>
FeedbackService::submitFeedback(ApiClient &client, std::optional<QString> contact, QString content)
{
    ApiClient::PostOptions options;
    options.showLoading = true;
    options.showToast = true;
    auto call = client.post(QString(kSubmitPath), submitBody(contact, content), options);
    const Result<Json> answer = co_await std::move(call);
    if (!answer) {
        Error error = answer.error();
        error.message = u"提交反馈失败: "_s + error.message;
        co_return error;
    }
    if (!answer->is_object())
        co_return Error{ErrorKind::Parse, u"提交反馈失败: 响应格式错误"_s};
    co_return *answer;
}
