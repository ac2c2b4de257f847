#include "plugins/system_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

QString mimeTypeOf(Clipboard::Format format)
{
    switch (format) {
    case Clipboard::Format::Png:
        return u"image/png"_s;
    case Clipboard::Format::Jpeg:
        return u"image/jpeg"_s;
    case Clipboard::Format::WebP:
        return u"image/webp"_s;
    case Clipboard::Format::Gif:
        return u"image/gif"_s;
    default:
        return {};
    }
}

QList<QUrl> fileUrls(const QMimeData &mime)
{
    QList<QUrl> files;
    if (!mime.hasUrls())
        return files;
    for (const QUrl &url : mime.urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

const QMimeData *currentMime()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

struct FreeDeleter
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *xcbConnection()
{
    const auto *x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt's xcb clipboard announces other programs' clipboard changes only through XFixes selection
// notices; without the extension it sees our own changes alone.
bool hasXFixes()
{
    xcb_connection_t *connection = xcbConnection();
    if (!connection)
        return false;
    static constexpr char kName[] = "XFIXES";
    Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof kName - 1, kName), nullptr));
    return reply && reply->present;
}

// The window that holds the clipboard (XCB_WINDOW_NONE when nobody does); nullopt when X cannot
// be asked.
std::optional<xcb_window_t> clipboardOwner()
{
    xcb_connection_t *connection = xcbConnection();
    if (!connection)
        return std::nullopt;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static constexpr char kName[] = "CLIPBOARD";
        Reply<xcb_intern_atom_reply_t> interned(xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr));
        if (!interned)
            return std::nullopt;
        atom = interned->atom;
    }
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom), nullptr));
    if (!owner)
        return std::nullopt;
    return owner->owner;
}

// Whether another program holds the clipboard: then a listing without any format is a failed or
// slow answer, not an empty clipboard (every owner offers at least one format).
bool foreignOwner()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard || clipboard->ownsClipboard())
        return false;
    const std::optional<xcb_window_t> owner = clipboardOwner();
    return owner && *owner != XCB_WINDOW_NONE;
}

} // namespace

QList<Clipboard::Item> SystemClipboard::itemsWith(const QMimeData &mime, const QStringList &offered,
                                                  const QList<QUrl> &files)
{
    // On X11 every format question about another client's contents is a round trip to the
    // server; the watcher asks every second, so the list is read once and looked up here.
    const bool hasUrls = offered.contains(u"text/uri-list"_s);
    const bool hasText = offered.contains(u"text/plain"_s) || hasUrls;
    QList<Format> images;
    for (const Format format : {Format::Png, Format::Jpeg, Format::WebP, Format::Gif}) {
        if (offered.contains(mimeTypeOf(format)))
            images.append(format);
    }
    // Image data that only Qt knows as a QImage (our own contents) can be encoded as PNG.
    if (offered.contains(u"application/x-qt-image"_s) && !images.contains(Format::Png))
        images.append(Format::Png);

    // KDE's convention, also followed by KeePassXC and other password managers.
    const QString hint = u"x-kde-passwordManagerHint"_s;
    const bool secret = offered.contains(hint) && mime.data(hint) == QByteArrayLiteral("secret");
    QList<Item> items;
    items.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        Item item{{Format::FileUrl}, secret};
        // The text is the contents' one text, not the file's: offered once, so that reading
        // every item costs the list once, not once per file.
        if (i == 0 && hasText)
            item.formats.append(Format::PlainText);
        item.formats.append(images);
        items.append(std::move(item));
    }
    if (items.isEmpty() && !offered.isEmpty()) {
        Item item{{}, secret};
        if (hasText)
            item.formats.append(Format::PlainText);
        item.formats.append(images);
        items.append(std::move(item));
    }
    return items;
}

SystemClipboard::SystemClipboard()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode != QClipboard::Clipboard)
                return;
            ++m_changes;
            Q_EMIT changed();
        });
    }
}

QList<Clipboard::Item> SystemClipboard::itemsOf(const QMimeData &mime)
{
    return itemsWith(mime, mime.formats(), fileUrls(mime));
}

QByteArray SystemClipboard::imageData(const QMimeData &mime, Format format)
{
    const QString type = mimeTypeOf(format);
    if (type.isEmpty())
        return {};
    QByteArray data = mime.data(type);
    if (data.isEmpty() && format == Format::Png && mime.hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime.imageData());
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return data;
}

std::optional<quint64> SystemClipboard::changeStamp() const
{
    if (!m_notified)
        m_notified = hasXFixes();
    if (!*m_notified)
        return std::nullopt;
    return m_changes;
}

SystemClipboard::Snapshot *SystemClipboard::snapshot(bool fresh)
{
    // Without a stamp a change can pass unnoticed: each listing takes a fresh snapshot, and the
    // reads of its items use it.
    const std::optional<quint64> stamp = changeStamp();
    if (m_snapshot && !fresh && (!stamp || m_snapshot->stamp == *stamp))
        return &*m_snapshot;
    m_snapshot.reset();
    // A clipboard nobody holds is empty. Qt would answer that too, but its X11 listing also
    // looks up every image format it can read, which loads all of its image plugins.
    const std::optional<xcb_window_t> owner = clipboardOwner();
    const QMimeData *mime = owner && *owner == XCB_WINDOW_NONE ? nullptr : currentMime();
    if (!mime) {
        m_snapshot = Snapshot{stamp.value_or(0), {}, {}, {}, {}};
        return &*m_snapshot;
    }
    const QStringList offered = mime->formats();
    // No format at all from another program's clipboard is a failed answer; formats we do not
    // read are an answer too.
    if (offered.isEmpty() && foreignOwner())
        return nullptr;
    Snapshot taken;
    taken.stamp = stamp.value_or(0);
    if (offered.contains(u"text/uri-list"_s))
        taken.files = fileUrls(*mime);
    taken.items = itemsWith(*mime, offered, taken.files);
    m_snapshot = std::move(taken);
    return &*m_snapshot;
}

QCoro::Task<std::optional<QList<Clipboard::Item>>> SystemClipboard::items()
{
    const Snapshot *taken = snapshot(!changeStamp());
    if (!taken)
        co_return std::nullopt;
    co_return std::optional<QList<Item>>(taken->items); // a copy: the snapshot stays
}

QCoro::Task<std::optional<QString>> SystemClipboard::readText(qsizetype item)
{
    Snapshot *taken = snapshot(false);
    if (!taken || item < 0)
        co_return std::nullopt;
    if (item >= taken->items.size() || !taken->items.at(item).offers(Format::PlainText))
        co_return QString(); // nothing to read: an answer, not a failure
    if (!taken->text) {
        const QMimeData *mime = currentMime();
        if (!mime)
            co_return std::nullopt;
        QString text = mime->text();
        // Qt answers a failed or timed-out transfer with an empty text; it is asked again. A
        // list of files alone has no text to transfer: its empty text is an answer.
        if (text.isEmpty() && mime->hasFormat(u"text/plain"_s))
            co_return std::nullopt;
        taken->text = std::move(text);
    }
    co_return std::optional<QString>(*taken->text);
}

QCoro::Task<std::optional<QUrl>> SystemClipboard::readFileUrl(qsizetype item)
{
    const Snapshot *taken = snapshot(false);
    if (!taken || item < 0 || item >= taken->files.size())
        co_return std::nullopt;
    co_return std::optional<QUrl>(taken->files.at(item));
}

QCoro::Task<std::optional<QByteArray>> SystemClipboard::readImage(qsizetype item, Format format)
{
    Snapshot *taken = snapshot(false);
    if (!taken || item < 0)
        co_return std::nullopt;
    // The files of one copy share the contents' one image: it is transferred once.
    if (const auto cached = taken->images.constFind(format); cached != taken->images.cend())
        co_return std::optional<QByteArray>(*cached);
    const QMimeData *mime = currentMime();
    if (!mime)
        co_return std::nullopt;
    QByteArray data = imageData(*mime, format);
    if (!data.isEmpty())
        taken->images.insert(format, data);
    co_return data;
}

void SystemClipboard::setText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

void SystemClipboard::setImageFile(const QUrl &file, const QByteArray &encodedImage)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto *mime = new QMimeData;
    mime->setUrls({file});
    const QImage image = QImage::fromData(encodedImage);
    if (!image.isNull())
        mime->setImageData(image);
    clipboard->setMimeData(mime, QClipboard::Clipboard); // the clipboard owns it
}

void SystemClipboard::clear()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->clear(QClipboard::Clipboard);
}
