#pragma once

#include "core/json.h"

#include <QString>

#include <concepts>
#include <optional>

// The view that state holders take of every engine answer record, whatever stream delivered it:
// errorCode is absent on success and -1 (or the service's own code) on failure, errorMsg says
// why, isPartial is set on every value delivered while the answer is still arriving. Every
// member of these records has an initialiser, so designated initialisers may leave any out.
template <typename T>
concept EngineResult = requires(const T &result)
{
    {
        result.errorCode
        } -> std::convertible_to<std::optional<int>>;
    {
        result.errorMsg
        } -> std::convertible_to<std::optional<QString>>;
    {
        result.isPartial
        } -> std::convertible_to<bool>;
    {
        result.toJson()
        } -> std::same_as<Json>;
};

namespace models {

// Appends the keys that close every answer record's JSON form: "error_code", "error_msg",
// "partial", absent values as null.
void appendResultStatus(Json &object, const std::optional<int> &errorCode,
                        const std::optional<QString> &errorMsg, bool isPartial);

// The id of a new answer record: a random UUID version 4.
QString newResultId();

} // namespace models
