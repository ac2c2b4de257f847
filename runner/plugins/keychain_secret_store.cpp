/*
 * Secrets are written, read and removed one key at a time through QtKeychain jobs, and a list of
 * keys can also be read in bulk over D-Bus. A single operation makes a job, starts it, awaits its
 * finished signal and turns its error into a SecretResult. The bulk path opens a session, searches
 * by service name, fetches secrets and attributes together, and closes the session. Its answer
 * counts only after one of its values has matched a QtKeychain read, and m_atOnce remembers that
 * verdict for later calls. An empty optional from the bulk path means "read the keys singly", not
 * "there are no secrets".
 */
#include "plugins/keychain_secret_store.h"

#include "plugins/secret_service_secret.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <qcorodbuspendingcall.h>
#include <qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using ServiceSecrets = QMap<QDBusObjectPath, ServiceSecret>;

const auto kSecretsName = u"org.freedesktop.secrets"_s;
const auto kServicePath = u"/org/freedesktop/secrets"_s;
const auto kServiceInterface = u"org.freedesktop.Secret.Service"_s;
// A bound of the secure store's own: the callers bound the whole read as well.
constexpr int kCallTimeoutMs = 25'000;

void registerTypes()
{
    // The static initialiser runs the registrations once, on the first call. It must come before
    // any message is built or decoded with these types, since QtDBus can neither marshal nor
    // demarshal a custom type it has no registration for.
    static const bool registered = [] {
        qDBusRegisterMetaType<ServiceSecret>();
        qDBusRegisterMetaType<ServiceSecrets>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// A plain session: the secrets cross the user's own session bus only, as they do between
// QtKeychain and the service. None when the service does not answer.
QCoro::Task<std::optional<QDBusObjectPath>> openSession(QDBusConnection bus)
{
    QDBusMessage open = QDBusMessage::createMethodCall(
            u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
            u"org.freedesktop.Secret.Service"_s, u"OpenSession"_s);
    // OpenSession declares its second argument as a variant, so the string has to be wrapped in
    // QDBusVariant; a bare QString would give the call another signature.
    open << u"plain"_s << QVariant::fromValue(QDBusVariant(QString()));
    QDBusPendingCall opening = bus.asyncCall(open, kCallTimeoutMs);
    const QDBusMessage opened = co_await opening;
    // An error or a timeout also arrives as a message, of type ErrorMessage, so the type is
    // checked before the arguments. A good reply carries the algorithm's output first and the
    // session's path second, hence index 1 below.
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
        co_return std::nullopt;
    co_return opened.arguments().at(1).value<QDBusObjectPath>();
}

void closeSession(QDBusConnection bus, const QDBusObjectPath &session)
{
    // Sent without waiting for a reply, so a failed Close goes unnoticed and cannot change the
    // result already read.
    bus.send(QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, session.path(),
                                            u"org.freedesktop.Secret.Session"_s, u"Close"_s));
}

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kSecretsName, kServicePath, kServiceInterface, method);
}

// Every item QtKeychain keeps for `service` (its attributes "server" and "user"), as the key's
// text; none when the service cannot be asked so or an item is locked.
QCoro::Task<std::optional<QHash<QString, QString>>> readServiceItems(QString service)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    registerTypes();
    auto opening = openSession(bus);
    const std::optional<QDBusObjectPath> opened = co_await std::move(opening);
    if (!opened)
        co_return std::nullopt;
    const QDBusObjectPath session = *opened;

    QDBusMessage search = serviceCall(u"SearchItems"_s);
    search << QVariant::fromValue(QMap<QString, QString>{{u"server"_s, service}});
    QDBusPendingCall searching = bus.asyncCall(search, kCallTimeoutMs);
    const QDBusMessage found = co_await searching;
    std::optional<QHash<QString, QString>> values;
    // SearchItems answers with two lists, unlocked items first and locked ones second. A single
    // locked item gives up the whole read: with three unlocked and one locked the result is none,
    // because returning three would make the fourth look as if it did not exist.
    if (found.type() == QDBusMessage::ReplyMessage && found.arguments().size() == 2) {
        const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
        const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
        if (locked.isEmpty()) {
            // The secrets in one call; the items' attributes asked all at once, then awaited.
            QDBusMessage get = serviceCall(u"GetSecrets"_s);
            get << QVariant::fromValue(unlocked) << QVariant::fromValue(session);
            // This call is already on its way while the loop below sends one attribute request per
            // item, so the waits overlap instead of adding up.
            QDBusPendingCall getting = bus.asyncCall(get, kCallTimeoutMs);
            QList<QDBusPendingCall> attributes;
            attributes.reserve(unlocked.size());
            for (const QDBusObjectPath &item : unlocked) {
                QDBusMessage ask = QDBusMessage::createMethodCall(
                        kSecretsName, item.path(), u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
                ask << u"org.freedesktop.Secret.Item"_s << u"Attributes"_s;
                attributes.append(bus.asyncCall(ask, kCallTimeoutMs));
            }
            const QDBusMessage secrets = co_await getting;
            if (secrets.type() == QDBusMessage::ReplyMessage && secrets.arguments().size() == 1) {
                const auto byItem = qdbus_cast<ServiceSecrets>(secrets.arguments().at(0));
                // From here on an empty hash means that the service answered and holds nothing
                // usable, which differs from the none returned when it could not be asked.
                values.emplace();
                for (qsizetype i = 0; i < unlocked.size() && values; ++i) {
                    // The requests were appended in the order of `unlocked`, so answer i describes
                    // item i. Both lists must keep that order, or keys would be paired with other
                    // items' secrets.
                    const QDBusMessage answer = co_await attributes[i];
                    if (answer.type() != QDBusMessage::ReplyMessage
                        || answer.arguments().size() != 1) {
                        // One unanswered item discards everything gathered so far, since
                        // readAtOnce would report a key missing from a partial hash as NotFound.
                        values.reset();
                        break;
                    }
                    // Properties.Get wraps its value in a variant, and the map inside is still an
                    // undecoded QDBusArgument. It therefore takes two steps: unwrap the variant,
                    // then cast the argument to a map.
                    const QVariant inner = answer.arguments().at(0).value<QDBusVariant>().variant();
                    const auto attributeMap =
                            qdbus_cast<QMap<QString, QString>>(inner.value<QDBusArgument>());
                    const auto secret = byItem.constFind(unlocked[i]);
                    const QString key = attributeMap.value(u"user"_s);
                    // Items without a "user" attribute or without a returned secret are passed
                    // over. If two items share a key, the first in the service's order wins.
                    if (key.isEmpty() || secret == byItem.cend() || values->contains(key))
                        continue;
                    // What QtKeychain's textData() makes of what it stored.
                    const QByteArray bytes = attributeMap.value(u"type"_s) == u"base64"
                            ? QByteArray::fromBase64(secret->value)
                            : secret->value;
                    values->insert(key, QString::fromUtf8(bytes));
                }
            }
        }
    }
    closeSession(bus, session);
    co_return values;
}

struct JobDeleter
{
    // The awaiting coroutine can resume from inside the job's own finished signal, so deletion is
    // left to the event loop rather than destroying the sender while it is still emitting.
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <typename JobType>
using JobPtr = std::unique_ptr<JobType, JobDeleter>;

template <typename JobType>
JobPtr<JobType> makeJob(const QString &service, const QString &key)
{
    JobPtr<JobType> job(new JobType(service));
    // The JobPtr owns the job. With auto-delete on, QtKeychain would delete it after finishing as
    // well, while the caller still needs its error and text.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Meaningful only once the job has finished. A missing entry is kept apart from a failure, and
// only a failure carries an error text.
SecretResult statusOf(const QKeychain::Job &job)
{
    SecretResult result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.status = SecretResult::Status::Ok;
        break;
    case QKeychain::EntryNotFound:
        result.status = SecretResult::Status::NotFound;
        break;
    default:
        result.status = SecretResult::Status::Failed;
        result.error = job.errorString();
        break;
    }
    return result;
}

} // namespace

// An empty std::function is replaced here, so m_readService can be called later without a check.
KeychainSecretStore::KeychainSecretStore(QString service, ServiceReader readService)
    : m_service(std::move(service))
    , m_readService(readService ? std::move(readService) : ServiceReader(&readServiceItems))
{}

QCoro::Task<SecretResult> KeychainSecretStore::write(QString key, QString secret)
{
    // The key and secret are taken by value because the coroutine outlives the call that started
    // it; references could dangle across the await.
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(secret);
    job->start();
    auto finishing = qCoro(job.get(), &QKeychain::Job::finished);
    co_await std::move(finishing);
    co_return statusOf(*job);
}

QCoro::Task<SecretResult> KeychainSecretStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    job->start();
    auto finishing = qCoro(job.get(), &QKeychain::Job::finished);
    co_await std::move(finishing);
    SecretResult result = statusOf(*job);
    if (result.ok())
        result.value = job->textData();
    co_return result;
}

QCoro::Task<std::optional<QHash<QString, QString>>> KeychainSecretStore::readEveryItem()
{
    auto reading = m_readService(m_service);
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<QHash<QString, SecretResult>>>
KeychainSecretStore::readAtOnce(QStringList keys)
{
    // An empty key list is turned away before any D-Bus traffic, as is every call after a refusal.
    if (m_atOnce == AtOnce::Refused || keys.isEmpty())
        co_return std::nullopt;
    auto reading = readEveryItem();
    const std::optional<QHash<QString, QString>> values = co_await std::move(reading);
    if (!values)
        co_return std::nullopt;
    QHash<QString, SecretResult> results;
    QString found; // a key the service holds, to be read through QtKeychain as well
    for (const QString &key : std::as_const(keys)) {
        const auto value = values->constFind(key);
        if (value == values->cend()) {
            // Provisional until the answer is confirmed: an unconfirmed service may simply not be
            // the store that holds this key.
            results.insert(key, SecretResult{SecretResult::Status::NotFound, {}, {}});
            continue;
        }
        results.insert(key, SecretResult{SecretResult::Status::Ok, *value, {}});
        // Keeps the first requested key the service holds. For keys a, b, c where the service has
        // b and c, a becomes NotFound and b is the one compared.
        if (found.isEmpty())
            found = key;
    }
    if (m_atOnce == AtOnce::Confirmed)
        co_return results;
    // QtKeychain alone knows where it keeps its items. Until it has read one of them alike, the
    // service's answer may be of another store (it found none of them, or other texts): the
    // caller then reads them through QtKeychain, which also says a real failure as one.
    if (found.isEmpty())
        co_return std::nullopt;
    auto confirming = read(found);
    const SecretResult through = co_await std::move(confirming);
    // A failed read proves nothing about which store is in use, so m_atOnce stays Unknown and the
    // next call tries again.
    if (through.status == SecretResult::Status::Failed)
        co_return std::nullopt;
    // A missing entry or a different text is a definite disagreement. Nothing sets the state back,
    // so this object makes no further bulk attempts through readAtOnce.
    if (!through.ok() || through.value != results.value(found).value) {
        m_atOnce = AtOnce::Refused;
        co_return std::nullopt;
    }
    // Later calls return the service's answer without the extra QtKeychain read.
    m_atOnce = AtOnce::Confirmed;
    co_return results;
}

QCoro::Task<SecretResult> KeychainSecretStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    job->start();
    auto finishing = qCoro(job.get(), &QKeychain::Job::finished);
    co_await std::move(finishing);
    SecretResult result = statusOf(*job);
    // Removing a key that is not there counts as success, so callers may repeat a removal; only
    // real failures are reported.
    if (result.status == SecretResult::Status::NotFound)
        result.status = SecretResult::Status::Ok;
    co_return result;
}
