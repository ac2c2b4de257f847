#pragma once

#include "models/engine.h"
#include "models/json_fields.h"

#include <QDateTime>

#include <optional>
#include <tuple>
#include <type_traits>

// One row of "private_engines". The credential fields hold what the secure store keeps for the
// row (or, for an old file, what its columns hold); the columns themselves stay NULL.
struct PrivateEngine
{
    QString id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> icon;
    QString type;
    qint64 version = 0;
    bool isActive = true;
    std::optional<QString> customModel;
    std::optional<bool> supportImageRecognition;
    std::optional<bool> supportLearningMode;
    std::optional<QString> baseUrl;
    std::optional<QString> appId;
    std::optional<QString> apiKey;
    std::optional<QString> secretKey;
    std::optional<QString> companyId;
    std::optional<QString> companyJson;
    std::optional<QString> modelId;
    std::optional<QString> modelJson;
    bool isBuiltInOverride = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    friend bool operator==(const PrivateEngine &, const PrivateEngine &) = default;
};

size_t qHash(const PrivateEngine &row, size_t seed = 0);

// A write record: each column holds a value or is absent. An insert lets absent columns take
// their defaults; an update writes only the present ones. Nullable columns hold an optional.
struct PrivateEnginesCompanion
{
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<std::optional<QString>> description;
    std::optional<std::optional<QString>> icon;
    std::optional<QString> type;
    std::optional<qint64> version;
    std::optional<bool> isActive;
    std::optional<std::optional<QString>> customModel;
    std::optional<std::optional<bool>> supportImageRecognition;
    std::optional<std::optional<bool>> supportLearningMode;
    std::optional<std::optional<QString>> baseUrl;
    std::optional<std::optional<QString>> appId;
    std::optional<std::optional<QString>> apiKey;
    std::optional<std::optional<QString>> secretKey;
    std::optional<std::optional<QString>> companyId;
    std::optional<std::optional<QString>> companyJson;
    std::optional<std::optional<QString>> modelId;
    std::optional<std::optional<QString>> modelJson;
    std::optional<bool> isBuiltInOverride;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
};

namespace models {

// Where a field appears besides its place in the table.
enum EngineFieldFlag : unsigned {
    RecordRead = 1u << 0, // Engine::fromJson reads the key
    RecordWrite = 1u << 1, // Engine::toJson writes the key
    Record = RecordRead | RecordWrite,
    Exported = 1u << 2, // the export file carries the column under the key
    // A credential: its column stays NULL, the secure store keeps it as "engine/<id>/<column>",
    // and the export file carries it encrypted, as "encrypted<Key>".
    Secret = 1u << 3,
    Required = 1u << 4, // a record or an export element without it is refused
};

struct NoMember
{};
struct NoColumn
{};

// A column of "private_engines": the row's value and the write record's.
template <typename T>
struct EngineColumn
{
    using Type = T;

    const char *name;
    T PrivateEngine::*row;
    std::optional<T> PrivateEnginesCompanion::*change;
};

// One line of the table. `member` is an Engine member or NoMember (a field only the store
// has); `column` is an EngineColumn or NoColumn (a field only the record has).
template <typename Member, typename Column>
struct EngineField
{
    using MemberType = Member;
    using ColumnType = Column;

    const char *key; // the record's JSON key, also the export file's
    unsigned flags;
    Member member;
    Column column;
};

template <typename Field>
inline constexpr bool inEngine =
        !std::is_same_v<typename std::remove_cvref_t<Field>::MemberType, NoMember>;
template <typename Field>
inline constexpr bool inStore =
        !std::is_same_v<typename std::remove_cvref_t<Field>::ColumnType, NoColumn>;

// The value type of a field's column (for a field that has one).
template <typename Field>
using EngineColumnType = typename std::remove_cvref_t<Field>::ColumnType::Type;

using Row = PrivateEngine;
using Change = PrivateEnginesCompanion;
inline constexpr NoMember storeOnly;
inline constexpr NoColumn recordOnly;

// Every field of an engine, in the store's column order (the export file's key order too).
// The record's JSON key order is kept apart (engine.cpp): stored records depend on it.
// Fields the converters cannot map one to one are handled beside the loops, and say so here.
inline constexpr auto kEngineFields = std::tuple{
        EngineField{"id", Record | Exported | Required, &Engine::id,
                    EngineColumn{"id", &Row::id, &Change::id}},
        EngineField{"name", Record | Exported | Required, &Engine::name,
                    EngineColumn{"name", &Row::name, &Change::name}},
        EngineField{"description", Record | Exported, &Engine::description,
                    EngineColumn{"description", &Row::description, &Change::description}},
        // A NULL column reads as an empty icon.
        EngineField{"icon", Record | Exported, &Engine::icon,
                    EngineColumn{"icon", &Row::icon, &Change::icon}},
        EngineField{"type", Record | Exported, &Engine::type,
                    EngineColumn{"type", &Row::type, &Change::type}},
        EngineField{"version", Record | Exported, &Engine::version,
                    EngineColumn{"version", &Row::version, &Change::version}},
        EngineField{"isActive", Record | Exported, &Engine::isActive,
                    EngineColumn{"is_active", &Row::isActive, &Change::isActive}},
        // Written, never read nor stored: it follows isActive.
        EngineField{"isAvailable", RecordWrite, &Engine::isAvailable, recordOnly},
        // The record drops an empty custom model; the store keeps it.
        EngineField{"customModel", Record | Exported, &Engine::customModel,
                    EngineColumn{"custom_model", &Row::customModel, &Change::customModel}},
        EngineField{"supportImageRecognition", Record | Exported, &Engine::supportImageRecognition,
                    EngineColumn{"support_image_recognition", &Row::supportImageRecognition,
                                 &Change::supportImageRecognition}},
        EngineField{"supportLearningMode", Record | Exported, &Engine::supportLearningMode,
                    EngineColumn{"support_learning_mode", &Row::supportLearningMode,
                                 &Change::supportLearningMode}},
        EngineField{"baseUrl", Record | Exported, &Engine::baseUrl,
                    EngineColumn{"base_url", &Row::baseUrl, &Change::baseUrl}},
        EngineField{"appId", RecordRead | Exported | Secret, &Engine::appId,
                    EngineColumn{"app_id", &Row::appId, &Change::appId}},
        EngineField{"apiKey", RecordRead | Exported | Secret, &Engine::apiKey,
                    EngineColumn{"api_key", &Row::apiKey, &Change::apiKey}},
        EngineField{"secretKey", RecordRead | Exported | Secret, &Engine::secretKey,
                    EngineColumn{"secret_key", &Row::secretKey, &Change::secretKey}},
        // The store keeps company and model as their id and JSON text (its converters map them).
        EngineField{"company", Record, &Engine::company, recordOnly},
        EngineField{"companyId", Exported, storeOnly,
                    EngineColumn{"company_id", &Row::companyId, &Change::companyId}},
        EngineField{"companyJson", Exported, storeOnly,
                    EngineColumn{"company_json", &Row::companyJson, &Change::companyJson}},
        EngineField{"model", Record, &Engine::model, recordOnly},
        EngineField{"modelId", Exported, storeOnly,
                    EngineColumn{"model_id", &Row::modelId, &Change::modelId}},
        EngineField{"modelJson", Exported, storeOnly,
                    EngineColumn{"model_json", &Row::modelJson, &Change::modelJson}},
        // Not stored: every stored engine reads as not built in.
        EngineField{"isBuiltIn", Record, &Engine::isBuiltIn, recordOnly},
        // Never in the record; a write takes the caller's flag, not the engine's.
        EngineField{"isBuiltInOverride", Exported, &Engine::isBuiltInOverride,
                    EngineColumn{"is_built_in_override", &Row::isBuiltInOverride,
                                 &Change::isBuiltInOverride}},
        // Set by the store on write; the export file holds them as local ISO times.
        EngineField{"createdAt", Exported, storeOnly,
                    EngineColumn{"created_at", &Row::createdAt, &Change::createdAt}},
        EngineField{"updatedAt", Exported, storeOnly,
                    EngineColumn{"updated_at", &Row::updatedAt, &Change::updatedAt}},
};

// Calls `visit` with every line of the table, in table order.
template <typename Visit>
void forEachEngineField(Visit &&visit)
{
    std::apply([&visit](const auto &...field) { (visit(field), ...); }, kEngineFields);
}

// Flags that a line's places cannot honour would be dropped silently by the loops; refuse them.
template <typename Field>
constexpr bool engineFieldIsConsistent(const Field &field)
{
    if ((field.flags & (Record | Required)) != 0 && !inEngine<Field>)
        return false;
    if ((field.flags & (Exported | Secret)) != 0 && !inStore<Field>)
        return false;
    if constexpr (inStore<Field>) {
        // A credential is nullable text: its column stays NULL and its item may be missing.
        if ((field.flags & Secret) != 0
            && !std::is_same_v<typename Field::ColumnType, EngineColumn<std::optional<QString>>>)
            return false;
    }
    return true;
}
static_assert(
        std::apply([](const auto &...field) { return (engineFieldIsConsistent(field) && ...); },
                   kEngineFields),
        "an engine field has a flag its member or column cannot serve");

// The names of the store's columns, in order.
QStringList engineColumnNames();

// A secret field's key in the export file: "apiKey" gives "encryptedApiKey".
std::string encryptedKey(const char *key);

// Reads `key` into `value`; a field that is not required keeps `value` when the key is absent.
void readField(JsonFields &fields, const char *key, bool required, QString &value);
void readField(JsonFields &fields, const char *key, bool required, std::optional<QString> &value);
void readField(JsonFields &fields, const char *key, bool required, bool &value);
void readField(JsonFields &fields, const char *key, bool required, std::optional<bool> &value);
void readField(JsonFields &fields, const char *key, bool required, qint64 &value);
template <typename T>
void readField(JsonFields &fields, const char *key, bool /*required*/, std::optional<T> &value)
{
    value = fields.nested(key, &T::fromJson);
}

// A field's JSON value; an absent optional is null.
Json fieldJson(const QString &value);
Json fieldJson(const std::optional<QString> &value);
Json fieldJson(bool value);
Json fieldJson(const std::optional<bool> &value);
Json fieldJson(qint64 value);
template <typename T>
Json fieldJson(const std::optional<T> &value)
{
    return value ? value->toJson() : Json(nullptr);
}

// A column's value as the Engine member holds it: the types match, or the column is the member's
// nullable form and NULL reads as the member's default. (The other way is a plain conversion.)
template <typename T>
void fromColumn(const T &column, T &member)
{
    member = column;
}
template <typename T>
void fromColumn(const std::optional<T> &column, T &member)
{
    member = column.value_or(T());
}

} // namespace models
