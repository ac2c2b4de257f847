#include "models/user_info.h"

using namespace Qt::StringLiterals;

namespace {

// The value under key when it is present and not null.
const Json *present(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

Error wrongType(const char *key)
{
    return fail(ErrorKind::Parse, u"用户信息字段类型错误: "_s + QString::fromLatin1(key));
}

} // namespace

Result<UserInfo> UserInfo::fromJson(const Json &json)
{
    if (!json.is_object())
        return fail(ErrorKind::Parse, u"用户信息不是对象"_s);
    UserInfo info;
    for (const auto &[key, target] :
         {std::pair{"uid", &info.uid}, std::pair{"phone", &info.phone}}) {
        if (const Json *value = present(json, key)) {
            if (!value->is_string())
                return wrongType(key);
            *target = json::toQString(*value);
        }
    }
    for (const auto &[key, target] :
         {std::pair{"isAdmin", &info.isAdmin}, std::pair{"emailVerified", &info.emailVerified}}) {
        if (const Json *value = present(json, key)) {
            if (!value->is_boolean())
                return wrongType(key);
            *target = value->get<bool>();
        }
    }
    if (const Json *value = present(json, "status")) {
        if (!value->is_number_integer())
            return wrongType("status");
        const auto index = value->get<qint64>();
        if (index < 0 || index > 2)
            return fail(ErrorKind::Parse, u"用户状态无效: "_s + QString::number(index));
        info.status = static_cast<UserStatus>(index);
    }
    if (const Json *value = present(json, "email")) {
        if (!value->is_string())
            return wrongType("email");
        info.email = json::toQString(*value);
    }
    return info;
}

Json UserInfo::toJson() const
{
    return Json{{"uid", uid.toStdString()},
                {"phone", phone.toStdString()},
                {"isAdmin", isAdmin},
                {"status", static_cast<int>(status)},
                {"email", email ? Json(email->toStdString()) : Json()},
                {"emailVerified", emailVerified}};
}
