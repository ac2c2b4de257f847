// Fuzz target for the stream readers and the JSON repair. The first byte picks the size of the
// reads; the rest is the answer. Whatever the reads look like, every reader must hand out the
// same records as for the whole answer in one read, text that parses must leave the repair
// unchanged, and the one-pass chunk reader must agree with the full JSON parser.
#include "services/protocol/chat_chunk.h"
#include "services/protocol/chat_stream_decoder.h"
#include "services/protocol/stream_readers.h"
#include "services/protocol/streaming_json.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

template <typename Reader>
QStringList readInPieces(const QString &text, qsizetype piece)
{
    Reader reader;
    QStringList out;
    for (qsizetype at = 0; at < text.size(); at += piece)
        out += reader.feed(text.mid(at, piece));
    return out;
}

template <typename Reader>
QStringList readWhole(const QString &text)
{
    Reader reader;
    return reader.feed(text);
}

QStringList eventTexts(const QList<Json> &events)
{
    QStringList texts;
    for (const Json &event : events)
        texts.append(json::dump(event));
    return texts;
}

// Where the one-pass reader answers, the full parser accepts the text and reads the same members.
void checkChunkScan(QStringView data)
{
    if (const std::optional<ChatChunk> scanned = ChatChunk::scan(data)) {
        const std::optional<Json> parsed = json::parse(data.toString());
        check(parsed.has_value());
        check(ChatChunk::fromJson(*parsed) == *scanned);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(silenced);
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] % 17 + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromUtf8(bytes);

    checkChunkScan(text);
    for (const QStringView line : QStringView(text).split(u'\n'))
        checkChunkScan(line);

    check(readInPieces<NdjsonReader>(text, piece) == readWhole<NdjsonReader>(text));

    {
        JsonDocumentReader pieces;
        QStringList documents;
        for (qsizetype at = 0; at < text.size(); at += piece)
            documents += pieces.feed(text.mid(at, piece));
        documents.append(pieces.finish());
        JsonDocumentReader whole;
        QStringList expected = whole.feed(text);
        expected.append(whole.finish());
        check(documents == expected);
    }

    {
        ChatStreamDecoder pieces;
        QList<Json> events;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            events += pieces.feed(bytes.mid(at, piece));
        events += pieces.finish();
        ChatStreamDecoder whole;
        QList<Json> expected = whole.feed(bytes);
        expected += whole.finish();
        check(eventTexts(events) == eventTexts(expected));
    }

    const QString repaired = streaming_json::completeStreamingJson(text);
    if (streaming_json::isValidJson(text))
        check(repaired == text);
    // Repairing a repaired text that parses changes nothing.
    if (streaming_json::isValidJson(repaired))
        check(streaming_json::completeStreamingJson(repaired) == repaired);
    return 0;
}
