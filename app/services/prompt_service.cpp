#include "services/prompt_service.h"

#include "services/api_client.h"
#include "services/service_endpoints.h"

#include <QDebug>

using namespace Qt::StringLiterals;

PromptService::PromptService()
{
    s_instance = this;
}

PromptService::~PromptService()
{
    if (s_instance == this)
        s_instance = nullptr;
}

PromptService &PromptService::instance()
{
    Q_ASSERT_X(s_instance, "PromptService", "created by start-up");
    return *s_instance;
}

PromptSet PromptService::promptSet() const
{
    return m_prompts ? PromptSet(*m_prompts) : PromptSet::builtIn();
}

Json PromptService::applyFetchedPrompts(const Result<Json> &answer)
{
    if (answer && answer->is_object()) {
        m_prompts = *answer;
        qDebug().noquote() << u"✅ 提示语获取成功，使用服务器提示语"_s;
        return *m_prompts;
    }
    if (!answer) {
        qDebug().noquote() << u"⚠️ 获取提示语失败，使用本地默认: "_s
                        + answer.error().message;
    } else if (!answer->is_null()) {
        qDebug().noquote() << u"⚠️ 获取提示语失败，使用本地默认: "_s
                        + u"the prompt set is not a JSON object"_s;
    }
    m_prompts = PromptSet::builtIn().json();
    qDebug().noquote() << u"📝 使用本地默认提示语"_s;
    return *m_prompts;
}

QCoro::Task<Json> PromptService::fetchPrompts(ApiClient &client)
{
    ApiClient::PostOptions options;
    options.goLogin = false;
    auto call = client.post(endpoints::kPrompts, nullptr, options);
    const Result<Json> answer = co_await std::move(call);
    co_return applyFetchedPrompts(answer);
}
