#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QString>

#include <optional>

// The status of an account; its index is what travels and is stored, so the order is fixed.
enum class UserStatus {
    Normal,
    Banned,
    Deleted
};

// The signed-in user's record, read from the decrypted answer of "/users/info".
struct UserInfo
{
    QString uid;
    QString phone;
    bool isAdmin = false;
    UserStatus status = UserStatus::Normal;
    std::optional<QString> email;
    bool emailVerified = false;

    // A key of the wrong type, or a status outside 0 to 2, makes the record unreadable.
    static Result<UserInfo> fromJson(const Json &json);
    // Exactly the six keys; "status" as its index, "email" null when absent.
    Json toJson() const;

    bool operator==(const UserInfo &) const = default;
};
