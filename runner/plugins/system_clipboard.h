#pragma once

#include "host_api/clipboard.h"

#include <QMimeData>

// The clipboard over QClipboard (X11 CLIPBOARD selection). Qt's X11 reads are synchronous and
// bounded by Qt's own 5 s; the callers' shorter limits cannot cut them. Each file URL is one
// item; otherwise the contents are one item. A failed or timed-out transfer reads as nullopt.
// Main thread only.
class SystemClipboard final : public Clipboard
{
    Q_OBJECT

public:
    SystemClipboard();

    QCoro::Task<std::optional<QList<Item>>> items() override;
    QCoro::Task<std::optional<QString>> readText(qsizetype item) override;
    QCoro::Task<std::optional<QUrl>> readFileUrl(qsizetype item) override;
    QCoro::Task<std::optional<QByteArray>> readImage(qsizetype item, Format format) override;
    void setText(const QString &text) override;
    void setImageFile(const QUrl &file, const QByteArray &encodedImage) override;
    void clear() override;
    std::optional<quint64> changeStamp() const override;

    // The items a set of clipboard contents offers.
    static QList<Item> itemsOf(const QMimeData &mime);
    static QByteArray imageData(const QMimeData &mime, Format format);

private:
    quint64 m_changes = 0; // the clipboard's change notices
    mutable std::optional<bool> m_notified; // whether they cover other programs' changes
};
