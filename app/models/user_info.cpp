#include "models/user_info.h"

#include "models/json_fields.h"

using namespace Qt::StringLiterals;

Result<UserInfo> UserInfo::fromJson(const Json &json)
{
    if (!json.is_object())
        return fail(ErrorKind::Parse, u"用户信息不是对象"_s);
    models::JsonFields reader(json, "UserInfo");
    UserInfo info;
    info.uid = reader.text("uid");
    info.phone = reader.text("phone");
    info.isAdmin = reader.flag("isAdmin", false);
    info.emailVerified = reader.flag("emailVerified", false);
    const std::optional<qint64> status = reader.optionalInteger("status");
    info.email = reader.optionalText("email");
    if (!reader.ok())
        return reader.error();
    if (status) {
        if (*status < 0 || *status > 2)
            return fail(ErrorKind::Parse, u"用户状态无效: "_s + QString::number(*status));
        info.status = static_cast<UserStatus>(*status);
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
