/*
 * Keeps the QR code page's state: the open tab, the last scan result, the text to generate from,
 * and a history of scanned and generated texts. Recognition runs through a replaceable decoder, or
 * takes its answer from the recognition cache when the capture was decoded before. Changes to the
 * history end in persist, which saves the list and takes back what the database returns, while the
 * calling methods emit changed() afterwards.
 */
#include "providers/qr_code_provider.h"

#include "core/detach.h"
#include "db/qr_code_db.h"
#include "recognition/my_qr_image.h"
#include "recognition/recognition_cache_manager.h"

#include <QDebug>

#include <memory>

using namespace Qt::StringLiterals;

QrCodeProvider::QrCodeProvider(QrCodeDb &db, RecognitionCacheManager &caches, Clock &clock,
                               Decoder decoder, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_caches(caches)
    , m_clock(clock)
    , m_decoder(decoder ? std::move(decoder) : Decoder(&MyQrImage::decodeQrFromBytes))
{
    // The first instance built stays the shared one; later ones work on their own without
    // replacing it.
    if (!s_instance)
        s_instance = this;
    core::detach(load()); // lives until exit
}

QrCodeProvider::~QrCodeProvider()
{
    if (s_instance == this)
        s_instance = nullptr;
}

QrCodeProvider &QrCodeProvider::instance()
{
    if (!s_instance) {
        // Built on first use when the root made none; lives until exit like the root's holders.
        static std::unique_ptr<QrCodeProvider> lazy;
        // The constructor itself enters the new object in s_instance, which the return below
        // relies on.
        lazy = std::make_unique<QrCodeProvider>(QrCodeDb::instance(),
                                                RecognitionCacheManager::instance());
    }
    return *s_instance;
}

QList<QrHistoryItem> QrCodeProvider::historyOfType(const QString &type) const
{
    QList<QrHistoryItem> entries;
    for (const QrHistoryItem &item : m_history) {
        if (item.type == type)
            entries.append(item);
    }
    return entries;
}

void QrCodeProvider::setCurrentTab(int tab)
{
    m_currentTab = tab;
    Q_EMIT changed();
}

void QrCodeProvider::setScanResult(std::optional<QString> result)
{
    m_scanResult = std::move(result);
    Q_EMIT changed();
}

void QrCodeProvider::setGeneratorText(const QString &text)
{
    m_generatorText = text;
    Q_EMIT changed();
}

void QrCodeProvider::resetQrDetected()
{
    m_qrDetected.reset();
    Q_EMIT changed();
}

QCoro::Task<> QrCodeProvider::generateQrCode(QString text)
{
    m_generatorText = std::move(text);
    m_currentTab = kGenerateTab;
    // Tells listeners that the text was handed in from elsewhere; setGeneratorText emits changed()
    // alone. The history is not touched here, as addGenerate does that.
    Q_EMIT generatorTextHanded(m_generatorText);
    Q_EMIT changed();
    co_return;
}

// m_qrDetected has three states: empty while the answer is open, false when no code was found,
// true when one was. It is emptied and announced first, so an earlier verdict does not show during
// the decoding.
QCoro::Task<> QrCodeProvider::recognizeQrCode(QByteArray image)
{
    m_qrDetected.reset();
    Q_EMIT changed();
    if (image.isEmpty()) {
        m_qrDetected = false;
        Q_EMIT changed();
        co_return;
    }
    auto decoding = m_decoder(std::move(image));
    m_scanResult = co_await std::move(decoding);
    if (!m_scanResult) {
        m_qrDetected = false;
        Q_EMIT changed();
        co_return;
    }
    m_qrDetected = true;
    m_currentTab = kRecognizeTab;
    // An empty payload counts as found but leaves no history entry.
    if (!m_scanResult->isEmpty())
        insert(*m_scanResult, QrHistoryItem::kScan);
    Q_EMIT changed();
}

// Without a version the cache is neither read nor written. A cache hit repeats what a fresh
// decoding would do, the tab switch and the history entry included; otherwise the image is decoded
// and the outcome stored under the version.
QCoro::Task<> QrCodeProvider::recognizeQrCodeCached(QByteArray image, std::optional<qint64> version)
{
    if (version) {
        const std::optional<RecognitionCache> cached = m_caches.getCache(version);
        if (cached && cached->qrCodeSuccess) {
            // The one-key action already decoded this capture: no second decoding.
            m_qrDetected = cached->qrCodeSuccess;
            m_scanResult = cached->qrCode;
            if (*m_qrDetected && m_scanResult) {
                m_currentTab = kRecognizeTab;
                if (!m_scanResult->isEmpty())
                    insert(*m_scanResult, QrHistoryItem::kScan);
            }
            Q_EMIT changed();
            co_return;
        }
    }
    auto recognising = recognizeQrCode(std::move(image));
    co_await std::move(recognising);
    if (version)
        m_caches.updateQrCode(*version, m_scanResult, m_qrDetected == true);
}

QCoro::Task<> QrCodeProvider::addScan(QString text)
{
    if (!text.isEmpty()) {
        insert(std::move(text), QrHistoryItem::kScan);
        Q_EMIT changed();
    }
    co_return;
}

QCoro::Task<> QrCodeProvider::addGenerate(QString text)
{
    if (!text.isEmpty()) {
        insert(std::move(text), QrHistoryItem::kGenerate);
        Q_EMIT changed();
    }
    co_return;
}

QCoro::Task<> QrCodeProvider::removeAt(QString udid)
{
    const auto it = std::ranges::find(m_history, udid, &QrHistoryItem::udid);
    // An unknown id ends here, without a save or a signal.
    if (it == m_history.end())
        co_return;
    m_history.erase(it);
    persist();
    Q_EMIT changed();
}

QCoro::Task<> QrCodeProvider::clear()
{
    m_history.clear();
    persist();
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> QrCodeProvider::load()
{
    const Result<QList<QrHistoryItem>> stored = m_db.getQrHistory(m_clock.now());
    // Appended, so entries already in the list stay ahead of the stored ones. After a failed read
    // the list stays as it was, and changed() is still emitted.
    if (stored)
        m_history.append(*stored);
    else
        qDebug().noquote() << u"获取二维码历史记录失败: "_s + stored.error().message;
    Q_EMIT changed();
    co_return;
}

void QrCodeProvider::insert(QString text, const QString &type)
{
    // Same text and same type count as a duplicate. Scanning "abc" twice leaves one entry, moved
    // to the front with a new time and id, while a generated "abc" stays beside it. The removal
    // has to come before the text is moved into the new entry.
    m_history.removeIf(
            [&](const QrHistoryItem &item) { return item.text == text && item.type == type; });
    m_history.prepend(
            QrHistoryItem{std::move(text), type, m_clock.now(), QrHistoryItem::newUdid()});
    persist();
}

void QrCodeProvider::persist()
{
    // The returned list replaces the one in memory, so callers must not hold iterators or
    // references into m_history across this call.
    m_history = m_db.saveQrHistory(m_history, m_clock.now());
}
