#pragma once

#include "core/json.h"
#include "i18n/translation_lookup.h"
#include "services/engine_stream.h"
#include "services/protocol/stream_readers.h"
#include "services/service_call.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// How the service streams read their records and report their ends.
namespace record_lines {

// A line or document past the readers' bound ends the answer; nothing more of it is kept.
inline QString oversized()
{
    return localizedText(QStringLiteral("answer_ended_oversized"));
}

// An "error" record of the polish and explain streams: its text and code (-1 when missing), or
// none when the values are not of the expected types.
inline std::optional<std::pair<QString, int>> errorRecord(const Json &record, const Json &error)
{
    if (!error.is_string())
        return std::nullopt;
    const Json *code = json::nonNull(record, "error_code");
    if (code && !code->is_number_integer())
        return std::nullopt;
    return std::pair(json::toQString(error), code ? code->get<int>() : -1);
}

inline QString serviceFailure(const Error &error, const QString &fallback)
{
    return error.message.isEmpty() ? fallback : error.message;
}

// The polish and explain answers: one record per line. An "error" record ends the stream with an
// error result; `handleRecord` takes every other object and returns false for one it cannot use;
// a line that is no usable record is shown as it is (`asText`).
template <typename T>
ServiceCallReading read(ResultStream<T> *out, QString failureText,
                        std::function<bool(const Json &)> handleRecord,
                        std::function<T(const QString &)> asText)
{
    auto lines = std::make_shared<NdjsonReader>();
    ServiceCallReading reading;
    reading.chunk = [out, lines, handleRecord, asText](const QString &chunk) {
        for (const QString &line : lines->feed(chunk)) {
            const std::optional<Json> record = json::parse(line);
            if (record && record->is_object()) {
                const Json *error = json::nonNull(*record, "error");
                if (const auto failure = error ? errorRecord(*record, *error) : std::nullopt) {
                    T result;
                    result.errorCode = failure->second;
                    result.errorMsg = failure->first;
                    out->emitItem(result);
                    out->finish();
                    return;
                }
                if (!error && handleRecord(*record))
                    continue;
            }
            out->emitItem(asText(line));
        }
        if (lines->overflowed()) {
            T result;
            result.errorCode = -1;
            result.errorMsg = oversized();
            out->emitItem(result);
            out->finish();
        }
    };
    reading.failure = [out, failureText](const Error &error) {
        T result;
        result.errorCode = -1;
        result.errorMsg = serviceFailure(error, failureText);
        out->emitItem(result);
    };
    return reading;
}

} // namespace record_lines
