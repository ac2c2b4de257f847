/*
 * Follows an engine's answer from raw network bytes through framing, decoding and repair to the
 * result a card shows, and checks the requests that ask for such answers. Most tests are tables of
 * a body and the events it must give; for many of them cutsOf() splits the body in several ways,
 * and the events must come out the same for each. Events are compared as dumped JSON text, so the
 * order of members counts as well as their values. Decoders and readers carry state from one feed
 * to the next, so a new one is made for each body or way of cutting, and finish() comes after the
 * last piece.
 */
#include "core/json.h"
#include "models/language_data.h"
#include "services/protocol/chat_chunk.h"
#include "services/protocol/chat_results.h"
#include "services/protocol/chat_stream_decoder.h"
#include "services/protocol/engine_requests.h"
#include "services/protocol/raw_content.h"
#include "services/protocol/stream_readers.h"
#include "services/protocol/streaming_json.h"
#include "services/translation_service.h"
#include "support/message_capture.h"
#include "support/recorded_answers.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QRandomGenerator>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Reads a null-terminated UTF-8 literal, which lets the tables use the recorded char constants and
// Chinese text in the same way as their own strings.
QString u8(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Feeds the reads one after the other and collects everything the reader hands out.
template <typename Reader>
QStringList feedAll(Reader &reader, const QStringList &reads)
{
    QStringList out;
    // finish() is left to the caller, so a test can look at the unfinished tail by itself after
    // the complete items.
    for (const QString &read : reads)
        out += reader.feed(read);
    return out;
}

// Cuts are offsets in ascending order, and n cuts give n + 1 pieces: "abcd" with cuts 1 and 3
// gives "a", "bc" and "d". No cuts give the whole body as one piece.
QByteArrayList splitBytes(const QByteArray &bytes, const QList<int> &cuts)
{
    QByteArrayList pieces;
    int start = 0;
    for (int cut : cuts) {
        pieces.append(bytes.mid(start, cut - start));
        start = cut;
    }
    pieces.append(bytes.mid(start));
    return pieces;
}

// Ways the network may cut a body: whole, byte by byte, and at random points (fixed seeds).
QList<std::pair<QString, QByteArrayList>> cutsOf(const QByteArray &body)
{
    // An empty body still gets its one way with one empty piece, so the empty-answer row runs
    // through the decoder like the others.
    QList<std::pair<QString, QByteArrayList>> ways{{u"whole"_s, {body}}};
    QList<int> everyByte;
    // Starts at 1 because a cut at 0 would give an empty first piece; size - 1 cuts give one piece
    // per byte, which splits multi-byte characters and line ends too.
    for (int i = 1; i < body.size(); ++i)
        everyByte.append(i);
    ways.append({u"byte by byte"_s, splitBytes(body, everyByte)});
    // The range bounded(1, size) is empty for a body of one byte, so such a body gets no random
    // cuts. The seed is part of the way's name, which makes a failing split easy to repeat.
    for (quint32 seed = 1; seed <= 8 && body.size() > 1; ++seed) {
        QRandomGenerator random(seed);
        QList<int> cuts;
        // The upper limit is exclusive, so there are 1 to 11 cuts, at offsets from 1 to size - 1.
        for (int i = random.bounded(1, 12); i > 0; --i)
            cuts.append(random.bounded(1, int(body.size())));
        // splitBytes() needs ascending offsets, and the same offset drawn twice would put an empty
        // piece in between; std::unique drops neighbours only, hence the sort before it.
        std::ranges::sort(cuts);
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        ways.append({u"random cuts, seed "_s + QString::number(seed), splitBytes(body, cuts)});
    }
    return ways;
}

// The decoder's events of a body read in the given pieces, up to the end of the answer.
QStringList decodedEvents(const QByteArrayList &pieces, const QString &userText = QString())
{
    ChatStreamDecoder decoder;
    // Set before the first piece, since markers are judged against the user's text while the
    // pieces are read.
    decoder.setUserText(userText);
    QList<Json> events;
    for (const QByteArray &piece : pieces)
        events += decoder.feed(piece);
    // Some events exist only here: a body that is no stream is read at the end, and an answer that
    // stopped without a proper end is reported then.
    events += decoder.finish();
    QStringList texts;
    for (const Json &event : events)
        texts.append(json::dump(event));
    return texts;
}

// One chunk of a chat stream whose delta holds this content.
QByteArray contentChunk(const char *content)
{
    // The blank line ends the event, so several of these can be joined with + and still count as
    // separate chunks.
    return "data: "
            + json::dumpUtf8(Json{{"choices", Json::array({{{"delta", {{"content", content}}}}})}})
            + "\n\n";
}

// The member order is that of events made from "choices" chunks. Typed events such as
// "response.output_text.delta" put "text" first, so the rows for them spell their events out.
QString partialEvent(const char *text)
{
    return json::dump(Json{{"isPartial", true}, {"text", text}});
}

QString completedEvent()
{
    return u"{\"text\":\"\",\"isPartial\":false,\"completed\":true}"_s;
}

// The code is the text "-1" whatever the server sent: an error object with code 404 gives the same
// "-1", and just the message differs.
QString errorEvent(const QString &message)
{
    return json::dump(Json{{"error", message.toStdString()}, {"errorCode", "-1"}});
}

// An answer that ended without being complete, and how.
QString endedEvent(const char *reason, const QString &detail = QString())
{
    // Built by the decoder's own function, so the tables check which reason and detail an answer
    // ends with, not how the message for it is worded.
    return json::dump(ChatStreamDecoder::endedEvent(reason, detail));
}

// A result as the card shows it; every read makes a new id, so it is left out.
QString shown(const std::optional<LearningTranslationResult> &result)
{
    // Angle brackets make this text impossible as a dumped object, so "no result" cannot be taken
    // for a result.
    if (!result)
        return u"<none>"_s;
    Json object = result->toJson();
    object.erase("id");
    return json::dump(object);
}

// Builds a complete study of the wanted length: about 100 characters for each meaning, with
// escaped quotes inside a usage. A reader that took such a quote for the end of the string would
// lose count of the brackets after it.
QString learningAnswer(int meanings)
{
    QString answer = u8("{\"basic_translation\":\"苹果\",\"phonetic_us\":\"ˈæpəl\",")
            + u8("\"word_details\":{\"word\":\"apple\",\"meanings\":[");
    for (int i = 0; i < meanings; ++i) {
        answer += (i ? u","_s : QString())
                + u8("{\"part_of_speech\":\"n.\",\"usages\":[\"a round fruit, \\\"red\\\"\",")
                + u8("\"the tree\"],\"examples\":[\"An apple a day - 一天一苹果\"]}");
    }
    // The summary has brackets and braces inside its string on purpose; they must not be counted
    // when the end of the object is looked for.
    return answer + u8("]},\"context_summary\":\"常见水果 [fruit] {common}\"}");
}

} // namespace

// A slot ending in _data fills the table of the slot named like it without the ending, and Qt Test
// runs that slot once per row. QFETCH finds columns by name, so name and type must agree in both
// places.
class TestStreamParsing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ndjsonLines_data()
    {
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("pending");
        const QString a = u"{\"content\":\"a\"}"_s;
        const QString b = u"{\"content\":\"b\"}"_s;
        // The first read ends inside a key and gives nothing by itself; the record comes out once
        // the line feed has arrived.
        QTest::newRow("split mid-record")
                << QStringList{u"{\"cont"_s, u"ent\":\"a\"}\n"_s} << QStringList{a} << QString();
        QTest::newRow("two records in one read")
                << QStringList{a + u"\n"_s + b + u"\n"_s} << QStringList{a, b} << QString();
        // A complete object is not handed out before its line feed: after the first read it is
        // still pending, and the second read, a line feed alone, releases it.
        QTest::newRow("line feed alone in its own read")
                << QStringList{a, u"\n"_s, b, u"\n"_s} << QStringList{a, b} << QString();
        // Lines of white space give no record, and the blanks and the carriage return around a
        // record are not part of it.
        QTest::newRow("white space and empty lines")
                << QStringList{u"  \n\r\n"_s, u"  "_s + a + u" \r\n\n"_s} << QStringList{a}
                << QString();
        // The start of the second record is neither handed out nor lost: pending() gives it back
        // as it came.
        QTest::newRow("unfinished last line")
                << QStringList{a + u"\n{\"con"_s} << QStringList{a} << u"{\"con"_s;
    }
    void ndjsonLines()
    {
        QFETCH(QStringList, reads);
        QFETCH(QStringList, lines);
        QFETCH(QString, pending);
        NdjsonReader reader;
        QCOMPARE(feedAll(reader, reads), lines);
        QCOMPARE(reader.pending(), pending);
    }

    void jsonDocuments_data()
    {
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<QString>("rest");
        const QString one = u8("{\"trans_result\":[{\"src\":\"a\",\"dst\":\"甲\"}]}");
        // The strings of this document hold a closing brace and an escaped quote followed by a
        // bracket, the characters that would end it too early if strings were not followed.
        const QString two = u8("{\"trans_result\":[{\"src\":\"b}\",\"dst\":\"乙\\\"]\"}]}");
        QTest::newRow("one per read")
                << QStringList{one, two} << QStringList{one, two} << QString();
        // Nothing stands between the two documents, so the end of the first is known from its
        // closing brace alone.
        QTest::newRow("two in one read")
                << QStringList{one + two} << QStringList{one, two} << QString();
        // The first 25 characters end just after the quote that opens "b}", so the next read
        // begins inside a string and its brace must not close anything. The second cut falls
        // inside the key "dst".
        QTest::newRow("split inside a string with brackets")
                << QStringList{two.left(25), two.mid(25, 7), two.mid(32)} << QStringList{two}
                << QString();
        // The backslash is the last character of the first read, so the reader must remember that
        // the quote opening the next read is escaped.
        QTest::newRow("split after an escape")
                << QStringList{two.left(two.indexOf(u'\\') + 1), two.mid(two.indexOf(u'\\') + 1)}
                << QStringList{two} << QString();
        QTest::newRow("white space between")
                << QStringList{u"\n "_s + one + u"\n"_s, u" \n"_s} << QStringList{one} << QString();
        // Text outside any document is handed out trimmed as an item of its own. The last one,
        // "tail", has nothing after it that would end it, so it stays back for finish().
        QTest::newRow("text that is no document") << QStringList{u"oops\n"_s + one, u"tail"_s}
                                                  << QStringList{u"oops"_s, one} << u"tail"_s;
        // Here no line end parts the two; the opening brace itself ends the stray text.
        QTest::newRow("text up to a brace")
                << QStringList{u"oops"_s + one} << QStringList{u"oops"_s, one} << QString();
        // A document that is not closed does not come out of feed(); finish() gives its start as
        // the rest.
        QTest::newRow("cut-off document at the end")
                << QStringList{one + u"{\"trans"_s} << QStringList{one} << u"{\"trans"_s;
    }
    void jsonDocuments()
    {
        QFETCH(QStringList, reads);
        QFETCH(QStringList, documents);
        QFETCH(QString, rest);
        JsonDocumentReader reader;
        QCOMPARE(feedAll(reader, reads), documents);
        QCOMPARE(reader.finish(), rest);
        // The rest is given out once; asking again gives an empty text, so a caller cannot handle
        // the same tail twice.
        QCOMPARE(reader.finish(), QString());
    }

    void sseSplitAnywhere_data()
    {
        QTest::addColumn<QList<int>>("cuts");
        const QByteArray body = sseBody();
        QTest::newRow("whole") << QList<int>{};
        // Falls three letters into the word "content", so neither piece holds the whole key.
        QTest::newRow("mid-line") << QList<int>{int(body.indexOf("content")) + 3};
        // The character takes three bytes in UTF-8, so the two cuts leave one byte in each of
        // three reads. Decoding each read by itself would give replacement characters instead of
        // 你.
        const int han = int(body.indexOf("\xe4\xbd\xa0")); // 你
        QTest::newRow("mid-character") << QList<int>{han + 1, han + 2};
        QList<int> everyByte;
        for (int i = 1; i < body.size(); ++i)
            everyByte.append(i);
        QTest::newRow("byte by byte") << everyByte;
    }
    void sseSplitAnywhere()
    {
        QFETCH(QList<int>, cuts);
        ChatStreamDecoder decoder;
        QList<Json> events;
        for (const QByteArray &piece : splitBytes(sseBody(), cuts))
            events += decoder.feed(piece);
        // Checked before the entries are indexed below; a wrong count ends the test here.
        QCOMPARE(events.size(), 4);
        // The content began with a blank and a line feed, which are dropped at the start of an
        // answer. The next event keeps its leading blank, as it parts two words.
        QCOMPARE(json::dump(events[0]), u8("{\"isPartial\":true,\"text\":\"你好\"}"));
        QCOMPARE(json::dump(events[1]), u8("{\"isPartial\":true,\"text\":\" 世界\"}"));
        QCOMPARE(json::dump(events[2]),
                 u8("{\"text\":\"\",\"isPartial\":false,\"completed\":true}"));
        // Lines after "[DONE]" are still read.
        QCOMPARE(json::dump(events[3]), u8("{\"isPartial\":true,\"text\":\"!\"}"));
    }

    void sseLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("events");
        // Reasoning and answer each lose the white space before their own first piece: "\n想" gives
        // "想", and "\n\n Hi" gives "Hi" although reasoning came earlier. The later piece " there"
        // keeps its blank.
        QTest::newRow("first piece loses leading space, reasoning alone")
                << QByteArray(
                           "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"\\n想\"}}]}\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"\\n\\n Hi\"}}]}\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\" there\"}}]}\n")
                << QStringList{u8("{\"isPartial\":true,\"reasoningContent\":\"想\"}"),
                               u8("{\"isPartial\":true,\"text\":\"Hi\"}"),
                               u8("{\"isPartial\":true,\"text\":\" there\"}")};
        // None of these lines may give an event or stop the reading: a comment, another field, a
        // field name in the wrong case, no choices, null or numeric content, text that is no JSON,
        // an array, and a typed event that carries no text.
        QTest::newRow("ignored lines")
                << QByteArray(": comment\nevent: message\nData: {\"choices\":[{\"delta\":"
                              "{\"content\":\"x\"}}]}\ndata: {\"choices\":[]}\n"
                              "data: {\"choices\":[{\"delta\":{\"content\":null}}]}\n"
                              "data: not json\ndata: [1]\ndata: {\"choices\":[{\"delta\":"
                              "{\"content\":7}}]}\ndata: {\"type\":\"response.created\"}\n")
                << QStringList{};
        // The ".done" event repeats the whole text and must add nothing, or the answer would stand
        // there twice. The empty delta gives no event either.
        QTest::newRow("typed events, carriage returns")
                << QByteArray(
                           "data: {\"type\":\"response.output_text.delta\",\"delta\":\"  A\"}\r\n"
                           "data: {\"type\":\"response.output_text.delta\",\"delta\":\" B\"}\r\n"
                           "data: {\"type\":\"response.output_text.delta\",\"delta\":\"\"}\r\n"
                           "data: {\"type\":\"response.output_text.done\",\"text\":\"A B\"}\r\n"
                           "data: {\"type\":\"response.completed\"}\r\n")
                << QStringList{u8("{\"text\":\"A\",\"isPartial\":true}"),
                               u8("{\"text\":\" B\",\"isPartial\":true}"),
                               u8("{\"text\":\"\",\"isPartial\":false,\"completed\":true}")};
        // Without a line end the line may still grow, so feed() holds it back although the JSON in
        // it is already complete.
        QTest::newRow("unfinished last line is dropped")
                << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}")
                << QStringList{};
    }
    void sseLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, events);
        ChatStreamDecoder decoder;
        QStringList texts;
        // Only feed() runs here, so the tables show what the lines give by themselves, without the
        // event that finish() adds for the way an answer ended.
        for (const Json &event : decoder.feed(body))
            texts.append(json::dump(event));
        QCOMPARE(texts, events);
    }

    // The events of a server-sent event stream, however cut: the data of "data:" lines with or
    // without the blank after the colon, the lines of one field joined, every kind of line end,
    // a byte-order mark, the event's name, and llama.cpp's "error:" field.
    void sseEvents_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("events"); // name, "|", data
        QTest::newRow("blank after the colon")
                << QByteArray("data: {\"a\":1}\n\n") << QStringList{u"|{\"a\":1}"_s};
        QTest::newRow("no blank") << QByteArray("data:{\"a\":1}\n\n")
                                  << QStringList{u"|{\"a\":1}"_s};
        QTest::newRow("[DONE] without a blank, CRLF")
                << QByteArray("data:[DONE]\r\n\r\n") << QStringList{u"|[DONE]"_s};
        // Both blanks after the colon are dropped, not just the first.
        QTest::newRow("two blanks, multi-byte text")
                << QByteArray("data:  \xe4\xbd\xa0\xe5\xa5\xbd\n") << QStringList{u8("|你好")};
        // An "event" field without data gives nothing, and "Data" and "datum" are not the field
        // "data": the name must match wholly and in its case.
        QTest::newRow("other fields, comments, other cases")
                << QByteArray(": data: x\nevent: data\nid: 1\nretry: 10\nData: x\ndatum: y\n")
                << QStringList{};
        // The literal is written in two parts so that the hex escape before it cannot take in the
        // letters that follow.
        QTest::newRow("byte-order mark before the first event")
                << QByteArray("\xef\xbb\xbf"
                              "data: {\"a\":1}\n\ndata: 2\n\n")
                << QStringList{u"|{\"a\":1}"_s, u"|2"_s};
        // Past the start of the stream the mark belongs to the field name, which is then no longer
        // "data", so the second line is ignored.
        QTest::newRow("a byte-order mark later is data") << QByteArray("data: 1\n\n\xef\xbb\xbf"
                                                                       "data: 2\n\n")
                                                         << QStringList{u"|1"_s};
        // Two carriage returns in a row are a line end and an empty line, which ends the event and
        // its name. The last one ends its line at once, though a line feed could still follow it.
        QTest::newRow("bare carriage returns")
                << QByteArray("event: e\rdata: {\"a\":1}\r\rdata: 2\r")
                << QStringList{u"e|{\"a\":1}"_s, u"|2"_s};
        // A carriage return with its line feed is one line end, not two; taken as two it would put
        // in empty lines.
        QTest::newRow("mixed line ends") << QByteArray("data: 1\r\n\ndata: 2\r\rdata: 3\n\r\n")
                                         << QStringList{u"|1"_s, u"|2"_s, u"|3"_s};
        // While a bracket is open the next "data:" line continues the field, joined by a line
        // feed. The "data:" line without a value adds an empty line, which gives the two line
        // feeds between "[1," and "2]}".
        QTest::newRow("one field over several lines")
                << QByteArray("data: {\"a\":\ndata: [1,\ndata:\ndata: 2]}\n\n")
                << QStringList{u"|{\"a\":\n[1,\n\n2]}"_s};
        // The brace on the first line stands in a string, so the object is still open there and
        // the second line belongs to it.
        QTest::newRow("a bracket inside a string does not close")
                << QByteArray("data: {\"a\":\"}\"\ndata: }\n\n")
                << QStringList{u"|{\"a\":\"}\"\n}"_s};
        // An empty line ends the event even with a bracket open. The broken start is handed on as
        // it is, and the next event begins afresh instead of being swallowed by it.
        QTest::newRow("an unclosed field ends with its event")
                << QByteArray("data: {\"a\":\n\ndata: 2\n\n")
                << QStringList{u"|{\"a\":"_s, u"|2"_s};
        // Strict framing would join these lines into one event. Each is complete by itself, so
        // each comes out by itself, which serves senders that leave out the empty lines.
        QTest::newRow("whole texts without blank lines between")
                << QByteArray("data: {\"a\":1}\ndata: [2]\ndata: x\n")
                << QStringList{u"|{\"a\":1}"_s, u"|[2]"_s, u"|x"_s};
        // The name holds up to the empty line, so the second event is unnamed again.
        QTest::newRow("names last until the event ends")
                << QByteArray("event: error\ndata: {\"a\":1}\n\ndata: 2\n\n")
                << QStringList{u"error|{\"a\":1}"_s, u"|2"_s};
        // An "error:" field is handed on as an event named "error", so what follows needs to know
        // one form only.
        QTest::newRow("error field")
                << QByteArray("data: 1\n\nerror: {\"code\":400}\n\ndata: [DONE]\n\n")
                << QStringList{u"|1"_s, u"error|{\"code\":400}"_s, u"|[DONE]"_s};
        // The line without an end does not come out, since more of it might follow.
        QTest::newRow("unfinished last line")
                << QByteArray("data: 1\n\ndata: 2") << QStringList{u"|1"_s};
    }
    void sseEvents()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, events);
        for (const auto &[way, pieces] : cutsOf(body)) {
            // A new reader for each way, because an unfinished line or a pending event name would
            // carry over into the next.
            SseEventReader reader;
            QStringList got;
            for (const QByteArray &piece : pieces) {
                for (const SseEvent &event : reader.feed(piece))
                    got.append(event.name + u'|' + event.data);
            }
            // QVERIFY2 rather than QCOMPARE, so that a failure names the way of cutting and lists
            // what came out.
            QVERIFY2(got == events, qPrintable(way + u": "_s + got.join(u" / "_s)));
        }
    }

    // Answers as real servers send them: the same events however the network cuts them. An
    // error ends the answer; an answer that is no stream is read whole at its end.
    void chatStreamForms_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("events");
        const auto partial = partialEvent;
        const QString done = completedEvent();
        // The "[DONE]" after the error adds no completed event: an answer ends once, and here it
        // ended with the error.
        QTest::newRow("vLLM: error frame, then [DONE]")
                << recorded::vllmErrorThenDone()
                << QStringList{errorEvent(u8(recorded::kVllmMessage))};
        QTest::newRow("OpenAI: error after text")
                << recorded::openAiErrorAfterText()
                << QStringList{partial("The"), errorEvent(u8(recorded::kOpenAiMessage))};
        // The chunk has both an error and a delta; the error decides, and the empty text gives no
        // event of its own.
        QTest::newRow("OpenRouter: error beside an empty delta")
                << recorded::openRouterErrorAfterText()
                << QStringList{partial("你好"), errorEvent(u8(recorded::kOpenRouterMessage))};
        // The text before the failure stays; the error comes after it as the last event.
        QTest::newRow("Responses: response.failed")
                << recorded::responsesFailed()
                << QStringList{u"{\"text\":\"Hi\",\"isPartial\":true}"_s,
                               errorEvent(u8(recorded::kResponsesMessage))};
        QTest::newRow("Responses: error event")
                << recorded::responsesErrorEvent()
                << QStringList{errorEvent(u"Something went wrong"_s)};
        // Reading stops at the error, so neither the later text nor "[DONE]" shows. "[DONE]" by
        // itself is no such stop: sseSplitAnywhere() still gets text after it.
        QTest::newRow("error as a text, lines after it")
                << QByteArray("data: {\"error\":\"rate limited\"}\n\n"
                              "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n\n"
                              "data: [DONE]\n\n")
                << QStringList{errorEvent(u"rate limited"_s)};
        QTest::newRow("data: without its blank")
                << recorded::dataWithoutBlank()
                << QStringList{partial("你好"), partial("，世界"), done};
        // The whole message comes as one partial event followed by the completed one, so a
        // receiver needs no second path for answers that are not streamed.
        QTest::newRow("not streamed: one chat completion")
                << recorded::notStreamed() << QStringList{partial("你好，世界"), done};
        // The JSON goes over many lines of which none is a "data:" line, so it can be read only
        // once the body has ended. Text and reasoning then share one event, and the line feeds
        // before the text are dropped.
        QTest::newRow("not streamed: written over lines, with reasoning")
                << QByteArray("{\n  \"id\": \"930c60df\",\n  \"object\": \"chat.completion\",\n"
                              "  \"model\": \"deepseek-reasoner\",\n  \"choices\": [\n    {\n"
                              "      \"index\": 0,\n      \"message\": {\n"
                              "        \"role\": \"assistant\",\n"
                              "        \"content\": \"\\n\\n\xe4\xbd\xa0\xe5\xa5\xbd\",\n"
                              "        \"reasoning_content\": \"\xe6\x83\xb3\"\n      },\n"
                              "      \"finish_reason\": \"stop\"\n    }\n  ]\n}\n")
                << QStringList{u8("{\"isPartial\":true,\"text\":\"你好\",\"reasoningContent\":"
                                  "\"想\"}"),
                               done};
        QTest::newRow("not streamed: an error object")
                << QByteArray("{\"error\":{\"code\":404,\"message\":\"No endpoints found for "
                              "gpt-x.\"}}")
                << QStringList{errorEvent(u"No endpoints found for gpt-x."_s)};
        // The tags are taken out and the page's own words go into the message, so a person sees
        // what the gateway said.
        QTest::newRow("not streamed: a web page")
                << QByteArray("<html><body>Bad gateway</body></html>\n")
                << QStringList{errorEvent(u8("API 返回的不是流式响应: Bad gateway"))};
        QTest::newRow("not streamed: a captive portal's page, its title")
                << recorded::captivePortalPage()
                << QStringList{
                           errorEvent(u8("API 返回的不是流式响应: ") + u8(recorded::kPortalTitle))};
        // With nothing to quote, the message ends without a colon.
        QTest::newRow("empty answer")
                << QByteArray() << QStringList{errorEvent(u8("API 返回的不是流式响应"))};

        // Thinking inside the content is the reasoning; the rest is the answer.
        const auto thought = [](const char *text) -> QString {
            // A piece with reasoning alone has no "text" member at all, not an empty one.
            return json::dump(Json{{"isPartial", true}, {"reasoningContent", text}});
        };
        // The tags themselves show in neither part. The line feed before the closing tag is still
        // thinking, so it gives a thought of its own, while the white space before "Bonjour" is
        // dropped.
        QTest::newRow("Groq, Qwen3: <think> in the content")
                << recorded::qwen3ThinkInContent()
                << QStringList{thought("The user"), thought(" wants French."), thought("\n"),
                               partial("Bonjour"),  partial(" le monde"),      done};
        // Part of a tag at the end of a chunk cannot be judged yet. It is held back until the next
        // chunk settles whether it is a tag or text.
        QTest::newRow("relay: tags split between chunks")
                << recorded::thinkTagsSplitByRelay()
                << QStringList{thought("The user wants"), thought(" French.\n"), partial("Bon"),
                               partial("jour le monde"), done};
        // One event holds both parts. The line feed after "<think>" goes as leading white space,
        // while the one after "Hm." stays, as white space is dropped at the start only.
        QTest::newRow("not streamed: <think> in one piece")
                << QByteArray("{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\","
                              "\"content\":\"<think>\\nHm.\\n</think>\\n\\nBonjour\"},"
                              "\"finish_reason\":\"stop\"}]}")
                << QStringList{json::dump(Json{{"isPartial", true},
                                               {"text", "Bonjour"},
                                               {"reasoningContent", "Hm.\n"}}),
                               done};
        const auto piece = contentChunk;
        // An opening tag counts just at the start of the answer; after "Use " the same letters are
        // text.
        QTest::newRow("a tag later in the text is text")
                << piece("Use ") + piece("<think> tags") + "data: [DONE]\n\n"
                << QStringList{partial("Use "), partial("<think> tags"), done};
        // Begins with the letters of the tag but goes on with "ing>", so it must come out whole
        // and open no thinking.
        QTest::newRow("a tag-like word is text")
                << piece("<thinking>") + piece(" aloud") + "data: [DONE]\n\n"
                << QStringList{partial("<thinking>"), partial(" aloud"), done};
        // "<thi" is held back as a possible tag. The end of the stream settles that it is none, so
        // it is given out then, without the line feed before it.
        QTest::newRow("half a tag at the end is text") << piece("\n<thi") + "data: [DONE]\n\n"
                                                       << QStringList{partial("<thi"), done};
        // The whole text and reasoning so far, where thinking was told apart late.
        const auto replaced = [](const char *text, const char *reasoning) -> QString {
            // "replace" tells the receiver to drop what it has shown and take these two texts
            // instead; after it, pieces are added on again.
            return json::dump(Json{{"isPartial", true},
                                   {"replace", true},
                                   {"text", text},
                                   {"reasoningContent", reasoning}});
        };
        // The pieces were shown as thinking, but a normal end without a closing tag means there
        // would be no answer at all. So all of it, with the opening tag and the held-back "</thi",
        // becomes the text, and the reasoning is emptied.
        QTest::newRow("an opened <think> never closed is the answer's own text")
                << piece("<think>Hm") + piece(".</thi") + "data: [DONE]\n\n"
                << QStringList{thought("Hm"), thought("."), replaced("<think>Hm.</thi", ""), done};
        QTest::newRow("a literal <think> answer, ended by its finish reason")
                << recorded::literalThinkAnswer()
                << QStringList{thought("is a tag"), replaced("<think> is a tag", ""), done};
        // Nothing marks the start of the thinking, so it is first shown as text. The closing tag
        // then moves all of it into the reasoning, and the text begins anew with the answer.
        QTest::newRow("vLLM, R1 distill: only the closing tag")
                << recorded::r1ClosingTagOnly()
                << QStringList{partial("Okay"),
                               partial(", the user"),
                               partial(" wants French.\n"),
                               replaced("", "Okay, the user wants French.\n"),
                               partial("Bonjour"),
                               done};
        // The start of the answer arrives together with the rest of the tag, so the replacement
        // already holds "Bon", and the next piece is simply added.
        QTest::newRow("closing tag split, the answer beside it")
                << recorded::closingTagSplit()
                << QStringList{partial("Okay, the user wants French.\n"),
                               replaced("Bon", "Okay, the user wants French.\n"), partial("jour"),
                               done};
        // The reasoning member gave "R." and the content before the tag "T."; the replacement
        // joins them in the order they came, since it stands for all the reasoning so far.
        QTest::newRow("reasoning member, then only a closing tag in the content")
                << QByteArray("data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"R.\"}}]}"
                              "\n\n")
                        + piece("T.</think>A") + "data: [DONE]\n\n"
                << QStringList{thought("R."), replaced("A", "R.T."), done};
        // The thinking is already closed, so a second closing tag must not turn the answer "A "
        // into reasoning.
        QTest::newRow("a closing tag after an opened one's answer is text")
                << piece("<think>T</think>A ") + piece("</think>") + "data: [DONE]\n\n"
                << QStringList{json::dump(Json{{"isPartial", true},
                                               {"text", "A "},
                                               {"reasoningContent", "T"}}),
                               partial("</think>"), done};
        // Cut by its length, the answer may well have been still thinking, so the thoughts stay
        // reasoning. Only a normal end turns them into text.
        QTest::newRow("length while thinking keeps the thinking")
                << recorded::lengthWhileThinking()
                << QStringList{thought("The user"), thought(" wants"),
                               endedEvent(ChatStreamDecoder::EndReason::kLength)};
        // Thoughts count as something read, so this ends as cut; unreadable is for streams that
        // gave neither text nor thoughts.
        QTest::newRow("closed while thinking: cut, not unreadable")
                << recorded::closedWhileThinking()
                << QStringList{thought("The user"), thought(" wants"),
                               endedEvent(ChatStreamDecoder::EndReason::kCut)};

        // Errors outside the "data:" field end the answer with the server's message.
        QTest::newRow("llama.cpp: error field after text, then [DONE]")
                << recorded::llamaCppErrorField()
                << QStringList{partial("Bon"), errorEvent(u8(recorded::kLlamaCppMessage))};
        QTest::newRow("gateway: error event with details, then [DONE]")
                << recorded::gatewayErrorEvent()
                << QStringList{errorEvent(u8(recorded::kGatewayMessage))};
        // Data that cannot be parsed is an error message all the same when the event is named
        // "error"; without that name the line would be skipped.
        QTest::newRow("error event whose data is no JSON")
                << QByteArray("event: error\ndata: upstream timed out\n\ndata: [DONE]\n\n")
                << QStringList{errorEvent(u"upstream timed out"_s)};
        // The error may be a plain text in place of an object with a message.
        QTest::newRow("error event naming its error")
                << QByteArray("event: error\ndata: {\"error\":\"overloaded\"}\n\n")
                << QStringList{errorEvent(u"overloaded"_s)};

        // How the answer ended.
        QTest::newRow("OpenAI: finish_reason length")
                << recorded::finishReasonLength()
                << QStringList{partial("Bonjour"), partial(" le"),
                               endedEvent(ChatStreamDecoder::EndReason::kLength)};
        QTest::newRow("Azure: finish_reason content_filter")
                << recorded::azureContentFilter()
                << QStringList{partial("Bonjour"),
                               endedEvent(ChatStreamDecoder::EndReason::kContentFilter)};
        // The text of the closing chunk is given out before the end is reported; taking up the
        // finish reason first would lose the "a".
        QTest::newRow("the last piece beside length")
                << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"a\"},"
                              "\"finish_reason\":\"length\"}]}\n\ndata: [DONE]\n\n")
                << QStringList{partial("a"), endedEvent(ChatStreamDecoder::EndReason::kLength)};
        // The typed stream's own way of stopping early comes out with the same reason as a finish
        // reason of "length".
        QTest::newRow("Responses: response.incomplete")
                << recorded::responsesIncomplete()
                << QStringList{u"{\"text\":\"Hi\",\"isPartial\":true}"_s,
                               endedEvent(ChatStreamDecoder::EndReason::kLength)};
        // A reason the decoder has no case for is not dropped: it goes along as the detail, so the
        // card can name it.
        QTest::newRow("Responses: incomplete for another reason")
                << QByteArray("data: {\"type\":\"response.incomplete\",\"response\":{"
                              "\"incomplete_details\":{\"reason\":\"server_busy\"}}}\n\n")
                << QStringList{
                           endedEvent(ChatStreamDecoder::EndReason::kIncomplete, u"server_busy"_s)};
        QTest::newRow("not streamed: finish_reason length")
                << QByteArray("{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\","
                              "\"content\":\"Bonjour\"},\"finish_reason\":\"length\"}]}")
                << QStringList{partial("Bonjour"),
                               endedEvent(ChatStreamDecoder::EndReason::kLength)};
        // The stream is well formed but nothing in it is known to the decoder. Without this end
        // the user would see an empty answer that counts as complete.
        QTest::newRow("Messages-style stream: nothing to read")
                << recorded::messagesStream()
                << QStringList{endedEvent(ChatStreamDecoder::EndReason::kUnreadable)};
        // A proper end mark does not make an answer: without text before it, it counts as
        // unreadable rather than completed.
        QTest::newRow("[DONE] alone: nothing to read")
                << QByteArray("data: [DONE]\n\n")
                << QStringList{endedEvent(ChatStreamDecoder::EndReason::kUnreadable)};
        // White space before the first text is dropped, so no piece was shown. With nothing read
        // this is unreadable, not cut.
        QTest::newRow("white space alone: nothing to read")
                << piece("\n\n") + piece(" ")
                << QStringList{endedEvent(ChatStreamDecoder::EndReason::kUnreadable)};
        // A finish reason of "stop" does not help either when the content is empty.
        QTest::newRow("not streamed: empty content")
                << QByteArray("{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\","
                              "\"content\":\"\"},\"finish_reason\":\"stop\"}]}")
                << QStringList{endedEvent(ChatStreamDecoder::EndReason::kUnreadable)};
        // Neither "[DONE]" nor a finish reason came, so the text may lack its end. It stays, and
        // the end is reported as cut.
        QTest::newRow("text without any end is cut")
                << piece("Bonjour")
                << QStringList{partial("Bonjour"), endedEvent(ChatStreamDecoder::EndReason::kCut)};
        QTest::newRow("closed cleanly without [DONE] or finish reason")
                << recorded::closedWithoutEnd()
                << QStringList{partial("Bonjour"), endedEvent(ChatStreamDecoder::EndReason::kCut)};
        QTest::newRow("Responses: no response.completed")
                << recorded::responsesWithoutCompleted()
                << QStringList{u"{\"text\":\"Hi\",\"isPartial\":true}"_s,
                               endedEvent(ChatStreamDecoder::EndReason::kCut)};
        // A normal finish reason is enough by itself to complete the answer; the end mark is not
        // required.
        QTest::newRow("finish_reason stop without [DONE]")
                << recorded::normalEndWithoutDone("stop") << QStringList{partial("Bonjour"), done};
        QTest::newRow("Together: eos")
                << recorded::normalEndWithoutDone("eos") << QStringList{partial("Bonjour"), done};
        // The same reason in capitals must count as a normal end as well.
        QTest::newRow("Gemini through a relay: STOP")
                << recorded::normalEndWithoutDone("STOP") << QStringList{partial("Bonjour"), done};
        QTest::newRow("relay of the Messages API: end_turn")
                << recorded::normalEndWithoutDone("end_turn")
                << QStringList{partial("Bonjour"), done};
        // An empty reason says nothing about the end, so this is judged as a stream that just
        // stopped.
        QTest::newRow("an empty finish_reason is none")
                << recorded::normalEndWithoutDone("")
                << QStringList{partial("Bonjour"), endedEvent(ChatStreamDecoder::EndReason::kCut)};
        QTest::newRow("Mistral: model_length")
                << recorded::normalEndWithoutDone("model_length")
                << QStringList{partial("Bonjour"),
                               endedEvent(ChatStreamDecoder::EndReason::kLength)};
        const auto finishedBy = [](const char *reason) {
            // For reasons known neither as normal ends nor as one of the other cases. The word
            // itself becomes the detail, so it reaches the user instead of passing for a completed
            // answer.
            return endedEvent(ChatStreamDecoder::EndReason::kFinishReason, u8(reason));
        };
        QTest::newRow("DeepSeek: insufficient_system_resource")
                << recorded::deepSeekInsufficientResource()
                << QStringList{partial("Bonjour"), finishedBy("insufficient_system_resource")};
        QTest::newRow("Zhipu: sensitive")
                << recorded::zhipuFinish("sensitive")
                << QStringList{partial("Bonjour"), finishedBy("sensitive")};
        QTest::newRow("Zhipu: network_error")
                << recorded::zhipuFinish("network_error")
                << QStringList{partial("Bonjour"), finishedBy("network_error")};
        QTest::newRow("Mistral: error") << recorded::mistralFinishError()
                                        << QStringList{partial("Bonjour"), finishedBy("error")};
        // An unknown reason is handled the same way in a body read whole: the text first, then the
        // end with the word.
        QTest::newRow("not streamed: an unknown finish reason")
                << QByteArray("{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\","
                              "\"content\":\"Bonjour\"},\"finish_reason\":\"abort\"}]}")
                << QStringList{partial("Bonjour"), finishedBy("abort")};
        // The last chunk has a finish reason but no delta, so the reason must be read even where
        // there is no text to go with it.
        QTest::newRow("Azure, asynchronous filter: the block has no delta")
                << recorded::azureAsynchronousFilter(true)
                << QStringList{partial("Bonjour"), partial(" le"),
                               endedEvent(ChatStreamDecoder::EndReason::kContentFilter)};
        // The chunks with annotations give no event, and they do not disturb the normal end.
        QTest::newRow("Azure, asynchronous filter: annotations, then stop")
                << recorded::azureAsynchronousFilter(false)
                << QStringList{partial("Bonjour"), partial(" le"), done};
        QTest::newRow("MiniMax: base_resp, not streamed")
                << recorded::miniMaxBaseResp()
                << QStringList{errorEvent(u"insufficient balance"_s)};
        QTest::newRow("MiniMax: base_resp in the stream")
                << recorded::miniMaxBaseRespInStream()
                << QStringList{partial("Bon"), errorEvent(u"rate limit exceeded(RPM)"_s)};

        // Framing the SSE standard allows.
        QTest::newRow("byte-order mark before the first event")
                << recorded::byteOrderMarkFirst()
                << QStringList{partial("Bon"), partial("jour"), done};
        QTest::newRow("bare carriage returns")
                << recorded::bareCarriageReturns()
                << QStringList{partial("你好"), partial("，世界"), done};
        QTest::newRow("data over several lines")
                << recorded::dataOverSeveralLines()
                << QStringList{partial("Bon"), partial("jour"), done};

        // Reasoning under its other names.
        QTest::newRow("vLLM, LM Studio, OpenRouter: delta.reasoning")
                << recorded::reasoningMember()
                << QStringList{thought("Think."), partial("Bonjour"), done};
        QTest::newRow("Mistral: thinking parts")
                << recorded::mistralThinkingParts()
                << QStringList{thought("Think."), partial("Bonjour"), done};
        // gpt-oss's channels passed through as content: read as the thinking is.
        QTest::newRow("gpt-oss, llama.cpp: channels in the content")
                << recorded::gptOssChannelsLlamaCpp()
                << QStringList{thought("The user"), thought(" wants French."), partial("Bon"),
                               partial("jour"), done};
        // Here the end token comes as part of the text and must not show in the answer.
        QTest::newRow("gpt-oss, mlx-lm: channels, the end token as text")
                << recorded::gptOssChannelsMlx()
                << QStringList{thought("The user wants"), thought(" French."), partial("Bonjour"),
                               done};
        // As with the tags, a channel token may be split between chunks, so its first part waits
        // for the rest before anything is shown.
        QTest::newRow("gpt-oss: tokens split by a relay")
                << recorded::gptOssTokensSplitByRelay()
                << QStringList{thought("Hm."), partial("Bon"), partial("jour"), done};
        // With its header gone the first message looks like an answer. The next header shows that
        // it was not, so the text shown is moved to the reasoning and the answer starts empty.
        QTest::newRow("gpt-oss: the first header cut off")
                << recorded::gptOssFirstHeaderCut()
                << QStringList{partial("The user"), partial(" wants French."),
                               replaced("", "The user wants French."), partial("Bonjour"), done};
        // A normal end with nothing but reasoning: as for the tag that is never closed, the words
        // become the answer so that the user gets something to read.
        QTest::newRow("gpt-oss: reasoning never ended, a normal end")
                << recorded::gptOssAnalysisUnended("\"stop\"")
                << QStringList{thought("The user"), thought(" wants"),
                               replaced("The user wants", ""), done};
        // The same pieces with another ending: cut by length they stay reasoning, as the answer
        // had simply not been reached.
        QTest::newRow("gpt-oss: reasoning never ended, cut by length")
                << recorded::gptOssAnalysisUnended("\"length\"")
                << QStringList{thought("The user"), thought(" wants"),
                               endedEvent(ChatStreamDecoder::EndReason::kLength)};
        // Without a channel name there is no sign of reasoning, so the message is shown at once,
        // without the tokens around it.
        QTest::newRow("a message naming no channel is the answer")
                << piece("<|start|>assistant<|message|>Bonjour<|end|>") + "data: [DONE]\n\n"
                << QStringList{partial("Bonjour"), done};

        // Normal ends under other names, and finish reasons that are none.
        QTest::newRow("TGI: eos_token")
                << recorded::tgiEosToken() << QStringList{partial("Bon"), partial("jour"), done};
        QTest::newRow("ERNIE through Qianfan: normal")
                << recorded::qianfanNormal() << QStringList{partial("Bonjour"), done};
        // Taken as a reason, the word "null" on the first chunk would end the answer after "Bon".
        QTest::newRow("relay: \"null\" as a text on every chunk")
                << recorded::relayFinishOnEveryChunk("null")
                << QStringList{partial("Bon"), partial("jour"), done};
        // The same for an empty text: it must neither end the answer early nor keep the proper end
        // from counting.
        QTest::newRow("relay: an empty text on every chunk")
                << recorded::relayFinishOnEveryChunk("")
                << QStringList{partial("Bon"), partial("jour"), done};

        // What the model said instead of an answer, and the answer among several choices.
        QTest::newRow("Responses: a refusal")
                << recorded::responsesRefusal()
                << QStringList{endedEvent(ChatStreamDecoder::EndReason::kRefusal,
                                          u8(recorded::kRefusal))};
        // The pieces of both choices arrive mixed in one stream; added together they would give
        // two answers woven into one.
        QTest::newRow("two choices: only the first is the answer")
                << recorded::twoChoices()
                << QStringList{partial("Bonjour"), partial(" le"), partial(" monde"), done};

        // The parts of one content list are sorted by type into one event: "T" is reasoning and
        // "Bon" is text. The reference and the bare 7 are passed over without failing the chunk.
        QTest::newRow("Mistral: text parts")
                << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":[{\"type\":"
                              "\"thinking\",\"thinking\":\"T\"},{\"type\":\"text\",\"text\":"
                              "\"Bon\"},{\"type\":\"reference\",\"reference_ids\":[1]},7]}}]}\n\n"
                              "data: [DONE]\n\n")
                << QStringList{json::dump(Json{{"isPartial", true},
                                               {"text", "Bon"},
                                               {"reasoningContent", "T"}}),
                               done};
    }
    void chatStreamForms()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, events);
        for (const auto &[way, pieces] : cutsOf(body)) {
            // decodedEvents() makes its own decoder, so nothing held back from one way of cutting
            // reaches the next.
            const QStringList got = decodedEvents(pieces);
            QVERIFY2(got == events, qPrintable(way + u":\n"_s + got.join(u'\n')));
        }
    }

    // An answer that is no stream is kept only up to a bound: past it the answer fails at once
    // and says the bound, whether it was a whole body or a stream's first line, however the
    // network cut it.
    void unstreamedAnswerIsBounded_data()
    {
        QTest::addColumn<QByteArray>("body");
        // 300 characters of content against a bound of 100: the limit is passed long before the
        // closing brace could come.
        QTest::newRow("a whole body")
                << "{\"choices\":[{\"message\":{\"content\":\"" + QByteArray(300, 'x') + "\"}}]}";
        // As long as the first line has no end, nothing from it has been read as a stream yet, so
        // the same bound holds for it.
        QTest::newRow("a stream's first line") << "data: {\"choices\":[{\"delta\":{\"content\":\""
                        + QByteArray(300, 'x') + "\"}}]}\n\ndata: [DONE]\n\n";
    }
    void unstreamedAnswerIsBounded()
    {
        QFETCH(QByteArray, body);
        for (const auto &[way, pieces] : cutsOf(body)) {
            // The bound is handed in small so that the rows can pass it with short bodies.
            ChatStreamDecoder decoder(100);
            QList<Json> events;
            for (const QByteArray &piece : pieces)
                events += decoder.feed(piece);
            events += decoder.finish();
            // One event and no more: neither the long text nor a completed event for the "[DONE]"
            // of the second row may follow, and finish() must not report the end a second time.
            QVERIFY2(events.size() == 1, qPrintable(way));
            QCOMPARE(json::dump(events.first()),
                     endedEvent(ChatStreamDecoder::EndReason::kOversized));
        }
    }
    void unstreamedAnswerWithinTheBound()
    {
        const QByteArray body =
                "{\"choices\":[{\"message\":{\"content\":\"" + QByteArray(300, 'x') + "\"}}]}";
        // Within the bound it is read as before.
        ChatStreamDecoder decoder(body.size());
        // The bound equals the body's size, so reaching it exactly is allowed. feed() gives
        // nothing for a body that is no stream; both events come from finish().
        QCOMPARE(decoder.feed(body).size(), 0);
        QCOMPARE(decoder.finish().size(), 2);
    }

    // The service streams' readers keep an unfinished line or document only up to a bound: past
    // it they stop, keep nothing and hand out nothing more.
    void serviceReadersAreBounded()
    {
        // The 16 are for what is kept, not for the whole read: the first line comes out and the 5
        // characters of the second stay within the bound.
        NdjsonReader lines(16);
        QCOMPARE(lines.feed(u"{\"a\":1}\n{\"b\":"_s), QStringList{u"{\"a\":1}"_s});
        QVERIFY(!lines.overflowed());
        // 5 characters kept and 20 more make 25, above 16.
        QVERIFY(lines.feed(QString(20, u'x')).isEmpty());
        QVERIFY(lines.overflowed());
        QVERIFY(lines.pending().isEmpty());
        // After the overflow even a short, complete line gives nothing. Going on in the middle of
        // a lost line could take its tail for a record.
        QVERIFY(lines.feed(u"\n{\"c\":1}\n"_s).isEmpty());
        // A line that ends in the read that brings it counts too: nothing from it on comes out.
        NdjsonReader whole(16);
        // The line of 20 characters is finished within the read and would never have to be kept.
        // It is held to the bound nonetheless, so that the result does not depend on how the text
        // was split into reads.
        QCOMPARE(whole.feed(u"{\"a\":1}\n"_s + QString(20, u'x') + u"\n{\"c\":1}\n"_s),
                 QStringList{u"{\"a\":1}"_s});
        QVERIFY(whole.overflowed());

        JsonDocumentReader documents(16);
        // The unfinished document takes 6 characters of the 16; the one before it has already been
        // handed out.
        QCOMPARE(documents.feed(u"{\"a\":1}{\"b\":\""_s), QStringList{u"{\"a\":1}"_s});
        QVERIFY(!documents.overflowed());
        // Here too the sum counts: 6 characters kept and 20 new ones pass the bound inside an open
        // string.
        QVERIFY(documents.feed(QString(20, u'x')).isEmpty());
        QVERIFY(documents.overflowed());
        QVERIFY(documents.feed(u"\"}{\"c\":1}"_s).isEmpty());
        // What was dropped must not come back at the end as a rest, where it would pass for a
        // short broken document.
        QVERIFY(documents.finish().isEmpty());
        JsonDocumentReader wholeDocuments(16);
        QCOMPARE(wholeDocuments.feed(u"{\"a\":1}{\"b\":\""_s + QString(20, u'x')
                                     + u"\"}{\"c\":1}"_s),
                 QStringList{u"{\"a\":1}"_s});
        QVERIFY(wholeDocuments.overflowed());
        QVERIFY(wholeDocuments.finish().isEmpty());
    }

    // Annotations without a delta (Azure's asynchronous filter) are no unreadable line.
    void annotationsAreNoParseFailure()
    {
        // Has to exist before the decoding starts, or the lines logged meanwhile would not be in
        // it.
        MessageCapture capture;
        decodedEvents({recorded::azureAsynchronousFilter(false)});
        QVERIFY2(!capture.contains(u"解析 SSE 数据失败"_s),
                 qPrintable(capture.lines().join(u'\n')));
    }

    // What a failing status's body says, for a person, and never more than the bound.
    void errorBodyReason_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nginx page: its title")
                << recorded::nginxBadGateway() << u"502 Bad Gateway"_s;
        // The title stands behind a long head, so looking at just the first few kilobytes of the
        // page would not find it.
        QTest::newRow("proxy page, title after 8 KB")
                << recorded::proxyPageTitleLate() << u"api.example.com | 502: Bad gateway"_s;
        QTest::newRow("OpenAI error object")
                << recorded::openAiInvalidKey()
                << u"Incorrect API key provided: sk-abc. You can find your API key at "
                   "https://platform.openai.com/account/api-keys."_s;
        QTest::newRow("MiniMax base_resp")
                << recorded::miniMaxBaseResp() << u"insufficient balance"_s;
        QTest::newRow("Gemini: an error object in a list")
                << recorded::geminiErrorList() << u8(recorded::kGeminiMessage);
        QTest::newRow("FastAPI detail")
                << QByteArray("{\"detail\":\"Not Found\"}") << u"Not Found"_s;
        // Tags are dropped together with the script's content, and the line feed with its blank
        // shrinks to one blank, so the reason fits on one line.
        QTest::newRow("a page without a title: its text")
                << QByteArray("<html><body><h1>Service\n Unavailable</h1><script>x()</script>"
                              "</body></html>")
                << u"Service Unavailable"_s;
        // Text in no known form is taken as the reason itself, trimmed.
        QTest::newRow("plain text") << QByteArray("denied\n") << u"denied"_s;
        // 28 repeats of 11 characters give 308, of which 299 are kept; the ellipsis makes 300. The
        // cut counts characters and may fall inside a word.
        QTest::newRow("long text: its start, bounded")
                << QByteArray("overloaded ").repeated(1000)
                << QString::fromLatin1(QByteArray("overloaded ").repeated(28).left(299)) + u"…"_s;
    }
    void errorBodyReason()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        const QString got = ChatStreamDecoder::errorBodyReason(body);
        QCOMPARE(got, reason);
        // The bound is checked in each row and not just in the long one, since the ellipsis also
        // has to fit within it.
        QVERIFY(got.size() <= ChatStreamDecoder::kMaxReasonLength);
    }

    // A failing status on a card: what the body says, else the status's own words; never a
    // colon with nothing after it.
    void statusError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("phrase"); // the reason phrase of the status line
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The body's own words win over the phrase of the status line.
        QTest::newRow("the body's reason") << 502 << u"Bad Gateway"_s << recorded::nginxBadGateway()
                                           << u"API 错误 (502): 502 Bad Gateway"_s;
        QTest::newRow("Gemini's list") << 400 << QString() << recorded::geminiErrorList()
                                       << u"API 错误 (400): "_s + u8(recorded::kGeminiMessage);
        QTest::newRow("empty body: the reason phrase")
                << 500 << u"Internal Server Error"_s << QByteArray()
                << u"API 错误 (500): Internal Server Error"_s;
        // A body of white space says nothing and counts as empty. The phrase is trimmed too, so
        // its last blank does not show.
        QTest::newRow("white space only: the phrase")
                << 503 << u"Service Unavailable "_s << QByteArray(" \r\n")
                << u"API 错误 (503): Service Unavailable"_s;
        // HTTP/2 sends no reason phrase, so the usual wording is looked up from the number.
        QTest::newRow("empty body, no phrase (HTTP/2): the standard one")
                << 500 << QString() << QByteArray() << u"API 错误 (500): Internal Server Error"_s;
        // With no body, no phrase and no standard wording for the number, the message is the
        // number alone.
        QTest::newRow("nothing known of the status")
                << 599 << QString() << QByteArray() << u"API 错误 (599)"_s;
    }
    void statusError()
    {
        QFETCH(int, status);
        QFETCH(QString, phrase);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QCOMPARE(ChatStreamDecoder::statusError(status, phrase, body), error);
    }

    // Markers that stand in the text the user gave are the answer's own text: a translation of
    // text about them holds them too. Without them in the user's text they are read as before.
    void markersInTheUserTextAreText_data()
    {
        QTest::addColumn<QString>("userText");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("events");
        const auto piece = contentChunk;
        const auto partial = partialEvent;
        const QString done = completedEvent();
        // The tag is split between the chunks, so the rows show that whether to hold "</th" back
        // depends on the user's text as well.
        const QByteArray closing =
                piece("La balise </th") + piece("ink> termine la réflexion.") + "data: [DONE]\n\n";
        // As the tag counts as text, there is no need to hold anything back: both pieces come out
        // just as they were sent.
        QTest::newRow("a closing tag in the user's text")
                << u"The tag </think> ends the thinking."_s << closing
                << QStringList{partial("La balise </th"), partial("ink> termine la réflexion."),
                               done};
        // The same bytes with another user text: "</th" is held back, and once the tag is whole
        // the words before it become reasoning. The blank before "termine" goes, as the answer now
        // starts there.
        QTest::newRow("the same answer, the tag not in the user's text")
                << u"The tag ends the thinking."_s << closing
                << QStringList{partial("La balise "),
                               json::dump(Json{{"isPartial", true},
                                               {"replace", true},
                                               {"text", "termine la réflexion."},
                                               {"reasoningContent", "La balise "}}),
                               done};
        // A translation of markup must keep it, so even an opening tag at the very start of the
        // answer opens no thinking.
        QTest::newRow("a whole think markup, the closing tag in the user's text")
                << u"<think>Hm.</think>Hello"_s
                << piece("<think>Hm.</think>Bonjour") + "data: [DONE]\n\n"
                << QStringList{partial("<think>Hm.</think>Bonjour"), done};
        // The user's text holds one channel token, but the answer's other one, "<|end|>", stays
        // text as well: one of them is enough to turn off the reading of channels for this answer.
        QTest::newRow("a channel token in the user's text")
                << u"What does <|channel|> do?"_s
                << piece("<|channel|> marque") + piece(" un canal.<|end|>") + "data: [DONE]\n\n"
                << QStringList{partial("<|channel|> marque"), partial(" un canal.<|end|>"), done};
    }
    void markersInTheUserTextAreText()
    {
        QFETCH(QString, userText);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, events);
        for (const auto &[way, pieces] : cutsOf(body)) {
            // The user's text is given whole for each way; just the answer is cut.
            const QStringList got = decodedEvents(pieces, userText);
            QVERIFY2(got == events, qPrintable(way + u":\n"_s + got.join(u'\n')));
        }
    }

    // Once a stream has begun, a line or an event's data past the bound ends the answer with
    // the text so far, and the reader keeps nothing more however long the sender goes on.
    void streamLinesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("more"); // what the sender keeps sending
        // This first event puts the decoder into a running stream. The table thus tests the bound
        // on lines and events, apart from the one on bodies that are no stream.
        const QByteArray text = "data: {\"choices\":[{\"delta\":{\"content\":\"Bon\"}}]}\n\n";
        // The line has no end at all, so the bound has to act on what has been gathered, not wait
        // for the line to be complete.
        QTest::newRow("one endless line")
                << text + "data: " + QByteArray(150, 'x') << QByteArray(64, 'x');
        // In the uncut way this line is complete within one read. Its text must not be shown, and
        // the "[DONE]" behind it must not turn the ending into a completed one.
        QTest::newRow("a line that ends in the read that crosses the bound") << text
                        + "data: {\"choices\":[{\"delta\":{\"content\":\"" + QByteArray(150, 'x')
                        + "\"}}]}\n\ndata: [DONE]\n\n" << QByteArray("data: [DONE]\n\n");
        // No single line is longer than 19 characters. It is the data gathered for one object,
        // joined over the lines, that grows past the bound.
        QTest::newRow("an object that never closes") << text + "data: {\"choices\":\n"
                        + QByteArray("data: \"xxxxxxxxxx\",\n").repeated(6)
                                                     << QByteArray("data: \"xxxxxxxxxx\",\n");
    }
    void streamLinesAreBounded()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, more);
        const QStringList expected{u"{\"isPartial\":true,\"text\":\"Bon\"}"_s,
                                   json::dump(ChatStreamDecoder::endedEvent(
                                           ChatStreamDecoder::EndReason::kOversized, QString()))};
        for (const auto &[way, pieces] : cutsOf(body)) {
            ChatStreamDecoder decoder(100);
            QList<Json> events;
            for (const QByteArray &piece : pieces)
                events += decoder.feed(piece);
            // Goes on feeding long after the end was reported; further events here would show up
            // as extra entries in the comparison.
            for (int i = 0; i < 100; ++i)
                events += decoder.feed(more);
            events += decoder.finish();
            QStringList got;
            for (const Json &event : events)
                got.append(json::dump(event));
            QVERIFY2(got == expected, qPrintable(way + u":\n"_s + got.join(u'\n')));
        }
        // The reader alone stops keeping anything.
        SseEventReader reader(100);
        // One read is enough to overflow. The complete event fed afterwards gives nothing, so the
        // sender cannot bring the reader back to life.
        reader.feed(body);
        QVERIFY(reader.overflowed());
        QVERIFY(reader.feed("data: [DONE]\n\n").isEmpty());
    }

    // The one-pass chunk reader answers only where it reads exactly what the full parser reads,
    // and leaves the rest to it; the events are the same either way.
    void chatChunkScan_data()
    {
        QTest::addColumn<QString>("data");
        // True where the quick reader answers by itself; false where it steps back and the full
        // parser decides, be it with an event or with nothing.
        QTest::addColumn<bool>("scans");
        QTest::addColumn<QString>("event"); // empty: no event
        QTest::newRow("plain chunk") << u8("{\"id\":\"x\",\"choices\":[{\"index\":0,\"delta\":"
                                           "{\"content\":\"词\"}}],\"n\":-1.5}")
                                     << true << u8("{\"isPartial\":true,\"text\":\"词\"}");
        QTest::newRow("escapes and a surrogate pair")
                << u8("{\"choices\":[{\"delta\":{\"content\":\"a\\\"\\\\\\/"
                      "\\n\\u00e9\\ud83d\\ude00\"}}]}")
                << true << u8("{\"isPartial\":true,\"text\":\"a\\\"\\\\/\\né😀\"}");
        QTest::newRow("escaped key") << u8("{\"choices\":[{\"delta\":{\"cont\\u0065nt\":\"k\"}}]}")
                                     << true << u8("{\"isPartial\":true,\"text\":\"k\"}");
        // The full parser keeps the last value of a repeated member. So the second "choices"
        // replaces the first as a whole, and the "b" from the first does not stay beside "c".
        QTest::newRow("the last of a repeated member wins")
                << u8("{\"choices\":[{\"delta\":{\"content\":\"a\",\"content\":\"b\"}}],"
                      "\"choices\":[{\"delta\":{\"reasoning_content\":\"c\"}}]}")
                << true << u8("{\"isPartial\":true,\"reasoningContent\":\"c\"}");
        // The first choice has an empty delta, so there is no event. The bare 7 after it is valid
        // JSON and must not make the quick reader give up.
        QTest::newRow("later choices are only read")
                << u8("{\"choices\":[{\"delta\":{}},7]}") << true << QString();
        // The index comes after the delta in the second choice, so a choice can be judged only
        // once it has been read to its end. The "stop" of the other choice must not end this
        // answer.
        QTest::newRow("the answer's choice is index 0, wherever it stands")
                << u8("{\"choices\":[{\"index\":1,\"delta\":{\"content\":\"b\"},"
                      "\"finish_reason\":\"stop\"},{\"delta\":{\"content\":\"a\"},\"index\":0}]}")
                << true << u8("{\"isPartial\":true,\"text\":\"a\"}");
        // The position in the list does not help: a choice with index 2 is not the answer even
        // when it stands first.
        QTest::newRow("another choice alone is no answer")
                << u8("{\"choices\":[{\"index\":2,\"delta\":{\"content\":\"b\"}}]}") << true
                << QString();
        QTest::newRow("index written as a text")
                << u8("{\"choices\":[{\"index\":\"1\",\"delta\":{\"content\":\"b\"}},"
                      "{\"index\":\"0\",\"delta\":{\"content\":\"a\"}}]}")
                << true << u8("{\"isPartial\":true,\"text\":\"a\"}");
        // A whole number written with a decimal point is still 0, so the choice counts as the
        // answer.
        QTest::newRow("index 0.0")
                << u8("{\"choices\":[{\"index\":0.0,\"delta\":{\"content\":\"a\"}}]}") << true
                << u8("{\"isPartial\":true,\"text\":\"a\"}");
        QTest::newRow("delta that is no object")
                << u8("{\"choices\":[{\"delta\":[]}]}") << true << QString();
        // This form puts the text straight into "delta", and its event has "text" ahead of
        // "isPartial".
        QTest::newRow("typed delta")
                << u8("{\"type\":\"response.output_text.delta\",\"delta\":\"t\"}") << true
                << u8("{\"text\":\"t\",\"isPartial\":true}");
        // The content beside an error is not shown; the error alone is the event.
        QTest::newRow("error beside choices")
                << u8("{\"error\":{\"message\":\"m\"},\"choices\":[{\"delta\":"
                      "{\"content\":\"c\"}}]}")
                << true << errorEvent(u"m"_s);
        QTest::newRow("null error") << u8("{\"error\":null,\"choices\":[{\"delta\":"
                                          "{\"content\":\"c\"}}]}")
                                    << true << u8("{\"isPartial\":true,\"text\":\"c\"}");
        // Valid JSON, but the quick reader does not take on exponents. Stepping back is allowed;
        // reading something else than the parser would is not.
        QTest::newRow("exponent: left to the parser")
                << u8("{\"n\":1e2,\"choices\":[{\"delta\":{\"content\":\"e\"}}]}") << false
                << u8("{\"isPartial\":true,\"text\":\"e\"}");
        // Both readers refuse it, so there is no event. The same holds for the last rows: half a
        // surrogate pair, a raw tab in a string, text behind the document, a leading zero.
        QTest::newRow("overflowing number: not JSON") << u8("{\"n\":1e999}") << false << QString();
        // The event still appears although the quick reader stepped back, which shows that the
        // decoder went on to the full parser.
        QTest::newRow("byte order mark: left to the parser")
                << QChar(0xfeff) + u8("{\"choices\":[{\"delta\":{\"content\":\"m\"}}]}") << false
                << u8("{\"isPartial\":true,\"text\":\"m\"}");
        QTest::newRow("lone surrogate escape") << u8("{\"choices\":[{\"delta\":{\"content\":"
                                                     "\"\\ud83d\"}}]}")
                                               << false << QString();
        QTest::newRow("control character in a string")
                << u8("{\"text\":\"a\tb\"}") << false << QString();
        QTest::newRow("text after the document") << u8("{} {}") << false << QString();
        QTest::newRow("leading zero") << u8("{\"n\":01}") << false << QString();
    }
    void chatChunkScan()
    {
        QFETCH(QString, data);
        QFETCH(bool, scans);
        QFETCH(QString, event);
        const std::optional<ChatChunk> scanned = ChatChunk::scan(data);
        QCOMPARE(scanned.has_value(), scans);
        if (scanned) {
            // Whatever the quick reader accepts must also parse in full and give an equal chunk;
            // this is what allows the decoder to use it in place of the parser.
            const std::optional<Json> parsed = json::parse(data);
            QVERIFY(parsed);
            QVERIFY(ChatChunk::fromJson(*parsed) == *scanned);
        }
        QStringList made;
        // handleData() takes the data of one event without any line framing, so the rows need no
        // "data:" and no line end.
        for (const Json &one : ChatStreamDecoder().handleData(data))
            made.append(json::dump(one));
        // No events join to an empty text, which is what the rows without an event expect.
        QCOMPARE(made.join(u'\n'), event);
    }

    void completeStreamingJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("repaired");
        QTest::addColumn<bool>("parses");
        // Nothing received yet is read as an empty object, so the first look at a stream does not
        // fail.
        QTest::newRow("empty") << QString() << u"{}"_s << true;
        // The words ahead of the first brace are dropped, then the open string and the object are
        // closed in that order.
        QTest::newRow("mid-string after words") << u8("Here it is: {\"basic_translation\":\"app")
                                                << u8("{\"basic_translation\":\"app\"}") << true;
        // Closing the string leaves a key without a value. Such a repair is no JSON, and the
        // caller has to wait for more text.
        QTest::newRow("mid-key") << u8("{\"a\":\"x\",\"basic_tr")
                                 << u8("{\"a\":\"x\",\"basic_tr\"}") << false;
        // The blank after the colon goes, but no value is made up, so this does not parse either.
        QTest::newRow("after key and colon")
                << u8("{\"a\":\"x\",\"b\": ") << u8("{\"a\":\"x\",\"b\":}") << false;
        // Closing right behind a comma would not be valid, so the comma and the blank after it go
        // first.
        QTest::newRow("trailing comma after a member")
                << u8("{\"a\":\"x\", ") << u8("{\"a\":\"x\"}") << true;
        // Brackets are closed from the inside out: the inner array, the outer one, then the
        // object. The comma after the 3 is dropped before that.
        QTest::newRow("nested arrays cut after a comma")
                << u8("{\"m\":[[1,2],[3,") << u8("{\"m\":[[1,2],[3]]}") << true;
        QTest::newRow("array of objects cut inside an object")
                << u8("{\"meanings\":[{\"usages\":[\"a\",\"b")
                << u8("{\"meanings\":[{\"usages\":[\"a\",\"b\"]}]}") << true;
        // The quote at the end is escaped and belongs to the text, so the string is still open and
        // gets a closing quote of its own.
        QTest::newRow("escaped quote at the end")
                << u8("{\"a\":\"say \\\"") << u8("{\"a\":\"say \\\"\"}") << true;
        QTest::newRow("zero-width and bom at the start")
                << u"\ufeff\u200b{\"a\":1"_s << u"{\"a\":1}"_s << true;
        // The comma before the bracket inside the string stays, while the one behind the 1 is
        // dropped: only commas outside strings count.
        QTest::newRow("comma in a string of a cut-off text")
                << u8("{\"a\":\"x, ]\",\"b\":[1,") << u8("{\"a\":\"x, ]\",\"b\":[1]}") << true;
        // Text that parses is never touched, not even a comma before a bracket inside a string.
        QTest::newRow("valid text unchanged")
                << u8("{\"a\":\"x, ]\"} ") << u8("{\"a\":\"x, ]\"} ") << true;
        // Without a brace there is nothing to complete, so the text comes back unchanged and does
        // not parse.
        QTest::newRow("no brace, not JSON") << u"hello"_s << u"hello"_s << false;
    }
    void completeStreamingJson()
    {
        QFETCH(QString, text);
        QFETCH(QString, repaired);
        QFETCH(bool, parses);
        const QString result = streaming_json::completeStreamingJson(text);
        QCOMPARE(result, repaired);
        QCOMPARE(streaming_json::isValidJson(result), parses);
    }

    void learningPartialsMatchFullRead_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("step");
        // Whether the reader is expected to pass over pieces that a full read could have shown.
        // Short answers are read at each step, long ones are not.
        QTest::addColumn<bool>("skips");
        QTest::newRow("English word, every character") << learningAnswer(2) << 1 << false;
        QTest::newRow("other language, every character")
                << u8("\n{\"basic_translation\":\"maçã\",\"phonetic\":\"ma'sɐ̃\",")
                        + u8("\"corresponding_words\":[\"苹果\",\"林檎\"],\"example_sentences\":")
                        + u8("[{\"source\":\"Eu como uma maçã\",\"translation\":\"我吃苹果\"}],")
                        + u8("\"usage_context\":\"日常 \\u00e9 \\\\ ,]\"}")
                << 1 << false;
        // About 4,500 characters in steps of 13 are some 346 updates. Reading the whole content
        // anew at each would cost more and more as it grows, hence the skipping.
        QTest::newRow("long answer, small pieces") << learningAnswer(40) << 13 << true;
        // Even with just seven large pieces some are passed over.
        QTest::newRow("long answer, large pieces") << learningAnswer(40) << 701 << true;
    }

    // Fed the growing content of an answer, the reader gives at every piece either nothing or
    // exactly the full read of the content so far, and the last result it gives is the full
    // read of the whole answer.
    void learningPartialsMatchFullRead()
    {
        QFETCH(QString, answer);
        QFETCH(int, step);
        QFETCH(bool, skips);
        LearningPartialReader reader;
        QString last;
        bool skipped = false;
        // Has no condition because the last round must see the whole answer: left() with an end
        // past the size gives all of it, and the loop is left after that.
        for (qsizetype end = step;; end += step) {
            const QString content = answer.left(end);
            const std::optional<LearningTranslationResult> result = reader.update(content);
            // The yardstick is a full read of the same content, made anew each round, so nothing
            // the reader remembers can hide a difference.
            const QString expected = shown(raw_content::learningResult(content));
            if (result) {
                QCOMPARE(shown(result), expected);
                last = shown(result);
            } else {
                // Counts as skipped only if a full read would have shown something; content that
                // is still unreadable does not count.
                skipped = skipped || expected != u"<none>"_s;
            }
            if (end >= answer.size())
                break;
        }
        // Gives the full read that the last updates may have left out. If the last update already
        // gave it there is nothing more, and the result from the loop stands.
        if (const std::optional<LearningTranslationResult> rest = reader.finish())
            last = shown(rest);
        // A second call has nothing left, so a caller cannot show the last result twice.
        QCOMPARE(reader.finish().has_value(), false);
        QCOMPARE(last, shown(raw_content::learningResult(answer)));
        QVERIFY(last != u"<none>"_s);
        QCOMPARE(skipped, skips);
    }

    // The direct road's events read as the service's documents do: a long answer in small
    // pieces is read within the budget (most pieces give nothing), and the end gives the full
    // read of the whole answer; an answer that is no study ends in a failure carrying it; an
    // error event ends the answer.
    void chatLearningAnswers_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("last"); // the last result shown, as shown()
        QTest::addColumn<bool>("fewerResultsThanEvents");

        const QString answer = learningAnswer(200); // some 20,000 characters
        QStringList pieces;
        // Each event carries only its own 24 characters, so the reader has to join them. More than
        // 900 events come out of this answer.
        for (qsizetype start = 0; start < answer.size(); start += 24)
            pieces.append(json::dump(Json{{"text", json::str(answer.mid(start, 24))}}));
        std::optional<LearningTranslationResult> whole = raw_content::learningResult(answer);
        // The chat reader leaves this flag set on its last result too, so the expected value needs
        // it for the comparison.
        whole->isPartial = true;
        QTest::newRow("long study in small pieces") << pieces << shown(whole) << true;

        const QString said = u"Sorry, I only translate sentences."_s;
        QTest::newRow("an answer that is no study")
                << QStringList{json::dump(Json{{"text", "Sorry, I only "}}),
                               json::dump(Json{{"text", "translate sentences."}})}
                << shown(raw_content::unreadableLearningAnswer(said, u"apple"_s)) << false;

        // Thinking told apart late: the text before it was no part of the study.
        std::optional<LearningTranslationResult> study =
                raw_content::learningResult(learningAnswer(1));
        study->isPartial = true;
        // The text shown first holds an open brace. Had it stayed in front, the study behind it
        // would be read as a value inside that broken object.
        QTest::newRow("a replacement drops the thinking shown as text")
                << QStringList{json::dump(Json{{"isPartial", true}, {"text", "Hm, {\"x\":"}}),
                               json::dump(Json{{"isPartial", true},
                                               {"replace", true},
                                               {"text", ""},
                                               {"reasoningContent", "Hm, {\"x\":"}}),
                               json::dump(Json{{"isPartial", true},
                                               {"text", json::str(learningAnswer(1))}})}
                << shown(study) << false;

        // The second event of this row would be a readable study. It must have no effect, so the
        // refusal stays the last result.
        LearningTranslationResult refused{.errorCode = 429, .errorMsg = u"busy"_s};
        QTest::newRow("an error event ends the answer")
                << QStringList{json::dump(Json{{"error", "busy"}, {"error_code", 429}}),
                               json::dump(Json{{"text", "{\"basic_translation\":\"x\"}"}})}
                << shown(refused) << false;
    }
    void chatLearningAnswers()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, last);
        QFETCH(bool, fewerResultsThanEvents);
        ChatLearningReader reader(u"apple"_s);
        QList<LearningTranslationResult> results;
        for (const QString &event : events) {
            // The events were dumped from JSON above, so the parse is dereferenced without a
            // check.
            if (std::optional<LearningTranslationResult> result = reader.read(*json::parse(event)))
                results.append(*result);
        }
        if (std::optional<LearningTranslationResult> end = reader.finish())
            results.append(*end);
        // The result of finish() was taken just before; a second one would show the same answer
        // again.
        QVERIFY(!reader.finish());
        QVERIFY(!results.isEmpty());
        QCOMPARE(shown(results.last()), last);
        // The division is in whole numbers: two events give a limit of 1, so one result is not
        // fewer. For the long study the limit is about 685 of some 914 events.
        QCOMPARE(results.size() < events.size() * 3 / 4, fewerResultsThanEvents);
    }

    // A long answer arriving in one read: most of its documents go unread, and the stream still
    // ends on the full read of the whole content.
    void learningStreamEndsOnWholeContent()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        const QString answer = learningAnswer(60);
        QByteArray body;
        // Unlike the direct road's events, each document repeats the content from its start. The
        // limit of size + 50 lets the last step reach past the end, so the last document holds the
        // whole answer.
        for (qsizetype end = 50; end < answer.size() + 50; end += 50)
            body += json::dumpUtf8(Json{{"content", json::str(answer.left(end))}}) + '\n';
        // The whole body is one piece of the scripted stream, so many documents are waiting at
        // once and most need not be read.
        f.service.script(u"/translate/learning-mode"_s, FakeService::Reply::stream({body}));
        TranslationService service(f.client);
        Engine engine;
        engine.id = u"e1"_s;
        auto stream = service.translateInLearningModeStream(engine, {}, u"apple"_s, {});
        QList<LearningTranslationResult> items;
        bool finished = false;
        stream->onItem([&items](const LearningTranslationResult &item) { items.append(item); });
        connect(stream.get(), &EngineStream::finished, this, [&finished] { finished = true; });
        // Runs the event loop until the stream reports its end, for at most ten seconds, so a
        // stream that hangs fails the test instead of blocking it.
        QVERIFY(QTest::qWaitFor([&finished] { return finished; }, 10000));
        QVERIFY(!items.isEmpty());
        // Fewer results than documents were sent: about 133 is the limit here. Equal numbers would
        // mean that each document had been read in full.
        QVERIFY(items.size() < answer.size() / 50);
        std::optional<LearningTranslationResult> expected = raw_content::learningResult(answer);
        QVERIFY(expected);
        expected->isPartial = true;
        QCOMPARE(shown(items.last()), shown(expected));
    }

    void serviceBodies()
    {
        const Language ja = testsupport::language(u"ja");
        const Language en = testsupport::language(u"en");
        // With the third argument false the target goes out as "ja"; in the next body it is true
        // and the same language becomes "jp". The full name is the same in both.
        QCOMPARE(json::dump(engine_requests::translateBody(u"hi"_s, u"e1"_s, false, en, ja)),
                 u8("{\"text\":\"hi\",\"engineId\":\"e1\",\"stream\":true,\"from\":\"en\","
                    "\"fromFullName\":\"English\",\"to\":\"ja\",\"toFullName\":\"Japanese\"}"));
        // Without a source language its code and its name are left out altogether, not sent empty.
        QCOMPARE(json::dump(engine_requests::translateBody(u"hi"_s, u"e1"_s, true, {}, ja)),
                 u8("{\"text\":\"hi\",\"engineId\":\"e1\",\"stream\":true,\"to\":\"jp\","
                    "\"toFullName\":\"Japanese\"}"));
        // Here an absent source is sent as empty texts instead, and the full names are empty even
        // for the target that is given.
        QCOMPARE(json::dump(engine_requests::learningModeBody(u"hi"_s, {}, ja, u"e1"_s)),
                 u8("{\"text\":\"hi\",\"from\":\"\",\"to\":\"ja\",\"fromFullName\":\"\","
                    "\"toFullName\":\"\",\"engineId\":\"e1\",\"stream\":true}"));
        QCOMPARE(json::dump(engine_requests::polishBody(u"t"_s, u"e1"_s, 2)),
                 u8("{\"text\":\"t\",\"engineId\":\"e1\",\"stream\":true,\"mode\":2}"));
        QCOMPARE(json::dump(engine_requests::explainBody(u"t"_s, u"e1"_s)),
                 u8("{\"text\":\"t\",\"engineId\":\"e1\",\"stream\":true}"));
        QCOMPARE(json::dump(engine_requests::imageResultBody(u"k"_s, u"e1"_s)),
                 u8("{\"key\":\"k\",\"stream\":true,\"engineId\":\"e1\"}"));
    }

    void extraParams_data()
    {
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QString>("settings");
        // The placeholder already stands in quotes, so the text is put in escaped but without
        // quotes of its own. The sample text has quotes, a backslash and a line feed, each of
        // which would break the JSON if put in raw.
        QTest::newRow("quoted text")
                << u8("{\"input\":\"${text}\",\"lang\":\"${from}-${to}\"}")
                << u8("{\"input\":\"say \\\"hi\\\"\\\\\\nnow\",\"lang\":\"en-ja\"}");
        // Outside quotes the same placeholder brings its own, so both ways of writing a template
        // end in valid JSON.
        QTest::newRow("bare text")
                << u8("{\"input\":[${text}]}") << u8("{\"input\":[\"say \\\"hi\\\"\\\\\\nnow\"]}");
        // Valid JSON, but extra settings are merged into a body by name, so only an object will
        // do.
        QTest::newRow("not an object") << u8("[1]") << QString();
        // The placeholder is not closed and stays in the text, which then fails to parse; the
        // settings are given up as a whole.
        QTest::newRow("invalid after filling in") << u8("{\"a\":${from") << QString();
        QTest::newRow("empty template") << QString() << QString();
    }
    void extraParams()
    {
        QFETCH(QString, templateText);
        QFETCH(QString, settings);
        const std::optional<Json> parsed = engine_requests::parseExtraParams(
                templateText, u"say \"hi\"\\\nnow"_s, testsupport::language(u"en"),
                testsupport::language(u"ja"));
        // No settings are compared as an empty text, which no dumped object can be.
        QCOMPARE(parsed ? json::dump(*parsed) : QString(), settings);
    }

    void chatBodyMergesAndDropsNulls()
    {
        const Json messages = Json::array({{{"role", "user"}, {"content", "x"}}});
        // A null takes a default away: temperature is then not sent at all, for models that do not
        // accept it. top_p is new and joins at the end, while the other defaults stay.
        const Json body = engine_requests::chatCompletionBody(
                u"m1"_s, messages,
                *json::parse(QByteArray("{\"temperature\":null,\"top_p\":0.5}")));
        QCOMPARE(json::dump(body),
                 u8("{\"model\":\"m1\",\"stream\":true,\"response_format\":{\"type\":\"text\"},"
                    "\"messages\":[{\"role\":\"user\",\"content\":\"x\"}],\"top_p\":0.5}"));
        // Without extra settings the default temperature is back, which shows that it was the null
        // above that removed it.
        const Json defaults = engine_requests::chatCompletionBody(u"m1"_s, messages, std::nullopt);
        QCOMPARE(json::dump(defaults["temperature"]), u"0.3"_s);
    }

    void baiduSign_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("salt");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("sign");
        // Computed once with python3 hashlib.md5 over the UTF-8 bytes.
        QTest::newRow("ascii") << u"20151113000"_s << u"apple"_s << u"1435660288"_s << u"12345678"_s
                               << u"244fb482dc815364d0c4342c2e762eb2"_s;
        QTest::newRow("utf-8 and reserved characters")
                << u"appid42"_s << u"你好 world+&="_s << u"1700000000000"_s << u"secret"_s
                << u"8f8e97d51cc713f4035fd8645c2cb326"_s;
    }
    void baiduSign()
    {
        QFETCH(QString, appId);
        QFETCH(QString, query);
        QFETCH(QString, salt);
        QFETCH(QString, secret);
        QFETCH(QString, sign);
        QCOMPARE(engine_requests::baiduSign(appId, query, salt, secret), sign);
    }

    void baiduQueryIsFullyEncoded()
    {
        const QString text = u"你好 world+&=#"_s;
        // The address already has a query, which must be kept. No source language is given and
        // must turn into "auto"; the target must go out under the service's own code "jp".
        const QUrl url = engine_requests::baiduGeneralUrl(u"http://127.0.0.1:9/api/trans?x=1"_s,
                                                          text, {}, testsupport::language(u"ja"),
                                                          u"a1"_s, u"99"_s, u"s"_s);
        QCOMPARE(url.path(), u"/api/trans"_s);
        // Reads the address back as a receiver would: a raw "&" or "#" in the text would cut it
        // short here, and the comparison of "q" would fail.
        const QUrlQuery query(url);
        const auto value = [&](const QString &key) {
            // The default decoding leaves some characters percent-encoded, so the text would not
            // compare equal without this flag.
            return query.queryItemValue(key, QUrl::FullyDecoded);
        };
        QCOMPARE(value(u"x"_s), u"1"_s);
        QCOMPARE(value(u"q"_s), text);
        QCOMPARE(value(u"from"_s), u"auto"_s);
        QCOMPARE(value(u"to"_s), u"jp"_s);
        QCOMPARE(value(u"appid"_s), u"a1"_s);
        QCOMPARE(value(u"salt"_s), u"99"_s);
        // The signature is made over the plain text, not over its percent-encoded form in the
        // address.
        QCOMPARE(value(u"sign"_s), engine_requests::baiduSign(u"a1"_s, text, u"99"_s, u"s"_s));
        const QStringList keys = [&] {
            QStringList names;
            for (const auto &item : query.queryItems())
                names.append(item.first);
            return names;
        }();
        // Nothing but these seven, in this order: the parameter the address came with stays first
        // and is not doubled.
        QCOMPARE(keys,
                 (QStringList{u"x"_s, u"q"_s, u"from"_s, u"to"_s, u"appid"_s, u"salt"_s,
                              u"sign"_s}));
        const QUrl ai = engine_requests::baiduAiUrl(u"http://h/ai"_s, text,
                                                    testsupport::language(u"en"), {}, u"a1"_s);
        // This address takes neither a salt nor a secret, so it has four parameters and no
        // signature.
        QCOMPARE(QUrlQuery(ai).queryItems().size(), 4);
        QCOMPARE(QUrlQuery(ai).queryItemValue(u"from"_s), u"en"_s);
    }

private:
    static QByteArray sseBody()
    {
        // The lines end in one line feed with no empty line between them, so the events must come
        // from the lines themselves. The text behind "[DONE]" is there to show that reading goes
        // on.
        return QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\" \\n你好\"}}]}\n"
                          "data: {\"choices\":[{\"delta\":{\"content\":\" 世界\"}}]}\n"
                          "data: [DONE]\n"
                          "data: {\"choices\":[{\"delta\":{\"content\":\"!\"}}]}\n");
    }
};

TAVOLUNE_TEST(TestStreamParsing)
#include "tst_streams_parsing.moc"
