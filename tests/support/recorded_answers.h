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

// Groq serving Qwen3 (reasoning format "raw", its default for the model): the thinking between
// <think> tags inside the content, the tags whole, then the answer. The answer is "Bonjour le
// monde", the thinking "The user wants French.".
inline QByteArray qwen3ThinkInContent()
{
    const auto chunk = [](const char *delta, const char *finish = "null") -> QByteArray {
        return QByteArray("data: {\"id\":\"chatcmpl-5f1e\",\"object\":\"chat.completion.chunk\","
                          "\"created\":1746000000,\"model\":\"qwen/qwen3-32b\","
                          "\"system_fingerprint\":\"fp_0f8b\",\"choices\":[{\"index\":0,"
                          "\"delta\":")
                + delta + ",\"logprobs\":null,\"finish_reason\":" + finish + "}]}\n\n";
    };
    return chunk("{\"role\":\"assistant\",\"content\":\"\"}") + chunk("{\"content\":\"<think>\"}")
            + chunk("{\"content\":\"\\nThe user\"}") + chunk("{\"content\":\" wants French.\"}")
            + chunk("{\"content\":\"\\n\"}") + chunk("{\"content\":\"</think>\"}")
            + chunk("{\"content\":\"\\n\\n\"}") + chunk("{\"content\":\"Bonjour\"}")
            + chunk("{\"content\":\" le monde\"}") + chunk("{}", "\"stop\"")
            + "data: {\"id\":\"chatcmpl-5f1e\",\"object\":\"chat.completion.chunk\",\"created\":"
              "1746000000,\"model\":\"qwen/qwen3-32b\",\"choices\":[],\"x_groq\":{\"id\":"
              "\"req_01j\",\"usage\":{\"prompt_tokens\":24,\"completion_tokens\":18}}}\n\n"
              "data: [DONE]\n\n";
}

// A relay that cuts the content into pieces of its own: the tags are split between chunks. The
// same answer and thinking as above.
inline QByteArray thinkTagsSplitByRelay()
{
    const auto chunk = [](const char *content) -> QByteArray {
        return QByteArray("data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"") + content
                + "\"}}]}\n\n";
    };
    return chunk("\\n<th") + chunk("ink>\\nThe user wants") + chunk(" French.\\n</th")
            + chunk("ink>\\n\\nBon") + chunk("jour le monde") + "data: [DONE]\n\n";
}

// llama.cpp's server (builds before September 2025): a failure once the stream has begun is an
// "error:" field instead of "data:", then the end of the stream; here after part of the text.
inline constexpr char kLlamaCppMessage[] =
        "the request exceeds the available context size, try increasing it";
inline QByteArray llamaCppErrorField()
{
    return "data: {\"choices\":[{\"finish_reason\":null,\"index\":0,\"delta\":{\"content\":"
           "\"Bon\"}}],\"created\":1745000000,\"id\":\"chatcmpl-lc1\",\"model\":\"qwen3\","
           "\"system_fingerprint\":\"b5000\",\"object\":\"chat.completion.chunk\"}\n\n"
           "error: {\"code\":400,\"message\":\"the request exceeds the available context size, "
           "try increasing it\",\"type\":\"exceed_context_size_error\",\"n_prompt_tokens\":4200,"
           "\"n_ctx\":4096}\n\n"
           "data: [DONE]\n\n";
}

// Gateways: an "error" event whose data names the failure in "details", then the end.
inline constexpr char kGatewayMessage[] = "Input validation error: `inputs` tokens + "
                                          "`max_new_tokens` must be <= 4096";
inline QByteArray gatewayErrorEvent()
{
    return "event: error\n"
           "data: {\"code\":400,\"details\":\"Input validation error: `inputs` tokens + "
           "`max_new_tokens` must be <= 4096\"}\n\n"
           "data: [DONE]\n\n";
}

// OpenAI: the answer reached "max_tokens"; the last chunk names "length", a usage chunk follows.
// The text is "Bonjour le".
inline QByteArray finishReasonLength()
{
    const auto chunk = [](const char *delta, const char *finish) -> QByteArray {
        return QByteArray("data: {\"id\":\"chatcmpl-C1\",\"object\":\"chat.completion.chunk\","
                          "\"created\":1753000000,\"model\":\"gpt-4o-mini\",\"choices\":[{"
                          "\"index\":0,\"delta\":")
                + delta + ",\"logprobs\":null,\"finish_reason\":" + finish
                + "}],\"usage\":null}\n\n";
    };
    return chunk("{\"role\":\"assistant\",\"content\":\"\"}", "null")
            + chunk("{\"content\":\"Bonjour\"}", "null") + chunk("{\"content\":\" le\"}", "null")
            + chunk("{}", "\"length\"")
            + "data: {\"id\":\"chatcmpl-C1\",\"object\":\"chat.completion.chunk\",\"created\":"
              "1753000000,\"model\":\"gpt-4o-mini\",\"choices\":[],\"usage\":{\"prompt_tokens\":"
              "20,\"completion_tokens\":2,\"total_tokens\":22}}\n\n"
              "data: [DONE]\n\n";
}

// Azure OpenAI: the prompt's filter results first, then part of the text, then the filter cuts
// the answer. The text is "Bonjour".
inline QByteArray azureContentFilter()
{
    return "data: {\"choices\":[],\"created\":0,\"id\":\"\",\"model\":\"\",\"object\":\"\","
           "\"prompt_filter_results\":[{\"prompt_index\":0,\"content_filter_results\":{\"hate\":{"
           "\"filtered\":false,\"severity\":\"safe\"}}}]}\n\n"
           "data: {\"choices\":[{\"content_filter_results\":{},\"delta\":{\"content\":\"Bonjour\","
           "\"role\":\"assistant\"},\"finish_reason\":null,\"index\":0,\"logprobs\":null}],"
           "\"created\":1747000000,\"id\":\"chatcmpl-Az\",\"model\":\"gpt-4o-2024-11-20\","
           "\"object\":\"chat.completion.chunk\"}\n\n"
           "data: {\"choices\":[{\"content_filter_results\":{\"violence\":{\"filtered\":true,"
           "\"severity\":\"high\"}},\"delta\":{},\"finish_reason\":\"content_filter\",\"index\":0,"
           "\"logprobs\":null}],\"created\":1747000000,\"id\":\"chatcmpl-Az\",\"model\":"
           "\"gpt-4o-2024-11-20\",\"object\":\"chat.completion.chunk\"}\n\n"
           "data: [DONE]\n\n";
}

// The Responses API: the answer reached "max_output_tokens". The text is "Hi".
inline QByteArray responsesIncomplete()
{
    return "event: response.created\n"
           "data: {\"type\":\"response.created\",\"sequence_number\":0,\"response\":{\"id\":"
           "\"resp_68a\",\"object\":\"response\",\"status\":\"in_progress\",\"error\":null,"
           "\"incomplete_details\":null,\"output\":[]}}\n\n"
           "event: response.output_text.delta\n"
           "data: {\"type\":\"response.output_text.delta\",\"sequence_number\":4,\"item_id\":"
           "\"msg_68a\",\"output_index\":0,\"content_index\":0,\"delta\":\"Hi\"}\n\n"
           "event: response.incomplete\n"
           "data: {\"type\":\"response.incomplete\",\"sequence_number\":6,\"response\":{\"id\":"
           "\"resp_68a\",\"object\":\"response\",\"status\":\"incomplete\",\"error\":null,"
           "\"incomplete_details\":{\"reason\":\"max_output_tokens\"},\"output\":[]}}\n\n";
}

// A Messages-style stream (an address of the wrong protocol) at status 200: no event the chat
// reader knows.
inline QByteArray messagesStream()
{
    return "event: message_start\n"
           "data: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_01\",\"type\":"
           "\"message\",\"role\":\"assistant\",\"content\":[],\"model\":\"claude-sonnet-4\","
           "\"stop_reason\":null,\"usage\":{\"input_tokens\":25,\"output_tokens\":1}}}\n\n"
           "event: content_block_start\n"
           "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":"
           "\"text\",\"text\":\"\"}}\n\n"
           "event: ping\n"
           "data: {\"type\": \"ping\"}\n\n"
           "event: content_block_delta\n"
           "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":"
           "\"text_delta\",\"text\":\"Bonjour\"}}\n\n"
           "event: content_block_stop\n"
           "data: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
           "event: message_delta\n"
           "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},"
           "\"usage\":{\"output_tokens\":15}}\n\n"
           "event: message_stop\n"
           "data: {\"type\":\"message_stop\"}\n\n";
}

// A byte-order mark before the first event. The text is "Bonjour".
inline QByteArray byteOrderMarkFirst()
{
    return "\xef\xbb\xbf"
           "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Bon\"}}]}\n\n"
           "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"jour\"}}]}\n\n"
           "data: [DONE]\n\n";
}

// Lines that end in a bare CR, as the SSE standard allows. The text is "你好，世界".
inline QByteArray bareCarriageReturns()
{
    return ": keep-alive\r\r"
           "data: "
           "{\"choices\":[{\"index\":0,\"delta\":{\"content\":\"\xe4\xbd\xa0\xe5\xa5\xbd\"}}]}"
           "\r\r"
           "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"\xef\xbc\x8c\xe4\xb8\x96"
           "\xe7\x95\x8c\"}}]}\r\r"
           "data: [DONE]\r\r";
}

// A writer that puts each line of its pretty-printed JSON in a "data:" line of its own, as the
// SSE standard lets a field span lines. The text is "Bonjour".
inline QByteArray dataOverSeveralLines()
{
    return "data: {\n"
           "data:   \"choices\": [\n"
           "data:     {\"index\": 0, \"delta\": {\"content\": \"Bon\"}}\n"
           "data:   ]\n"
           "data: }\n\n"
           "data: {\"choices\": [{\"index\": 0,\n"
           "data: \"delta\": {\"content\": \"jour\"}}]}\n\n"
           "data: [DONE]\n\n";
}

// vLLM 0.19 and later (and LM Studio, OpenRouter): the reasoning as "reasoning"; OpenRouter adds
// its details beside it. The reasoning is "Think.", the text "Bonjour".
inline QByteArray reasoningMember()
{
    return "data: {\"id\":\"chatcmpl-v\",\"object\":\"chat.completion.chunk\",\"model\":"
           "\"Qwen/Qwen3-8B\",\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\","
           "\"content\":\"\",\"reasoning\":null},\"finish_reason\":null}]}\n\n"
           "data: {\"id\":\"chatcmpl-v\",\"object\":\"chat.completion.chunk\",\"model\":"
           "\"Qwen/Qwen3-8B\",\"choices\":[{\"index\":0,\"delta\":{\"reasoning\":\"Think.\","
           "\"reasoning_details\":[{\"type\":\"reasoning.text\",\"text\":\"Think.\"}]},"
           "\"finish_reason\":null}]}\n\n"
           "data: {\"id\":\"chatcmpl-v\",\"object\":\"chat.completion.chunk\",\"model\":"
           "\"Qwen/Qwen3-8B\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Bonjour\","
           "\"reasoning\":null},\"finish_reason\":\"stop\"}]}\n\n"
           "data: [DONE]\n\n";
}

// Mistral's reasoning models: the content is a list of parts, "thinking" parts holding text
// parts. The reasoning is "Think.", the text "Bonjour".
inline QByteArray mistralThinkingParts()
{
    return "data: {\"id\":\"b7e3\",\"object\":\"chat.completion.chunk\",\"created\":1750000000,"
           "\"model\":\"magistral-medium-2509\",\"choices\":[{\"index\":0,\"delta\":{\"role\":"
           "\"assistant\",\"content\":\"\"},\"finish_reason\":null}]}\n\n"
           "data: {\"id\":\"b7e3\",\"object\":\"chat.completion.chunk\",\"created\":1750000000,"
           "\"model\":\"magistral-medium-2509\",\"choices\":[{\"index\":0,\"delta\":{\"content\":"
           "[{\"type\":\"thinking\",\"thinking\":[{\"type\":\"text\",\"text\":\"Think.\"}]}]},"
           "\"finish_reason\":null}]}\n\n"
           "data: {\"id\":\"b7e3\",\"object\":\"chat.completion.chunk\",\"created\":1750000000,"
           "\"model\":\"magistral-medium-2509\",\"choices\":[{\"index\":0,\"delta\":{\"content\":"
           "\"Bonjour\"},\"finish_reason\":\"stop\"}]}\n\n"
           "data: [DONE]\n\n";
}

// One chunk of the common form: the delta (a JSON object) and the finish reason (JSON).
inline QByteArray chatChunk(const char *model, const char *delta, const char *finish = "null")
{
    return QByteArray("data: {\"id\":\"chatcmpl-r3\",\"object\":\"chat.completion.chunk\","
                      "\"created\":1750000000,\"model\":\"")
            + model + "\",\"choices\":[{\"index\":0,\"delta\":" + delta
            + ",\"logprobs\":null,\"finish_reason\":" + finish + "}]}\n\n";
}

// vLLM serving DeepSeek-R1-Distill-Qwen without a reasoning parser: the chat template puts
// "<think>\n" in the prompt, so the content is the thinking, "</think>", then the answer (as
// reported on vLLM's and SGLang's trackers). The thinking is "Okay, the user wants French.", the
// answer "Bonjour".
inline QByteArray r1ClosingTagOnly()
{
    constexpr char kModel[] = "deepseek-ai/DeepSeek-R1-Distill-Qwen-7B";
    return chatChunk(kModel, "{\"role\":\"assistant\",\"content\":\"\"}")
            + chatChunk(kModel, "{\"content\":\"Okay\"}")
            + chatChunk(kModel, "{\"content\":\", the user\"}")
            + chatChunk(kModel, "{\"content\":\" wants French.\\n\"}")
            + chatChunk(kModel, "{\"content\":\"</think>\"}")
            + chatChunk(kModel, "{\"content\":\"\\n\\n\"}")
            + chatChunk(kModel, "{\"content\":\"Bonjour\"}") + chatChunk(kModel, "{}", "\"stop\"")
            + "data: [DONE]\n\n";
}

// LM Studio and relays that cut the content as they like: the closing tag split between pieces,
// the answer in the same piece as its end. Same thinking and answer as above.
inline QByteArray closingTagSplit()
{
    constexpr char kModel[] = "qwq-32b";
    return chatChunk(kModel, "{\"content\":\"Okay, the user wants French.\\n</th\"}")
            + chatChunk(kModel, "{\"content\":\"ink>\\n\\nBon\"}")
            + chatChunk(kModel, "{\"content\":\"jour\"}", "\"stop\"") + "data: [DONE]\n\n";
}

// DeepSeek: "insufficient_system_resource", the inference was interrupted for lack of resources
// (finish reasons of its chat completion reference). The text is "Bonjour".
inline QByteArray deepSeekInsufficientResource()
{
    constexpr char kModel[] = "deepseek-chat";
    return chatChunk(kModel, "{\"role\":\"assistant\",\"content\":\"\"}")
            + chatChunk(kModel, "{\"content\":\"Bonjour\"}")
            + chatChunk(kModel, "{\"content\":\"\"}", "\"insufficient_system_resource\"")
            + "data: [DONE]\n\n";
}

// Zhipu (GLM): "sensitive", its safety check blocked the answer, and "network_error", its
// inference failed (finish reasons of its chat completion reference). The text is "Bonjour".
inline QByteArray zhipuFinish(const char *reason)
{
    const auto chunk = [](const char *delta, const QByteArray &finish) -> QByteArray {
        return QByteArray("data: {\"id\":\"8311c8f7\",\"created\":1750000000,\"model\":"
                          "\"glm-4-plus\",\"choices\":[{\"index\":0,")
                + finish + "\"delta\":" + delta + "}]}\n\n";
    };
    return chunk("{\"role\":\"assistant\",\"content\":\"Bonjour\"}", "")
            + chunk("{\"role\":\"assistant\",\"content\":\"\"}",
                    QByteArray("\"finish_reason\":\"") + reason + "\",")
            + "data: [DONE]\n\n";
}

// Mistral: "error", the generation failed (its finish reasons: stop, length, model_length,
// error, tool_calls). The text is "Bonjour".
inline QByteArray mistralFinishError()
{
    constexpr char kModel[] = "mistral-small-latest";
    return chatChunk(kModel, "{\"role\":\"assistant\",\"content\":\"\"}")
            + chatChunk(kModel, "{\"content\":\"Bonjour\"}")
            + chatChunk(kModel, "{\"content\":\"\"}", "\"error\"") + "data: [DONE]\n\n";
}

// Azure OpenAI with the asynchronous filter: text goes out unchecked, annotations follow as
// choices without a delta ("content_filter_offsets"), and a block is such a choice that names
// "content_filter" (its content streaming guide). The text is "Bonjour le".
inline QByteArray azureAsynchronousFilter(bool blocked)
{
    const auto annotation = [](const char *finish, const char *filtered) -> QByteArray {
        return QByteArray("data: {\"choices\":[{\"content_filter_offsets\":{\"check_offset\":0,"
                          "\"start_offset\":0,\"end_offset\":10},\"content_filter_results\":{"
                          "\"hate\":{\"filtered\":false,\"severity\":\"safe\"},\"violence\":{"
                          "\"filtered\":")
                + filtered + ",\"severity\":\"" + (QByteArray(filtered) == "true" ? "high" : "safe")
                + "\"}},\"finish_reason\":" + finish
                + ",\"index\":0}],\"created\":0,\"id\":\"\",\"model\":\"\",\"object\":\"\"}\n\n";
    };
    const auto text = [](const char *content) -> QByteArray {
        return QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"") + content
                + "\"},\"finish_reason\":null,\"index\":0}],\"created\":1747000000,\"id\":"
                  "\"chatcmpl-Az2\",\"model\":\"gpt-4o-2024-11-20\",\"object\":"
                  "\"chat.completion.chunk\"}\n\n";
    };
    QByteArray body = text("Bonjour") + text(" le") + annotation("null", "false");
    if (blocked)
        body += annotation("\"content_filter\"", "true");
    else
        body += "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\",\"index\":0}],"
                "\"created\":1747000000,\"id\":\"chatcmpl-Az2\",\"model\":"
                "\"gpt-4o-2024-11-20\",\"object\":\"chat.completion.chunk\"}\n\n";
    return body + "data: [DONE]\n\n";
}

// Normal ends under other names: Together's "eos" for open models, Gemini's "STOP" passed on
// by relays in its own spelling, a relay's "end_turn" from the Messages API; no [DONE] after
// them, as some relays send none. The text is "Bonjour".
inline QByteArray normalEndWithoutDone(const char *reason)
{
    const QByteArray finish = QByteArray("\"") + reason + '"';
    return chatChunk("any", "{\"role\":\"assistant\",\"content\":\"Bonjour\"}")
            + chatChunk("any", "{}", finish.constData());
}

// A connection that closes cleanly in the middle of the answer: no finish reason, no [DONE]
// (a proxy's idle timeout, a server restart). The text is "Bonjour".
inline QByteArray closedWithoutEnd()
{
    return chatChunk("qwen3", "{\"role\":\"assistant\",\"content\":\"\"}")
            + chatChunk("qwen3", "{\"content\":\"Bonjour\"}");
}

// The Responses API cut off before "response.completed". The text is "Hi".
inline QByteArray responsesWithoutCompleted()
{
    return "event: response.created\n"
           "data: {\"type\":\"response.created\",\"sequence_number\":0,\"response\":{\"id\":"
           "\"resp_69b\",\"object\":\"response\",\"status\":\"in_progress\"}}\n\n"
           "event: response.output_text.delta\n"
           "data: {\"type\":\"response.output_text.delta\",\"sequence_number\":4,\"item_id\":"
           "\"msg_69b\",\"output_index\":0,\"content_index\":0,\"delta\":\"Hi\"}\n\n"
           "event: response.output_text.done\n"
           "data: {\"type\":\"response.output_text.done\",\"sequence_number\":5,\"item_id\":"
           "\"msg_69b\",\"output_index\":0,\"content_index\":0,\"text\":\"Hi\"}\n\n";
}

// Qwen3 through Groq's raw format, cut by "length" while it still thinks. The thinking is
// "The user wants".
inline QByteArray lengthWhileThinking()
{
    constexpr char kModel[] = "qwen/qwen3-32b";
    return chatChunk(kModel, "{\"role\":\"assistant\",\"content\":\"<think>\"}")
            + chatChunk(kModel, "{\"content\":\"\\nThe user\"}")
            + chatChunk(kModel, "{\"content\":\" wants\"}", "\"length\"") + "data: [DONE]\n\n";
}

// The same model's thinking broken off by a clean close.
inline QByteArray closedWhileThinking()
{
    constexpr char kModel[] = "qwen/qwen3-32b";
    return chatChunk(kModel, "{\"role\":\"assistant\",\"content\":\"<think>\"}")
            + chatChunk(kModel, "{\"content\":\"\\nThe user\"}")
            + chatChunk(kModel, "{\"content\":\" wants\"}");
}

// An answer that is itself a literal "<think>" text (translating markup), ended normally.
inline QByteArray literalThinkAnswer()
{
    return chatChunk("gpt-4o-mini", "{\"role\":\"assistant\",\"content\":\"<think>\"}")
            + chatChunk("gpt-4o-mini", "{\"content\":\" is a tag\"}")
            + chatChunk("gpt-4o-mini", "{}", "\"stop\"") + "data: [DONE]\n\n";
}

// MiniMax: status 200 with the failure in "base_resp" and no choices (its chatcompletion_v2
// error form). Its reason is "insufficient balance".
inline QByteArray miniMaxBaseResp()
{
    return "{\"id\":\"0416a6e1\",\"choices\":null,\"created\":1750000000,\"model\":"
           "\"MiniMax-Text-01\",\"object\":\"chat.completion\",\"usage\":{\"total_tokens\":0},"
           "\"input_sensitive\":false,\"output_sensitive\":false,\"input_sensitive_type\":0,"
           "\"output_sensitive_type\":0,\"output_sensitive_int\":0,\"base_resp\":{"
           "\"status_code\":1008,\"status_msg\":\"insufficient balance\"}}";
}

// The same failure as a stream's event, after part of the text.
inline QByteArray miniMaxBaseRespInStream()
{
    return "data: {\"id\":\"0416a6e2\",\"choices\":[{\"index\":0,\"delta\":{\"content\":"
           "\"Bon\",\"role\":\"assistant\"}}],\"created\":1750000000,\"model\":"
           "\"MiniMax-Text-01\",\"object\":\"chat.completion.chunk\"}\n\n"
           "data: {\"id\":\"0416a6e2\",\"choices\":null,\"created\":1750000000,\"model\":"
           "\"MiniMax-Text-01\",\"object\":\"chat.completion.chunk\",\"base_resp\":{"
           "\"status_code\":1002,\"status_msg\":\"rate limit exceeded(RPM)\"}}\n\n";
}

// nginx as a reverse proxy whose upstream failed: its own 502 page.
inline QByteArray nginxBadGateway()
{
    return "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 "
           "Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
}

// A proxy's error page of 8 KB, its style sheet first and the title after it.
inline QByteArray proxyPageTitleLate()
{
    return "<!DOCTYPE html>\n<html lang=\"en-US\">\n<head>\n<style>"
            + QByteArray("body{margin:0;padding:0;font-family:system-ui}").repeated(180)
            + "</style>\n<title>api.example.com | 502: Bad gateway</title>\n</head>\n<body><div "
              "class=\"cf-error\">Bad gateway</div></body>\n</html>\n";
}

// OpenAI: a wrong key (401), the error object written over lines.
inline QByteArray openAiInvalidKey()
{
    return "{\n    \"error\": {\n        \"message\": \"Incorrect API key provided: sk-abc. You "
           "can find your API key at https://platform.openai.com/account/api-keys.\",\n        "
           "\"type\": \"invalid_request_error\",\n        \"param\": null,\n        \"code\": "
           "\"invalid_api_key\"\n    }\n}\n";
}

// gpt-oss through llama.cpp's server with "--reasoning-format none" (and other servers that pass
// the model's channels through): the harmony tokens inside the content, one token a chunk. The
// reasoning is "The user wants French.", the answer "Bonjour".
inline QByteArray gptOssChannelsLlamaCpp()
{
    const auto chunk = [](const char *delta, const char *finish = "null") -> QByteArray {
        return QByteArray("data: {\"choices\":[{\"finish_reason\":") + finish
                + ",\"index\":0,\"delta\":" + delta
                + "}],\"created\":1755000000,\"id\":\"chatcmpl-go1\",\"model\":\"gpt-oss-20b\","
                  "\"system_fingerprint\":\"b6200-4b3e2a1f\",\"object\":"
                  "\"chat.completion.chunk\"}\n\n";
    };
    return chunk("{\"role\":\"assistant\",\"content\":null}")
            + chunk("{\"content\":\"<|channel|>\"}") + chunk("{\"content\":\"analysis\"}")
            + chunk("{\"content\":\"<|message|>\"}") + chunk("{\"content\":\"The user\"}")
            + chunk("{\"content\":\" wants French.\"}") + chunk("{\"content\":\"<|end|>\"}")
            + chunk("{\"content\":\"<|start|>\"}") + chunk("{\"content\":\"assistant\"}")
            + chunk("{\"content\":\"<|channel|>\"}") + chunk("{\"content\":\"final\"}")
            + chunk("{\"content\":\"<|message|>\"}") + chunk("{\"content\":\"Bon\"}")
            + chunk("{\"content\":\"jour\"}") + chunk("{}", "\"stop\"")
            + "data: {\"choices\":[],\"created\":1755000000,\"id\":\"chatcmpl-go1\",\"model\":"
              "\"gpt-oss-20b\",\"system_fingerprint\":\"b6200-4b3e2a1f\",\"object\":"
              "\"chat.completion.chunk\",\"usage\":{\"completion_tokens\":21,\"prompt_tokens\":"
              "80,\"total_tokens\":101}}\n\n"
              "data: [DONE]\n\n";
}

// gpt-oss through mlx-lm's server: Python's JSON spacing, a header token with its word in one
// chunk, the "<|return|>" that ends the answer passed through as text. The same reasoning and
// answer as above.
inline QByteArray gptOssChannelsMlx()
{
    const auto chunk = [](const char *content, const char *finish = "null") -> QByteArray {
        return QByteArray("data: {\"id\": \"chatcmpl-7f0e\", \"system_fingerprint\": "
                          "\"0.26.3-0.28.4-macOS-15.6-arm64\", \"object\": "
                          "\"chat.completion.chunk\", \"model\": "
                          "\"mlx-community/gpt-oss-20b-MXFP4-Q8\", \"created\": 1755000000, "
                          "\"choices\": [{\"index\": 0, \"finish_reason\": ")
                + finish + ", \"delta\": {\"role\": \"assistant\", \"content\": \"" + content
                + "\"}}]}\n\n";
    };
    return chunk("<|channel|>analysis") + chunk("<|message|>") + chunk("The user wants")
            + chunk(" French.") + chunk("<|end|>") + chunk("<|start|>assistant")
            + chunk("<|channel|>final") + chunk("<|message|>") + chunk("Bonjour")
            + chunk("<|return|>", "\"stop\"") + "data: [DONE]\n\n";
}

// A relay that cuts the content into pieces of its own: the harmony tokens split between chunks.
// The reasoning is "Hm.", the answer "Bonjour".
inline QByteArray gptOssTokensSplitByRelay()
{
    const auto chunk = [](const char *content) -> QByteArray {
        return QByteArray("data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"") + content
                + "\"}}]}\n\n";
    };
    return chunk("<|chan") + chunk("nel|>analysis<|mess") + chunk("age|>Hm.<|e")
            + chunk("nd|><|start|>assist") + chunk("ant<|channel|>final<|mes") + chunk("sage|>Bon")
            + chunk("jour")
            + "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
              "data: [DONE]\n\n";
}

// Earlier LM Studio builds: the first header taken off, the rest of the channels passed on. The
// reasoning is "The user wants French.", the answer "Bonjour".
inline QByteArray gptOssFirstHeaderCut()
{
    constexpr char kModel[] = "openai/gpt-oss-20b";
    return chatChunk(kModel, "{\"role\":\"assistant\",\"content\":\"The user\"}")
            + chatChunk(kModel, "{\"content\":\" wants French.\"}")
            + chatChunk(kModel, "{\"content\":\"<|end|>\"}")
            + chatChunk(kModel, "{\"content\":\"<|start|>assistant<|channel|>final<|message|>\"}")
            + chatChunk(kModel, "{\"content\":\"Bonjour\"}") + chatChunk(kModel, "{}", "\"stop\"")
            + "data: [DONE]\n\n";
}

// gpt-oss whose reasoning channel never ended: ended normally ("stop"), or cut by "length".
// The channel's text is "The user wants".
inline QByteArray gptOssAnalysisUnended(const char *finish)
{
    constexpr char kModel[] = "gpt-oss-20b";
    return chatChunk(kModel, "{\"role\":\"assistant\",\"content\":\"<|channel|>\"}")
            + chatChunk(kModel, "{\"content\":\"analysis<|message|>\"}")
            + chatChunk(kModel, "{\"content\":\"The user\"}")
            + chatChunk(kModel, "{\"content\":\" wants\"}", finish) + "data: [DONE]\n\n";
}

// Text Generation Inference's messages API: a normal end is "eos_token". The text is "Bonjour".
inline QByteArray tgiEosToken()
{
    const auto chunk = [](const char *content, const char *finish) -> QByteArray {
        return QByteArray("data: {\"object\":\"chat.completion.chunk\",\"id\":\"\",\"created\":"
                          "1718000000,\"model\":\"meta-llama/Meta-Llama-3.1-8B-Instruct\","
                          "\"system_fingerprint\":\"2.2.0-sha-db7e043\",\"choices\":[{\"index\":0,"
                          "\"delta\":{\"role\":\"assistant\",\"content\":\"")
                + content + "\"},\"logprobs\":null,\"finish_reason\":" + finish
                + "}],\"usage\":null}\n\n";
    };
    return chunk("Bon", "null") + chunk("jour", "null") + chunk("", "\"eos_token\"")
            + "data: [DONE]\n\n";
}

// ERNIE through Qianfan's chat completions: a normal end is "normal". The text is "Bonjour".
inline QByteArray qianfanNormal()
{
    return "data: {\"id\":\"as-9ck3p2x1qa\",\"object\":\"chat.completion.chunk\",\"created\":"
           "1733000000,\"model\":\"ernie-4.0-turbo-8k\",\"choices\":[{\"index\":0,\"delta\":{"
           "\"content\":\"Bonjour\"},\"flag\":0}]}\n\n"
           "data: {\"id\":\"as-9ck3p2x1qa\",\"object\":\"chat.completion.chunk\",\"created\":"
           "1733000000,\"model\":\"ernie-4.0-turbo-8k\",\"choices\":[{\"index\":0,\"delta\":{"
           "\"content\":\"\"},\"finish_reason\":\"normal\",\"flag\":0}],\"usage\":{"
           "\"prompt_tokens\":5,\"completion_tokens\":2,\"total_tokens\":7}}\n\n"
           "data: [DONE]\n\n";
}

// A relay that writes every member as a text: the finish reason "null" (or "") on every chunk
// before the last. The text is "Bonjour".
inline QByteArray relayFinishOnEveryChunk(const char *value)
{
    const auto chunk = [](const char *delta, const QByteArray &finish) -> QByteArray {
        return QByteArray("data: {\"id\":\"chatcmpl-rl\",\"object\":\"chat.completion.chunk\","
                          "\"created\":1750000000,\"model\":\"gpt-4o-mini\",\"choices\":[{"
                          "\"index\":0,\"delta\":")
                + delta + ",\"finish_reason\":\"" + finish + "\"}]}\n\n";
    };
    return chunk("{\"role\":\"assistant\",\"content\":\"Bon\"}", value)
            + chunk("{\"content\":\"jour\"}", value) + chunk("{}", "stop") + "data: [DONE]\n\n";
}

// The Responses API: the model refuses; the refusal comes as its own text, then the response
// completes. Its text is kRefusal.
inline constexpr char kRefusal[] = "I'm sorry, I can't help with that.";
inline QByteArray responsesRefusal()
{
    return "event: response.created\n"
           "data: {\"type\":\"response.created\",\"sequence_number\":0,\"response\":{\"id\":"
           "\"resp_6a1\",\"object\":\"response\",\"status\":\"in_progress\",\"error\":null,"
           "\"output\":[]}}\n\n"
           "event: response.content_part.added\n"
           "data: {\"type\":\"response.content_part.added\",\"sequence_number\":3,\"item_id\":"
           "\"msg_6a1\",\"output_index\":0,\"content_index\":0,\"part\":{\"type\":\"refusal\","
           "\"refusal\":\"\"}}\n\n"
           "event: response.refusal.delta\n"
           "data: {\"type\":\"response.refusal.delta\",\"sequence_number\":4,\"item_id\":"
           "\"msg_6a1\",\"output_index\":0,\"content_index\":0,\"delta\":\"I'm sorry,\"}\n\n"
           "event: response.refusal.delta\n"
           "data: {\"type\":\"response.refusal.delta\",\"sequence_number\":5,\"item_id\":"
           "\"msg_6a1\",\"output_index\":0,\"content_index\":0,\"delta\":\" I can't help with "
           "that.\"}\n\n"
           "event: response.refusal.done\n"
           "data: {\"type\":\"response.refusal.done\",\"sequence_number\":6,\"item_id\":"
           "\"msg_6a1\",\"output_index\":0,\"content_index\":0,\"refusal\":\"I'm sorry, I can't "
           "help with that.\"}\n\n"
           "event: response.completed\n"
           "data: {\"type\":\"response.completed\",\"sequence_number\":7,\"response\":{\"id\":"
           "\"resp_6a1\",\"object\":\"response\",\"status\":\"completed\",\"error\":null}}\n\n";
}

// A relay asked for two choices ("n": 2): their chunks interleaved, once both in one chunk with
// the second first, and the second ending before the first. The first choice's text is
// "Bonjour le monde".
inline QByteArray twoChoices()
{
    const auto chunk = [](const QByteArray &choices) -> QByteArray {
        return "data: {\"id\":\"chatcmpl-n2\",\"object\":\"chat.completion.chunk\",\"created\":"
               "1750000000,\"model\":\"gpt-4o-mini\",\"choices\":["
                + choices + "]}\n\n";
    };
    const auto choice = [](int index, const char *delta,
                           const char *finish = "null") -> QByteArray {
        return "{\"index\":" + QByteArray::number(index) + ",\"delta\":" + delta
                + ",\"logprobs\":null,\"finish_reason\":" + finish + '}';
    };
    return chunk(choice(0, "{\"role\":\"assistant\",\"content\":\"\"}"))
            + chunk(choice(1, "{\"role\":\"assistant\",\"content\":\"\"}"))
            + chunk(choice(0, "{\"content\":\"Bonjour\"}"))
            + chunk(choice(1, "{\"content\":\"Salut\"}"))
            + chunk(choice(1, "{\"content\":\" tout\"}") + ',' + choice(0, "{\"content\":\" le\"}"))
            + chunk(choice(1, "{}", "\"stop\"")) + chunk(choice(0, "{\"content\":\" monde\"}"))
            + chunk(choice(0, "{}", "\"stop\"")) + "data: [DONE]\n\n";
}

// A captive portal answering a request that was redirected to it: its sign-in page, status 200.
inline constexpr char kPortalTitle[] = "Wi-Fi Login - Guest Network";
inline QByteArray captivePortalPage()
{
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Wi-Fi Login - Guest Network</title>\n"
           "<script>if (window.top !== window.self) window.top.location = "
           "window.location;</script>\n</head>\n<body>\n<form method=\"post\" "
           "action=\"/login\">\n<h1>Welcome</h1>\n<input type=\"checkbox\" name=\"accept\"> I "
           "accept the terms\n<button type=\"submit\">Connect</button>\n</form>\n</body>\n"
           "</html>\n";
}

// Gemini's OpenAI layer: an error object inside a list (status 400).
inline constexpr char kGeminiMessage[] = "API key not valid. Please pass a valid API key.";
inline QByteArray geminiErrorList()
{
    return "[{\n  \"error\": {\n    \"code\": 400,\n    \"message\": \"API key not valid. Please "
           "pass a valid API key.\",\n    \"status\": \"INVALID_ARGUMENT\",\n    \"details\": [\n"
           "      {\n        \"@type\": \"type.googleapis.com/google.rpc.ErrorInfo\",\n        "
           "\"reason\": \"API_KEY_INVALID\",\n        \"domain\": \"googleapis.com\"\n      }\n"
           "    ]\n  }\n}\n]";
}

} // namespace recorded
