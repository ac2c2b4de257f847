#include "plugins/keychain_secret_store.h"

#include <qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

struct JobDeleter
{
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <typename JobType>
using JobPtr = std::unique_ptr<JobType, JobDeleter>;

template <typename JobType>
JobPtr<JobType> makeJob(const QString &service, const QString &key)
{
    JobPtr<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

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

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{}

QCoro::Task<SecretResult> KeychainSecretStore::write(QString key, QString secret)
{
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

QCoro::Task<SecretResult> KeychainSecretStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    job->start();
    auto finishing = qCoro(job.get(), &QKeychain::Job::finished);
    co_await std::move(finishing);
    SecretResult result = statusOf(*job);
    if (result.status == SecretResult::Status::NotFound)
        result.status = SecretResult::Status::Ok;
    co_return result;
}
