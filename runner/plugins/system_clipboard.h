#pragma once

#include "host_api/clipboard.h"

#include <QMap>
#include <QMimeData>

// The clipboard over QClipboard (X11 CLIPBOARD selection). Qt's X11 reads are synchronous and
// bounded by Qt's own 5 s; the callers' shorter limits cannot cut them. Each file URL is one
// item; otherwise the contents are one item. A failed or timed-out transfer reads as nullopt.
// Every value is transferred once per change and kept until the next one: a list of thousands of
// files is read item by item by two readers, and each transfer carries the whole list. Where
// changes pass unnoticed (no change stamp), each listing takes the contents afresh.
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

    // The items a set of clipboard contents offers. With files, the text of the contents (the
    // list itself, usually) belongs to the first item alone.
    static QList<Item> itemsOf(const QMimeData &mime);
    static QByteArray imageData(const QMimeData &mime, Format format);

private:
    // The contents as one listing saw them; values are filled in as they are first read.
    struct Snapshot
    {
        quint64 stamp = 0; // m_changes when taken
        QList<Item> items;
        QList<QUrl> files; // item i's file, for the first files.size() items
        std::optional<QString> text;
        QMap<Format, QByteArray> images;
    };

    static QList<Item> itemsWith(const QMimeData &mime, const QStringList &offered,
                                 const QList<QUrl> &files);
    // The snapshot of the current contents, taken anew when the stamp moved since (or always,
    // with `fresh`); null when the clipboard cannot be listed.
    Snapshot *snapshot(bool fresh);

    quint64 m_changes = 0; // the clipboard's change notices
    mutable std::optional<bool> m_notified; // whether they cover other programs' changes
    std::optional<Snapshot> m_snapshot;
};
