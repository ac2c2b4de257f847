#include "widgets/engine_icon.h"

#include "core/thread_work.h"
#include "models/engine.h"
#include "models/engine_limits.h"
#include "utils/picture_file.h"

#include <QCache>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Icons are drawn at 48 px at most: this leaves room for a screen at twice the density.
constexpr int kStoredSide = 128;
constexpr qint64 kCacheBytes = 16 * 1024 * 1024;
constexpr std::chrono::milliseconds kTransferTimeout = std::chrono::seconds(15);
// An address that failed is asked again only after this long (the network may have come back).
constexpr std::chrono::milliseconds kRetryAfter = std::chrono::minutes(5);

// A picture from untrusted bytes, scaled down to what an icon needs; null when the bytes are no
// picture or one too large to decode. Runs on a worker thread.
QImage decodeIcon(const QByteArray &bytes)
{
    return picture_file::decodeScaledDown(bytes, QSize(kStoredSide, kStoredSide),
                                          EngineIcon::kMaxImageSide)
            .image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The images of icon addresses, each fetched once per run and shared by every icon showing it.
// One instance, owned by the application object; UI thread only.
class IconLoader final : public QObject
{
    Q_OBJECT

public:
    static IconLoader &instance()
    {
        static QPointer<IconLoader> loader;
        if (!loader)
            loader = new IconLoader(QCoreApplication::instance());
        return *loader;
    }

    // The image of `address` when it has loaded, else a null image; the first ask starts the
    // load. An address that failed is not asked again for a while.
    QImage image(const QString &address)
    {
        if (const QImage *cached = m_images.object(address))
            return *cached;
        if (m_pending.contains(address) || !EngineIcon::isLoadableAddress(address))
            return {};
        const auto failed = m_failed.constFind(address);
        if (failed != m_failed.cend() && m_clock.elapsed() - *failed < kRetryAfter.count())
            return {};
        fetch(address);
        return {};
    }

Q_SIGNALS:
    // The load of `address` ended, with an image or without.
    void loaded(const QString &address);

private:
    explicit IconLoader(QObject *parent)
        : QObject(parent)
    {
        m_clock.start();
    }

    void fetch(const QString &address)
    {
        m_pending.insert(address);
        QNetworkRequest request{QUrl(address)};
        request.setTransferTimeout(int(kTransferTimeout.count()));
        QNetworkReply *reply = m_network.get(request);
        // A body past the limit is not read any further.
        connect(reply, &QNetworkReply::downloadProgress, reply,
                [reply](qint64 received, qint64 total) {
                    if (received > EngineIcon::kMaxImageBytes || total > EngineIcon::kMaxImageBytes)
                        reply->abort();
                });
        connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QByteArray bytes = reply->readAll();
            if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299
                || bytes.size() > EngineIcon::kMaxImageBytes) {
                finish(address, {});
                return;
            }
            core::deliverOnObject(
                    core::runOnWorkPool([bytes = std::move(bytes)] { return decodeIcon(bytes); }),
                    this, [this, address](QImage image) { finish(address, std::move(image)); });
        });
    }

    void finish(const QString &address, QImage image)
    {
        m_pending.remove(address);
        if (image.isNull()) {
            m_failed.insert(address, m_clock.elapsed());
        } else {
            m_failed.remove(address);
            const qint64 cost = image.sizeInBytes();
            m_images.insert(address, new QImage(std::move(image)), cost);
        }
        Q_EMIT loaded(address);
    }

    QNetworkAccessManager m_network;
    QCache<QString, QImage> m_images{kCacheBytes};
    QElapsedTimer m_clock;
    QHash<QString, qint64> m_failed; // when each failed, in ms of m_clock
    QSet<QString> m_pending;
};

} // namespace

EngineIcon::EngineIcon(const QString &engineId, const QString &name, int size, QWidget *parent)
    : QWidget(parent)
    , m_id(engineId)
    , m_name(name)
    , m_size(size)
{
    setFixedSize(size, size);
}

EngineIcon::EngineIcon(const Engine &engine, int size, QWidget *parent)
    : EngineIcon(engine.id, engine.name, size, parent)
{
    setAddress(models::getEngineIconUrl(engine));
}

EngineIcon::~EngineIcon() = default;

bool EngineIcon::isLoadableAddress(const QString &address)
{
    return models::isWebAddress(address);
}

void EngineIcon::setAddress(const std::optional<QString> &address)
{
    const QString wanted = address.value_or(QString());
    if (wanted == m_address)
        return;
    if (m_address.isEmpty() && !wanted.isEmpty())
        connect(&IconLoader::instance(), &IconLoader::loaded, this, &EngineIcon::take,
                Qt::UniqueConnection);
    m_address = wanted;
    m_image = m_address.isEmpty() ? QImage() : IconLoader::instance().image(m_address);
    update();
}

void EngineIcon::take(const QString &address)
{
    if (address != m_address)
        return;
    m_image = IconLoader::instance().image(address);
    update();
}

void EngineIcon::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

QString EngineIcon::initial() const
{
    const QString trimmed = m_name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A surrogate pair is one letter too.
    return trimmed.left(trimmed.front().isHighSurrogate() ? 2 : 1).toUpper();
}

QColor EngineIcon::colorFor(const QString &engineId)
{
    // A fixed hash (not qHash, which is seeded per process): an engine keeps its colour.
    quint32 hash = 2166136261u;
    for (const QChar c : engineId)
        hash = (hash ^ c.unicode()) * 16777619u;
    // Mid-saturated hues that keep white text readable.
    const int hue = int(hash % 360);
    return QColor::fromHsl(hue, 150, 110);
}

QColor EngineIcon::discColor() const
{
    return colorFor(m_id);
}

void EngineIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QRect box(QPoint(0, 0), m_image.size().scaled(size(), Qt::KeepAspectRatio));
        box.moveCenter(rect().center());
        painter.drawImage(box, m_image);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(discColor());
    painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setPixelSize(qMax(8, m_size * 11 / 20));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, initial());
}

#include "engine_icon.moc"
