#pragma once

#include "host_api/host_api_export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcorotask.h>

#include <optional>

// The system clipboard, read item by item. An item is what the clipboard offers as one thing: a
// text, an image or one file. Reads may be slow when another program owns the clipboard, so
// every read is asynchronous; nullopt means the platform failed. Main thread only.
class HOST_API_EXPORT Clipboard : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kPluginName = "clipboard";

    enum class Format {
        PlainText,
        FileUrl,
        Png,
        Jpeg,
        WebP,
        Gif
    };

    struct Item
    {
        QList<Format> formats;
        // A password manager marked the copy secret: it may be used, never kept.
        bool secret = false;
        bool offers(Format format) const { return formats.contains(format); }
    };

    ~Clipboard() override;

    // The items on the clipboard now, in the platform's order.
    virtual QCoro::Task<std::optional<QList<Item>>> items() = 0;
    virtual QCoro::Task<std::optional<QString>> readText(qsizetype item) = 0;
    virtual QCoro::Task<std::optional<QUrl>> readFileUrl(qsizetype item) = 0;
    // The item's data in that encoded image format.
    virtual QCoro::Task<std::optional<QByteArray>> readImage(qsizetype item, Format format) = 0;

    virtual void setText(const QString &text) = 0;
    // One image file: its file URL together with its encoded image data.
    virtual void setImageFile(const QUrl &file, const QByteArray &encodedImage) = 0;
    virtual void clear() = 0;

    // Rises with every change notice of the platform. Where those notices cover every change
    // (X11 with XFixes), an equal stamp means unchanged contents and a poll may skip its reads;
    // nullopt where a change can pass unnoticed, so only reading tells.
    virtual std::optional<quint64> changeStamp() const { return std::nullopt; }

Q_SIGNALS:
    // The clipboard's contents changed, by this process or another one.
    void changed();
};
