#pragma once

// A clipboard history for benchmarks: its store in a folder of its own, a fake clipboard, the
// reader and the provider over them; and many entries put into the store at once.
#include "bench_stores.h"
#include "clipboard/clipboard_manager.h"
#include "db/clipboard_database.h"
#include "providers/clipboard_history_provider.h"
#include "support/fake_desktop.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace bench {

// One stored entry: a text or a path, its kind and its marks.
struct ClipboardEntry
{
    std::optional<QString> text;
    std::optional<QString> path;
    QString kind;
    bool favorite = false;
    bool pinned = false;
};

struct ClipboardHistoryStore
{
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<ClipboardDatabase> db;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::unique_ptr<ClipboardManager> manager;
    std::unique_ptr<ClipboardHistoryProvider> provider;

    explicit ClipboardHistoryStore(const QString &fileName = QStringLiteral("clipboard_history.db"))
        : path(dir.filePath(fileName))
        , db(std::make_unique<ClipboardDatabase>(path))
    {}

    // Stores `count` entries, entry(i) the i-th newest, 25 s apart (100,000 span about 29 days).
    void fill(int count, const std::function<ClipboardEntry(int)> &entry)
    {
        (void)db->queryPage(0, {}); // the store makes the schema
        const auto nullable = [](const std::optional<QString> &value) {
            return value ? QVariant(*value) : QVariant(QMetaType::fromType<QString>());
        };
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        fillTable(path,
                  QStringLiteral("INSERT INTO clipboard_items (id, group_id, text_content, "
                                 "file_path, content_type, is_favorite, is_pinned, created_at, "
                                 "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  count, [&](QSqlQuery &insert, int i) {
                      const ClipboardEntry made = entry(i);
                      const qint64 at = now - qint64(i) * 25;
                      insert.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
                      insert.addBindValue(QString::number(i));
                      insert.addBindValue(nullable(made.text));
                      insert.addBindValue(nullable(made.path));
                      insert.addBindValue(made.kind);
                      insert.addBindValue(made.favorite ? 1 : 0);
                      insert.addBindValue(made.pinned ? 1 : 0);
                      insert.addBindValue(at);
                      insert.addBindValue(at);
                  });
    }

    // Starts the reader and the provider over what the store holds now: the first page is read.
    void start()
    {
        manager = std::make_unique<ClipboardManager>([this] { return clipboard; });
        ClipboardDatabase *database = db.get();
        provider = std::make_unique<ClipboardHistoryProvider>(
                *manager, [this] { return std::shared_ptr<Clipboard>(clipboard); },
                [] { return true; }, [database] { return database; });
        provider->init();
    }
};

} // namespace bench
