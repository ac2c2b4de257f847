/*
 * Turns settings into box values and back, and runs their saves and reads as coroutines. A save
 * notes its value in m_unwritten before its write starts, so a direct read can answer from there
 * until that write ends. Permission marks take another path, a read-and-change step inside one box
 * update. The login token goes to the secure store under a time limit, and the reset walks the
 * keys present in the box and removes those that count as settings.
 */
#include "db/setting_db.h"

#include "core/clock.h"
#include "core/with_timeout.h"
#include "host_api/secret_store.h"
#include "models/feature_key.h"

#include <QDebug>

#include <array>

using namespace Qt::StringLiterals;

namespace setting_codec {

Error parseError(QString message)
{
    return fail(ErrorKind::Parse, std::move(message));
}

// The box gets a string, not an object: {"a":1} is kept as the seven characters of its text.
Json encodeText(const Json &value)
{
    return json::str(json::dump(value));
}

Result<Json> decodeText(const Json &stored)
{
    if (!stored.is_string())
        return parseError(u"stored value is not a text"_s);
    std::optional<Json> decoded = json::parse(json::toQString(stored));
    if (!decoded)
        return parseError(u"stored text is not JSON"_s);
    return std::move(*decoded);
}

Result<Json> decodeObject(const Json &stored)
{
    Result<Json> decoded = decodeText(stored);
    // A failed decode falls through to the return below and keeps its own, more exact message.
    if (decoded && !decoded->is_object())
        return parseError(u"stored JSON is not an object"_s);
    return decoded;
}

Json encodeRecords(const QList<Json> &records)
{
    // Records are dumped twice: {"key":3} and {"key":5} become two strings in a list, and that
    // list is then dumped to text itself. decodeRecords has to undo both layers in the opposite
    // order.
    Json list = Json::array();
    for (const Json &record : records)
        list.push_back(encodeText(record));
    return encodeText(list);
}

Result<QList<Json>> decodeRecords(const Json &stored)
{
    const Result<Json> list = decodeText(stored);
    if (!list)
        return list.error();
    if (!list->is_array())
        return parseError(u"stored JSON is not a list"_s);
    // The text "[]" skips the loop and gives an empty list, which is a valid value and not an
    // absent one.
    QList<Json> records;
    for (const Json &element : *list) {
        if (!element.is_string())
            return parseError(u"list element is not a text"_s);
        std::optional<Json> record = json::parse(json::toQString(element));
        if (!record || !record->is_object())
            return parseError(u"list element is not the JSON text of an object"_s);
        records.append(std::move(*record));
    }
    return records;
}

} // namespace setting_codec

Json FeatureRecordsCodec::encode(const QList<Json> &records)
{
    return setting_codec::encodeRecords(records);
}

Result<std::optional<QList<Json>>> FeatureRecordsCodec::decode(const Json &stored)
{
    Result<QList<Json>> records = setting_codec::decodeRecords(stored);
    if (!records)
        return records.error();
    for (const Json &record : *records) {
        // A record without a usable key is tested as -1, which lies outside 0 to 14, so it fails
        // the read just as key 15 does.
        if (!feature_key::fromIndex(json::integer(record, "key").value_or(-1)))
            return setting_codec::parseError(u"feature key %1 is out of range"_s.arg(
                    json::dump(record.value("key", Json()))));
    }
    return std::optional<QList<Json>>(std::move(records).value());
}

SettingDb::SettingDb(std::shared_ptr<SecretStore> secrets)
    : m_secrets(std::move(secrets))
{}

// Built without a secure store: until setSecretStore is called, saving or clearing the token only
// reports a failure.
SettingDb &SettingDb::instance()
{
    static SettingDb db;
    return db;
}

SettingDb &settingDb()
{
    return SettingDb::instance();
}

void SettingDb::setSecretStore(std::shared_ptr<SecretStore> secrets)
{
    m_secrets = std::move(secrets);
}

void SettingDb::report(const QString &message, const QString &error)
{
    qDebug().noquote() << message + error;
}

QCoro::Task<> SettingDb::write(QString key, std::optional<Json> value, QString failureMessage)
{
    // After the wait below, the code uses this local pointer and the static report but no member,
    // because the SettingDb itself may be gone by then.
    const std::shared_ptr<Unwritten> unwritten = m_unwritten;
    // The number tells saves of one key apart. If two saves get 1 and 2, the entry holds 2 when
    // the first write ends, so the first leaves it alone and only the second erases it.
    const quint64 save = ++unwritten->saves;
    // Noted before the write starts, so no direct read can fall between the two. The value is
    // copied here because the next line moves it out.
    unwritten->values.insert(key, Unwritten::Value{save, boxOpening(), value});
    auto writing = value ? put(key, std::move(*value)) : remove(key);
    const Result<void> written = co_await std::move(writing);
    // A later save of the key stands until its own write ends; a write that ran out of time
    // may still be committed, so its value stands too.
    const bool mayCommit = !written && written.error().kind == ErrorKind::Timeout;
    // Looked up afresh, since other saves or a reset may have changed the hash during the wait.
    // After a definite failure the entry goes as well, so that direct reads return to what the box
    // holds.
    if (const auto it = unwritten->values.constFind(key);
        !mayCommit && it != unwritten->values.cend() && it->save == save)
        unwritten->values.erase(it);
    if (!written)
        report(failureMessage, written.error().message);
}

namespace {
// A direct read as a task that has finished when it is returned.
QCoro::Task<Result<std::optional<Json>>> finished(Result<std::optional<Json>> value)
{
    co_return value;
}
} // namespace

QCoro::Task<std::optional<Json>> SettingDb::readStored(QString key, SettingRead read,
                                                       QString failureMessage)
{
    // Queued reads skip this look-up because they run after the writes queued before them.
    if (read == SettingRead::Direct) {
        const auto it = m_unwritten->values.constFind(key);
        // An entry counts only in the box opening it was saved in, and never when that number is
        // 0. For a deleted key the entry has no value, so the caller gets nullopt without the box
        // being asked.
        if (it != m_unwritten->values.cend() && it->box != 0 && it->box == boxOpening())
            co_return it->value;
    }
    // Both branches must have the same type, so the direct get, which has already run on this
    // thread, is wrapped in a task too.
    auto reading = read == SettingRead::Queued ? getInTask(std::move(key)) : finished(get(key));
    Result<std::optional<Json>> stored = co_await std::move(reading);
    if (!stored) {
        report(failureMessage, stored.error().message);
        co_return std::nullopt;
    }
    co_return std::move(stored).value();
}

// Uses the box's get alone and does not consult m_unwritten, unlike the typed direct getters.
Result<std::optional<Json>> SettingDb::readJsonText(const QString &key) const
{
    Result<std::optional<Json>> stored = get(key);
    if (!stored || !*stored)
        return stored;
    Result<Json> decoded = setting_codec::decodeText(**stored);
    if (!decoded)
        return decoded.error();
    return std::optional<Json>(std::move(decoded).value());
}

namespace {
// Runs on the box's writer thread, inside the write transaction of the key.
Result<std::optional<Json>> markPrompted(const QString &name, std::optional<Json> current)
{
    // Adds to the marks already there: {"accessibility":true} and the name screenRecording give an
    // object with both. With nothing stored, the new mark stands alone.
    Json marks = Json::object();
    if (current) {
        // A stored value that does not decode to an object ends in an error here, instead of being
        // replaced by a fresh object that would lose the earlier marks.
        Result<Json> decoded = setting_codec::decodeObject(*current);
        if (!decoded)
            return decoded.error();
        marks = std::move(decoded).value();
    }
    marks[name.toStdString()] = true;
    return std::optional<Json>(SettingCodec<Json>::encode(marks));
}
} // namespace

QCoro::Task<> SettingDb::savePermissionFirstPrompt(QString name)
{
    // The old marks are read inside the update, not before it. Otherwise two overlapping saves
    // could start from the same object, and the later write would drop the other's mark. The name
    // is captured by value because the change runs on another thread.
    KeyValueBox::Change change = [name](std::optional<Json> current) {
        return markPrompted(name, std::move(current));
    };
    const auto key = setting_keys::kPermissionFirstPrompt;
    auto updating = update(key.name.toString(), std::move(change));
    const Result<void> written = co_await std::move(updating);
    if (!written)
        report(key.saveFailure.toString(), written.error().message);
}

QCoro::Task<bool> SettingDb::getPermissionFirstPrompt(QString name)
{
    const auto key = setting_keys::kPermissionFirstPrompt;
    auto reading = get(key);
    const std::optional<Json> marks = co_await std::move(reading);
    if (!marks)
        co_return false;
    const auto mark = marks->find(name.toStdString());
    // A missing or null mark reads as false silently; a value such as 1 or "yes" also reads as
    // false, but is reported.
    if (mark == marks->end() || mark->is_null())
        co_return false;
    if (!mark->is_boolean()) {
        report(key.readFailure.toString(), u"value of \"%1\" is not a boolean"_s.arg(name));
        co_return false;
    }
    co_return mark->get<bool>();
}

namespace {
// Writes the token item, or removes it when there is no token, waiting at most the time limit.
// The store is kept alive while we wait, even if it is replaced meanwhile.
QCoro::Task<> changeToken(std::shared_ptr<SecretStore> store, std::optional<QString> token,
                          QString failure)
{
    // Without a store, removal counts as a failure too, so a clear that did nothing does not pass
    // unnoticed.
    if (!store) {
        SettingDb::report(failure, u"no secure store"_s);
        co_return;
    }
    const QString item = QString::fromLatin1(setting_keys::kTokenItem);
    auto call = token ? store->write(item, std::move(*token)) : store->remove(item);
    auto waiting = core::withTimeout(std::move(call), intervals::limit(BaseDb::kTimeLimit));
    // No result means the time limit ran out; a result that is not ok carries the store's own
    // error text.
    const std::optional<SecretResult> done = co_await std::move(waiting);
    if (!done)
        SettingDb::report(failure, BaseDb::timedOut().message);
    else if (!done->ok())
        SettingDb::report(failure, done->error);
}
} // namespace

QCoro::Task<> SettingDb::saveToken(QString token)
{
    auto changing = changeToken(m_secrets, std::move(token), u"保存token失败: "_s);
    co_await std::move(changing);
}

QCoro::Task<> SettingDb::clearToken()
{
    // The missing token selects removal. An empty string given to saveToken is still a token and
    // would be written as an item.
    auto changing = changeToken(m_secrets, std::nullopt, u"清除token失败: "_s);
    co_await std::move(changing);
}

QCoro::Task<> SettingDb::clearUserInfo()
{
    // Calls remove directly, because forget would print the key's save message instead of the one
    // for clearing.
    auto removing = remove(setting_keys::kUserInfo.name.toString());
    const Result<void> removed = co_await std::move(removing);
    if (!removed)
        report(u"清除用户信息失败: "_s, removed.error().message);
}

QCoro::Task<Result<void>> SettingDb::resetAllSettingsPreservingData()
{
    const QString failure = u"重置设置失败: "_s;
    if (!isBound()) {
        const Error error = fail(ErrorKind::Storage, u"the settings box is not open"_s);
        report(failure, error.message);
        co_return error;
    }
    using namespace setting_keys;
    // "menu-bar-items" and "kPolishEnabledKey" are retired keys an older version may have left.
    static const std::array kSettingsKeys{
            kHotkeySetting.name,       "menu-bar-items"_L1,
            kFeatureList.name,         kPageWindowOptions.name,
            kEngineStates.name,        kPolishEngineStates.name,
            kEngineCollapsed.name,     kPolishEngineCollapsed.name,
            "kPolishEnabledKey"_L1,    kLearningModeSettings.name,
            kAutoLaunchEnabled.name,   kSelectedImageRecognitionEngine.name,
            kWelcomePageSettings.name, kLastPolishMode.name,
            kQuickSearchEngine.name,   kPermissionFirstPrompt.name,
    };
    // Working from the keys present means that settings never saved need no removal.
    const Result<QStringList> keys = this->keys();
    if (!keys) {
        report(failure, keys.error().message);
        co_return keys.error();
    }
    for (const QString &key : *keys) {
        // Keys starting with "fab-position_" match by prefix, the others by exact name.
        // "user-info" and "qr-code-history" match neither, so the signed-in user's record and the
        // QR history survive.
        const bool isSetting = key.startsWith("fab-position_"_L1)
                || std::find(kSettingsKeys.cbegin(), kSettingsKeys.cend(), key)
                        != kSettingsKeys.cend();
        if (!isSetting)
            continue;
        // A save that timed out leaves its entry behind, and without this line a direct read after
        // the reset could still return the old value.
        m_unwritten->values.remove(key); // the removal is queued after the save
        auto removing = remove(key);
        const Result<void> removed = co_await std::move(removing);
        // Stops at the first failure with no rollback: if the third of five removals fails, the
        // first two stay deleted and the last two are not tried.
        if (!removed) {
            report(failure, removed.error().message);
            co_return removed.error();
        }
    }
    co_return Result<void>();
}
