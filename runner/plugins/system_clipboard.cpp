#include "plugins/system_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>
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

// Whether another program holds the clipboard: then a listing without any format is a failed or
// slow answer, not an empty clipboard (every owner offers at least one format).
bool foreignOwner()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    xcb_connection_t *connection = xcbConnection();
    if (!clipboard || !connection || clipboard->ownsClipboard())
        return false;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static constexpr char kName[] = "CLIPBOARD";
        Reply<xcb_intern_atom_reply_t> interned(xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr));
        if (!interned)
            return false;
        atom = interned->atom;
    }
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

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
    // On X11 every format question about another client's contents is a round trip to the
    // server; the watcher asks every second, so the list is read once and looked up here.
    const QStringList offered = mime.formats();
    const bool hasUrls = offered.contains(u"text/uri-list"_s);
    QList<Format> shared;
    if (offered.contains(u"text/plain"_s) || hasUrls)
        shared.append(Format::PlainText);
    for (const Format format : {Format::Png, Format::Jpeg, Format::WebP, Format::Gif}) {
        if (offered.contains(mimeTypeOf(format)))
            shared.append(format);
    }
    // Image data that only Qt knows as a QImage (our own contents) can be encoded as PNG.
    if (offered.contains(u"application/x-qt-image"_s) && !shared.contains(Format::Png))
        shared.append(Format::Png);

    // KDE's convention, also followed by KeePassXC and other password managers.
    const QString hint = u"x-kde-passwordManagerHint"_s;
    const bool secret = offered.contains(hint) && mime.data(hint) == QByteArrayLiteral("secret");
    const QList<QUrl> files = hasUrls ? fileUrls(mime) : QList<QUrl>();
    QList<Item> items;
    for (qsizetype i = 0; i < files.size(); ++i) {
        Item item{{Format::FileUrl}, secret};
        item.formats.append(shared);
        items.append(item);
    }
    if (items.isEmpty() && !offered.isEmpty())
        items.append(Item{shared, secret});
    return items;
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

QCoro::Task<std::optional<QList<Clipboard::Item>>> SystemClipboard::items()
{
    const QMimeData *mime = currentMime();
    if (!mime)
        co_return QList<Item>();
    // No format at all from another program's clipboard is a failed answer; formats we do not
    // read are an answer too.
    if (mime->formats().isEmpty() && foreignOwner())
        co_return std::nullopt;
    co_return itemsOf(*mime);
}

QCoro::Task<std::optional<QString>> SystemClipboard::readText(qsizetype item)
{
    const QMimeData *mime = currentMime();
    if (!mime || item < 0)
        co_return std::nullopt;
    QString text = mime->text();
    // Qt answers a failed or timed-out transfer with an empty text.
    if (text.isEmpty() && mime->hasText())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<QUrl>> SystemClipboard::readFileUrl(qsizetype item)
{
    const QMimeData *mime = currentMime();
    if (!mime)
        co_return std::nullopt;
    const QList<QUrl> files = fileUrls(*mime);
    if (item < 0 || item >= files.size())
        co_return std::nullopt;
    co_return files.at(item);
}

QCoro::Task<std::optional<QByteArray>> SystemClipboard::readImage(qsizetype item, Format format)
{
    const QMimeData *mime = currentMime();
    if (!mime || item < 0)
        co_return std::nullopt;
    co_return imageData(*mime, format);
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
