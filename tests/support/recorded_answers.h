#pragma once

#include <QByteArray>

// Answers of chat-completion endpoints as real servers send them with HTTP status 200, taken from
// recordings and the servers' own documentation, shortened to what tells them apart.
namespace recorded {

// vLLM and SGLang: a request that fails once the stream has begun gets an error frame, then the
// end of the stream.
inline constexpr char kVllmMessage[] =
        "This model's maximum context length is 4096 tokens. However, you requested 5000 tokens.";
inline QByteArray vllmErrorThenDone()
{
    return "data: {\"id\":\"chatcmpl-8c1f\",\"object\":\"chat.completion.chunk\",\"created\":"
           "1718000000,\"model\":\"Qwen2.5-7B-Instruct\",\"choices\":[{\"index\":0,\"delta\":"
           "{\"role\":\"assistant\",\"content\":\"\"},\"logprobs\":null,\"finish_reason\":null}]}"
           "\n\n"
           "data: {\"error\": {\"object\": \"error\", \"message\": \"This model's maximum context "
           "length is 4096 tokens. However, you requested 5000 tokens.\", \"type\": "
           "\"BadRequestError\", \"param\": null, \"code\": 400}}\n\n"
           "data: [DONE]\n\n";
}

// OpenAI: part of the text, then an error object instead of the next chunk.
inline constexpr char kOpenAiMessage[] =
        "The server had an error while processing your request. Sorry about that!";
inline QByteArray openAiErrorAfterText()
{
    return "data: {\"id\":\"chatcmpl-Bwo\",\"object\":\"chat.completion.chunk\",\"created\":"
           "1753357673,\"model\":\"gpt-4.1-2025-04-14\",\"choices\":[{\"index\":0,\"delta\":"
           "{\"role\":\"assistant\",\"content\":\"\",\"refusal\":null},\"logprobs\":null,"
           "\"finish_reason\":null}],\"usage\":null}\n\n"
           "data: {\"id\":\"chatcmpl-Bwo\",\"object\":\"chat.completion.chunk\",\"created\":"
           "1753357673,\"model\":\"gpt-4.1-2025-04-14\",\"choices\":[{\"index\":0,\"delta\":"
           "{\"content\":\"The\"},\"logprobs\":null,\"finish_reason\":null}],\"usage\":null}\n\n"
           "data: {\"error\": {\"message\": \"The server had an error while processing your "
           "request. Sorry about that!\", \"type\": \"server_error\"}}\n\n";
}

// OpenRouter: a keep-alive comment, part of the text, then a chunk that carries the provider's
// error beside an empty delta, and the end of the stream.
inline constexpr char kOpenRouterMessage[] = "Provider disconnected unexpectedly";
inline QByteArray openRouterErrorAfterText()
{
    return ": OPENROUTER PROCESSING\n\n"
           "data: {\"id\":\"gen-1745\",\"provider\":\"OpenAI\",\"model\":\"openai/gpt-4o\","
           "\"object\":\"chat.completion.chunk\",\"created\":1745000000,\"choices\":[{\"index\":0,"
           "\"delta\":{\"role\":\"assistant\",\"content\":\"\xe4\xbd\xa0\xe5\xa5\xbd\"},"
           "\"finish_reason\":null,\"native_finish_reason\":null,\"logprobs\":null}]}\n\n"
           "data: {\"id\":\"cmpl-abc123\",\"object\":\"chat.completion.chunk\",\"created\":"
           "1234567890,\"model\":\"gpt-3.5-turbo\",\"provider\":\"openai\",\"error\":{\"code\":"
           "\"server_error\",\"message\":\"Provider disconnected unexpectedly\"},\"choices\":"
           "[{\"index\":0,\"delta\":{\"content\":\"\"},\"finish_reason\":\"error\"}]}\n\n"
           "data: [DONE]\n\n";
}

// The Responses API: typed events, the failure as "response.failed" with the response's error.
inline constexpr char kResponsesMessage[] = "The model failed to generate a response.";
inline QByteArray responsesFailed()
{
    return "event: response.created\n"
           "data: {\"type\":\"response.created\",\"sequence_number\":0,\"response\":{\"id\":"
           "\"resp_67c9\",\"object\":\"response\",\"created_at\":1741290958,\"status\":"
           "\"in_progress\",\"error\":null,\"incomplete_details\":null,\"output\":[]}}\n\n"
           "event: response.output_text.delta\n"
           "data: {\"type\":\"response.output_text.delta\",\"sequence_number\":4,\"item_id\":"
           "\"msg_67c9\",\"output_index\":0,\"content_index\":0,\"delta\":\"Hi\"}\n\n"
           "event: response.failed\n"
           "data: {\"type\":\"response.failed\",\"sequence_number\":5,\"response\":{\"id\":"
           "\"resp_67c9\",\"object\":\"response\",\"created_at\":1741290958,\"status\":\"failed\","
           "\"error\":{\"code\":\"server_error\",\"message\":\"The model failed to generate a "
           "response.\"},\"incomplete_details\":null,\"output\":[]}}\n\n";
}

// The Responses API's own error event.
inline QByteArray responsesErrorEvent()
{
    return "event: error\n"
           "data: {\"type\":\"error\",\"code\":\"ERR_SOMETHING\",\"message\":\"Something went "
           "wrong\",\"param\":null,\"sequence_number\":1}\n\n";
}

// Servers and gateways whose writer puts no blank after "data:" (Spring's SseEmitter among
// them), with CRLF line ends. The text is "你好，世界".
inline QByteArray dataWithoutBlank()
{
    return "data:{\"id\":\"as-1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,"
           "\"delta\":{\"content\":\"\xe4\xbd\xa0\xe5\xa5\xbd\"}}]}\r\n\r\n"
           "data:{\"id\":\"as-1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,"
           "\"delta\":{\"content\":\"\xef\xbc\x8c\xe4\xb8\x96\xe7\x95\x8c\"}}]}\r\n\r\n"
           "data:[DONE]\r\n\r\n";
}

// A server that ignores "stream": true and answers one complete chat completion (the text is
// "你好，世界").
inline QByteArray notStreamed()
{
    return "{\"id\":\"chatcmpl-9a\",\"object\":\"chat.completion\",\"created\":1718000000,"
           "\"model\":\"gpt-4o-mini\",\"choices\":[{\"index\":0,\"message\":{\"role\":"
           "\"assistant\",\"content\":\"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96\xe7\x95"
           "\x8c\",\"refusal\":null},\"logprobs\":null,\"finish_reason\":\"stop\"}],\"usage\":"
           "{\"prompt_tokens\":12,\"completion_tokens\":5,\"total_tokens\":17}}";
}

} // namespace recorded
