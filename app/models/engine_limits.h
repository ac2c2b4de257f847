#pragma once

#include <QString>

#include <optional>

struct PrivateEnginesCompanion;

// The lengths and forms an engine's fields keep, whether typed into the form or read from an
// export file: the texts are shown on every engine card and the addresses are requested.
namespace models {

inline constexpr int kEngineNameMaxLength = 20;
inline constexpr int kCustomModelMaxLength = 80;
inline constexpr int kAppIdMinLength = 5;
inline constexpr int kAppIdMaxLength = 80;
// An API key or a secret key: far above any vendor's.
inline constexpr int kCredentialMaxLength = 1024;
// A base URL or an icon address.
inline constexpr int kAddressMaxLength = 2048;
inline constexpr int kEngineIdMaxLength = 64;
// A type, a company or model id.
inline constexpr int kKeyTextMaxLength = 100;
inline constexpr int kDescriptionMaxLength = 1000;
// The company's or the model's JSON text.
inline constexpr int kRecordJsonMaxLength = 16 * 1024;

// An http or https address with a host, at most kAddressMaxLength long.
bool isWebAddress(const QString &address);
// 1 to kEngineIdMaxLength letters, digits, "-" and "_": the id names the engine's items in the
// secure store, so it must never reach outside them.
bool isEngineId(const QString &id);
// What of an engine row read from outside breaks the limits (the key of the first such field);
// none when the row keeps them all.
std::optional<QString> engineRowFault(const PrivateEnginesCompanion &row);

} // namespace models
