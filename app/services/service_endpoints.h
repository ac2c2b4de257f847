#pragma once

#include <QLatin1StringView>

// Paths of the service's endpoints, relative to the service base URL. Every call is a POST: JSON,
// but for the image upload, a multipart form.
namespace endpoints {

// Sign-in.
inline constexpr QLatin1StringView kSendSms("/auth/send-sms");
inline constexpr QLatin1StringView kLogin("/auth/login");
inline constexpr QLatin1StringView kTempToken("/users/tempToken");

// Prompts and engines.
inline constexpr QLatin1StringView kPrompts("/translate/prompts");
inline constexpr QLatin1StringView kEngineList("/engines/list");

// Streamed answers.
inline constexpr QLatin1StringView kTranslate("/translate");
inline constexpr QLatin1StringView kImageTranslate("/translate/img-translate");
inline constexpr QLatin1StringView kImageTranslateResult("/translate/img-translate-result");
inline constexpr QLatin1StringView kLearningMode("/translate/learning-mode");
inline constexpr QLatin1StringView kPolish("/translate/polish");
inline constexpr QLatin1StringView kExplain("/translate/explain");

// The account.
inline constexpr QLatin1StringView kUserInfo("/users/info");
inline constexpr QLatin1StringView kAppInfo("/users/app-info");
inline constexpr QLatin1StringView kSendEmailCode("/users/send-email-code");
inline constexpr QLatin1StringView kBindEmail("/users/bind-email");
inline constexpr QLatin1StringView kSendRecoverAccountCode("/users/recover-account/send-code");
inline constexpr QLatin1StringView kRecoverAccount("/users/recover-account");

} // namespace endpoints
