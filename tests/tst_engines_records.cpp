/*
 * Checks how the result records turn into JSON text, what their readers make of JSON coming back,
 * and which input those readers refuse. Most checks are table driven: a function ending in _data
 * fills rows, and Qt Test runs the function of the same name once per row. Written JSON is mostly
 * compared as whole byte strings, so a moved key or a null that becomes a missing key fails a row.
 * The refusal table names its reader as text, and a helper maps that text to the conversion to
 * call. The tests share no state, as each builds its own records.
 */
#include "models/explain_result.h"
#include "models/image_recognition_result.h"
#include "models/learning_translation_result.h"
#include "models/main_mode.h"
#include "models/polish_mode.h"
#include "models/polish_result.h"
#include "models/translation_result.h"
#include "models/word_detail.h"
#include "support/test_registry.h"
#include "support/test_values.h"

#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Whether the named reader accepts the JSON text.
bool reads(const QString &reader, const Json &value)
{
    // The readers return different types, so a row carries a name instead of a function. The
    // converted record is dropped and only its presence is reported.
    if (reader == u"TransResultItem"_s)
        return TransResultItem::fromJson(value).has_value();
    // Called without a previous result, so the rows judge the value alone; polishFromDynamic
    // covers the merging.
    if (reader == u"PolishResult"_s)
        return PolishResult::fromDynamic(value).has_value();
    if (reader == u"ExplainResult"_s)
        return ExplainResult::fromJson(value).has_value();
    if (reader == u"LearningTranslationResult"_s)
        return LearningTranslationResult::fromJson(value).has_value();
    if (reader == u"WordDetail"_s)
        return WordDetail::fromJson(value).has_value();
    if (reader == u"WordMeaning"_s)
        return WordMeaning::fromJson(value).has_value();
    if (reader == u"WordForms"_s)
        return WordForms::fromJson(value).has_value();
    if (reader == u"ExampleSentence"_s)
        return ExampleSentence::fromJson(value).has_value();
    // qFatal ends the program, so a misspelt reader name in a row cannot pass as an expected
    // refusal. It also never returns, which is why no return statement follows.
    qFatal("unknown reader");
}

} // namespace

// Qt Test finds the private slots through the meta-object that Q_OBJECT asks for. Slots ending in
// _data are not run as tests of their own; they supply the rows of their partner.
class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The JSON forms are stored and compared as text: key order, null for absent values and the
    // value types all count.
    void toJsonForms_data()
    {
        // Rows must stream their values in the order of these columns and with exactly these
        // types. The records are dumped while the table is built, so the test itself only compares
        // two byte strings.
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");

        // Unset optional fields are written as null rather than left out: here the reasoning and
        // both error fields.
        QTest::newRow("translation, partial")
                << json::dumpUtf8(TranslationResult{.id = u"i1"_s,
                                                    .from = u"en"_s,
                                                    .to = u"zh"_s,
                                                    .transResults = {{u"hi"_s, u"你好"_s}},
                                                    .isPartial = true}
                                          .toJson())
                << QByteArray(
                           R"({"id":"i1","from":"en","to":"zh","trans_result":[{"src":"hi","dst":"你好"}],)"
                           R"("reasoning_content":null,"error_code":null,"error_msg":null,"partial":true})");
        // With no translations the list is written as [], not null. The Chinese message stays
        // plain UTF-8 and is not turned into escapes.
        QTest::newRow("translation, failed")
                << json::dumpUtf8(TranslationResult{.id = u"i2"_s,
                                                    .from = u"auto"_s,
                                                    .to = u"en"_s,
                                                    .reasoningContent = u"r"_s,
                                                    .errorCode = -1,
                                                    .errorMsg = u"请登录"_s}
                                          .toJson())
                << QByteArray(
                           R"({"id":"i2","from":"auto","to":"en","trans_result":[],)"
                           R"("reasoning_content":"r","error_code":-1,"error_msg":"请登录","partial":false})");
        // An empty text is "", while the unset optional fields beside it are null, so the two
        // cases stay distinct in the output.
        QTest::newRow("polish, default")
                << json::dumpUtf8(PolishResult{}.toJson())
                << QByteArray(
                           R"({"text":"","reasoning_content":null,"error_code":null,"error_msg":null,"partial":false})");
        // The code and its message are independent: a code without a message leaves error_msg
        // null, and the text is kept next to the error.
        QTest::newRow("polish, service code")
                << json::dumpUtf8(PolishResult{.text = u"t"_s, .errorCode = 1001}.toJson())
                << QByteArray(
                           R"({"text":"t","reasoning_content":null,"error_code":1001,"error_msg":null,"partial":false})");
        // An unset key point list is null, unlike the translation list above, which becomes []
        // when it has no entries.
        QTest::newRow("explain, only explanation")
                << json::dumpUtf8(ExplainResult{.explanation = u"e"_s}.toJson())
                << QByteArray(
                           R"({"explanation":"e","phonetic":null,"detailed_analysis":null,"key_points":null,)"
                           R"("context":null,"error_code":null,"error_msg":null,"partial":false})");
        QTest::newRow("explain, full")
                << json::dumpUtf8(ExplainResult{.explanation = u"e"_s,
                                                .phonetic = u"nǐ hǎo"_s,
                                                .detailedAnalysis = u"d"_s,
                                                .keyPoints = QStringList{u"a"_s, u"b"_s},
                                                .context = u"c"_s,
                                                .isPartial = true}
                                          .toJson())
                << QByteArray(
                           R"({"explanation":"e","phonetic":"nǐ hǎo","detailed_analysis":"d","key_points":["a","b"],)"
                           R"("context":"c","error_code":null,"error_msg":null,"partial":true})");
        QTest::newRow("image recognition")
                << json::dumpUtf8(
                           ImageRecognitionResult{.text = u"x"_s, .isPartial = true}.toJson())
                << QByteArray(R"({"text":"x","error_code":null,"error_msg":null,"partial":true})");
        // This record mixes two rules. Unset phonetics, word details, word lists and usage context
        // leave no key at all, while error_code and error_msg are still written as null.
        QTest::newRow("learning, empty phonetics")
                << json::dumpUtf8(LearningTranslationResult{.id = u"l1"_s}.toJson())
                << QByteArray(
                           R"({"id":"l1","from":"","to":"","input_text":"","basic_translation":"",)"
                           R"("context_summary":"","error_code":null,"error_msg":null,"partial":false})");
        // The meaning is filled by position: part of speech, then usages, then examples.
        // Reordering those members would break this row or put values under the wrong keys.
        const WordDetail good{.word = u"good"_s,
                              .meanings = {{u"adj."_s, {u"好的"_s}, {u"Good. - 好。"_s}}},
                              .wordForms = {.comparative = u"better"_s}};
        // Word details sit between the phonetics and the context summary. Inside them word_forms
        // holds just the one form that is set.
        QTest::newRow("learning, English")
                << json::dumpUtf8(LearningTranslationResult{.id = u"l2"_s,
                                                            .from = u"en"_s,
                                                            .to = u"zh"_s,
                                                            .inputText = u"good"_s,
                                                            .basicTranslation = u"好的"_s,
                                                            .phoneticUs = u"/ɡʊd/"_s,
                                                            .phoneticUk = u"/ɡʊd/"_s,
                                                            .wordDetails = good,
                                                            .contextSummary = u"s"_s,
                                                            .isPartial = true}
                                          .toJson())
                << QByteArray(
                           R"({"id":"l2","from":"en","to":"zh","input_text":"good","basic_translation":"好的",)"
                           R"("phonetic_us":"/ɡʊd/","phonetic_uk":"/ɡʊd/","word_details":{"word":"good",)"
                           R"("meanings":[{"part_of_speech":"adj.","usages":["好的"],"examples":["Good. - 好。"]}],)"
                           R"("word_forms":{"comparative":"better"}},"context_summary":"s",)"
                           R"("error_code":null,"error_msg":null,"partial":true})");
        // The optional parts keep fixed places: phonetic comes before context_summary, and the
        // word list, example sentences and usage context come after it.
        QTest::newRow("learning, other language")
                << json::dumpUtf8(LearningTranslationResult{
                           .id = u"l3"_s,
                           .from = u"zh"_s,
                           .to = u"en"_s,
                           .phonetic = u"shè zhì"_s,
                           .correspondingWords = QStringList{u"setting"_s},
                           .exampleSentences = QList<ExampleSentence>{{u"设置"_s, u"set"_s}},
                           .usageContext = u"u"_s,
                           .errorCode = -1,
                           .errorMsg = u"m"_s}
                                          .toJson())
                << QByteArray(
                           R"({"id":"l3","from":"zh","to":"en","input_text":"","basic_translation":"",)"
                           R"("phonetic":"shè zhì","context_summary":"","corresponding_words":["setting"],)"
                           R"("example_sentences":[{"source":"设置","translation":"set"}],"usage_context":"u",)"
                           R"("error_code":-1,"error_msg":"m","partial":false})");
        QTest::newRow("word forms, plural and superlative")
                << json::dumpUtf8(
                           WordForms{.plural = u"goods"_s, .superlative = u"best"_s}.toJson())
                << QByteArray(R"({"plural":"goods","superlative":"best"})");
        // The seven values are given by position, so the digits tie the member order to the key
        // order. Swapping two members would, for instance, put "2" under plural.
        QTest::newRow("word forms, all in order")
                << json::dumpUtf8(WordForms{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}
                                          .toJson())
                << QByteArray(
                           R"({"plural":"1","third_person":"2","past_tense":"3","past_participle":"4",)"
                           R"("present_participle":"5","comparative":"6","superlative":"7"})");
        // A default Json stands for a missing value. The reader still gives a record, with no form
        // set, and that record is written as {} rather than null.
        QTest::newRow("word forms, absent value")
                << json::dumpUtf8(WordForms::fromJson(Json())->toJson()) << QByteArray("{}");
    }
    void toJsonForms()
    {
        // QFETCH looks a column up by the variable's name, so these names must match those given
        // to addColumn.
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        QCOMPARE(actual, expected);
    }

    void recordsGetFreshVersion4Ids()
    {
        // Both records leave id out, so each takes it from the member's default. Equal content
        // must still give different ids.
        const TranslationResult first{.from = u"en"_s, .to = u"zh"_s};
        const TranslationResult second{.from = u"en"_s, .to = u"zh"_s};
        QVERIFY(first.id != second.id);
        // Text that is not a UUID parses to the null UUID, whose version is not Random, so this
        // line checks the format as well as the version.
        QCOMPARE(QUuid::fromString(first.id).version(), QUuid::Random);
        // The id written to JSON is the one the record holds; it is not made anew on each write.
        QCOMPARE(json::toQString(first.toJson()["id"]), first.id);

        // A word study read back gets its own id, never the one in the text.
        const auto learning =
                LearningTranslationResult::fromJson(testsupport::parsedJson(R"({"id":"old"})"));
        // QVERIFY leaves the test function when it fails, so the lines below can use the value
        // without another check.
        QVERIFY(learning);
        QVERIFY(learning->id != u"old"_s);
        QCOMPARE(QUuid::fromString(learning->id).version(), QUuid::Random);
    }

    void polishFromDynamic_data()
    {
        // hasPrevious decides whether the row is merged into an earlier result. The text column
        // checks the member directly and the json column checks the whole record.
        QTest::addColumn<bool>("hasPrevious");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");

        // The new piece is joined on as it is: "old" and " more" give "old more", the space coming
        // from the piece itself. The earlier reasoning "why" is carried along.
        QTest::newRow("content appended to previous")
                << true << QByteArray(R"({"content":" more","partial":true})") << u"old more"_s
                << QByteArray(
                           R"({"text":"old more","reasoning_content":"why","error_code":null,"error_msg":null,"partial":true})");
        // "Wins" concerns the choice of key only. The chosen "T" is still appended to "old" and
        // does not replace it, and "C" is ignored. With no partial key the result is final, even
        // though the previous one was partial.
        QTest::newRow("text wins over content")
                << true << QByteArray(R"({"text":"T","content":"C"})") << u"oldT"_s
                << QByteArray(
                           R"({"text":"oldT","reasoning_content":"why","error_code":null,"error_msg":null,"partial":false})");
        // A null text counts as absent, so content is used: "old" and "C" give "oldC".
        QTest::newRow("null text falls back to content")
                << true << QByteArray(R"({"text":null,"content":"C"})") << u"oldC"_s
                << QByteArray(
                           R"({"text":"oldC","reasoning_content":"why","error_code":null,"error_msg":null,"partial":false})");
        // An error does not discard what had arrived before it. Code and message come from the new
        // value, replacing the 7 and "stale" of the previous result.
        QTest::newRow("error keeps previous text")
                << true << QByteArray(R"({"error_code":-1,"error_msg":"boom"})") << u"old"_s
                << QByteArray(
                           R"({"text":"old","reasoning_content":"why","error_code":-1,"error_msg":"boom","partial":false})");
        // Reasoning grows in the same way as the text, "why" and " more" giving "why more", while
        // a value without text or content leaves the text unchanged.
        QTest::newRow("reasoning appended")
                << true << QByteArray(R"({"reasoning_content":" more","partial":true})") << u"old"_s
                << QByteArray(
                           R"({"text":"old","reasoning_content":"why more","error_code":null,"error_msg":null,"partial":true})");
        // Reasoning comes out as "" here, not null as in a default record, because an object was
        // read even though it held no reasoning.
        QTest::newRow("no previous")
                << false << QByteArray(R"({"text":"T"})") << u"T"_s
                << QByteArray(
                           R"({"text":"T","reasoning_content":"","error_code":null,"error_msg":null,"partial":false})");
        // Only a JSON true marks a result as partial. The string "true" is read as false, and
        // unlike a wrongly typed text it does not fail the conversion.
        QTest::newRow("partial as text is final")
                << false << QByteArray(R"({"text":"T","partial":"true"})") << u"T"_s
                << QByteArray(
                           R"({"text":"T","reasoning_content":"","error_code":null,"error_msg":null,"partial":false})");
        // A list is accepted but drops the previous result completely: the text is empty and the
        // reasoning is null, just as in a default record.
        QTest::newRow("list gives an empty final result")
                << true << QByteArray(R"(["text"])") << QString()
                << QByteArray(
                           R"({"text":"","reasoning_content":null,"error_code":null,"error_msg":null,"partial":false})");
        // A bare JSON string is handled like the list; its content is not taken as the text.
        QTest::newRow("text value gives an empty final result")
                << true << QByteArray(R"("abc")") << QString()
                << QByteArray(
                           R"({"text":"","reasoning_content":null,"error_code":null,"error_msg":null,"partial":false})");
    }
    void polishFromDynamic()
    {
        QFETCH(bool, hasPrevious);
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        // This local variable does not get in the way of json::parse below, since a name before ::
        // is looked up among namespaces and types, not variables.
        QFETCH(QByteArray, json);
        // Fields of the previous result other than its texts are not carried over.
        const PolishResult previous{.text = u"old"_s,
                                    .reasoningContent = u"why"_s,
                                    .errorCode = 7,
                                    .errorMsg = u"stale"_s,
                                    .isPartial = true};
        // A null pointer means there is no earlier result. The previous record is const, so the
        // merge has to produce a new one.
        const Result<PolishResult> result =
                PolishResult::fromDynamic(*json::parse(value), hasPrevious ? &previous : nullptr);
        QVERIFY(result);
        QCOMPARE(result->text, text);
        QCOMPARE(json::dumpUtf8(result->toJson()), json);
    }

    // A value of the wrong type for its field fails the conversion; the readers' own leniencies
    // (absent or null values, the learning result's optional parts) do not.
    void readersCheckTypes_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");

        // The conversions are explicit because a streamed value must have exactly the type of its
        // column, and a plain char pointer would not fit the QByteArray one.
        const auto row = [](const char *name, const char *reader, const char *value,
                            bool accepted) {
            QTest::newRow(name) << QString::fromLatin1(reader) << QByteArray(value) << accepted;
        };
        // Missing keys are not type errors, so an empty object is a valid item.
        row("item: empty object", "TransResultItem", "{}", true);
        row("item: number src", "TransResultItem", R"({"src":1,"dst":"x"})", false);
        row("item: not an object", "TransResultItem", R"(["src"])", false);
        // An object with a wrongly typed field fails, whereas a value that is no object at all is
        // accepted as an empty result, as the table above shows.
        row("polish: number text", "PolishResult", R"({"text":5})", false);
        row("polish: number content", "PolishResult", R"({"content":5})", false);
        row("polish: text error code", "PolishResult", R"({"error_code":"-1"})", false);
        // The code must be a whole number: neither the string "-1" nor -1.5 is converted or
        // rounded.
        row("polish: fractional error code", "PolishResult", R"({"error_code":-1.5})", false);
        row("polish: number message", "PolishResult", R"({"error_msg":3})", false);
        row("explain: empty object", "ExplainResult", "{}", true);
        row("explain: nulls", "ExplainResult",
            R"({"explanation":null,"phonetic":null,"key_points":null,"error_code":null})", true);
        row("explain: number explanation", "ExplainResult", R"({"explanation":1})", false);
        row("explain: key points text", "ExplainResult", R"({"key_points":"a"})", false);
        // One bad element refuses the whole list; the good "a" before it is not kept.
        row("explain: key points with number", "ExplainResult", R"({"key_points":["a",1]})", false);
        row("explain: object context", "ExplainResult", R"({"context":{}})", false);
        // 99999999999 is above 2147483647, the largest 32-bit int, and is refused rather than cut
        // down to fit.
        row("explain: huge error code", "ExplainResult", R"({"error_code":99999999999})", false);
        row("explain: not an object", "ExplainResult", "null", false);
        // These three optional parts tolerate the wrong kind of container: a list for an object, a
        // text for a list, an object for a list. The rows further down show that the right
        // container with bad content still fails.
        row("learning: word details list", "LearningTranslationResult",
            R"({"word_details":[{"word":"a"}]})", true);
        row("learning: corresponding words text", "LearningTranslationResult",
            R"({"corresponding_words":"a"})", true);
        row("learning: example sentences object", "LearningTranslationResult",
            R"({"example_sentences":{"source":"a"}})", true);
        row("learning: number from", "LearningTranslationResult", R"({"from":1})", false);
        row("learning: number usage context", "LearningTranslationResult", R"({"usage_context":1})",
            false);
        row("learning: corresponding word number", "LearningTranslationResult",
            R"({"corresponding_words":["a",2]})", false);
        row("learning: example sentence not an object", "LearningTranslationResult",
            R"({"example_sentences":["a"]})", false);
        // Here word_details is an object, so its content counts, and the wrongly typed meanings
        // inside it fails the whole learning result.
        row("learning: bad word details inside", "LearningTranslationResult",
            R"({"word_details":{"meanings":"x"}})", false);
        row("word detail: meanings object", "WordDetail", R"({"meanings":{}})", false);
        row("word detail: bad meaning", "WordDetail", R"({"meanings":[{"usages":"x"}]})", false);
        // The leniency for a list in word_details does not reach down to word_forms, where a list
        // is refused.
        row("word detail: forms list", "WordDetail", R"({"word_forms":["x"]})", false);
        row("meaning: number part of speech", "WordMeaning", R"({"part_of_speech":1})", false);
        row("meaning: example number", "WordMeaning", R"({"examples":[1]})", false);
        // Null is taken as a word without forms, while the explain reader refuses a bare null.
        row("forms: absent", "WordForms", "null", true);
        row("forms: number plural", "WordForms", R"({"plural":2})", false);
        row("example: bool source", "ExampleSentence", R"({"source":true})", false);
    }
    void readersCheckTypes()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        // Parsing is checked on its own, so a row with malformed JSON fails here and cannot be
        // mistaken for a refusal by the reader.
        const std::optional<Json> parsedValue = json::parse(value);
        QVERIFY(parsedValue);
        QCOMPARE(reads(reader, *parsedValue), accepted);
    }

    void explainReadsEveryField()
    {
        // Every field has a different value and the expected text equals the input, so a dropped
        // field or two swapped ones would show.
        const auto result = ExplainResult::fromJson(testsupport::parsedJson(
                R"({"explanation":"e","phonetic":"p","detailed_analysis":"d","key_points":["k"],)"
                R"("context":"c","error_code":-1,"error_msg":"m","partial":true})"));
        QVERIFY(result);
        QCOMPARE(
                json::dumpUtf8(result->toJson()),
                QByteArray(
                        R"({"explanation":"e","phonetic":"p","detailed_analysis":"d","key_points":["k"],)"
                        R"("context":"c","error_code":-1,"error_msg":"m","partial":true})"));
        QCOMPARE(ExplainResult::fromJson(testsupport::parsedJson("{}"))->explanation, QString());
    }

    void learningFromJsonLeniencies()
    {
        // One input covers three leniencies: a list for word_details leaves the details unset, the
        // text "true" for partial gives false, and a null summary becomes an empty string.
        const auto listDetails = LearningTranslationResult::fromJson(testsupport::parsedJson(
                R"({"word_details":[{"word":"a"}],"partial":"true","context_summary":null})"));
        QVERIFY(listDetails);
        QVERIFY(!listDetails->wordDetails);
        QVERIFY(!listDetails->isPartial);
        QCOMPARE(listDetails->contextSummary, QString());
        // Unlike the summary, an absent usage context stays unset rather than becoming an empty
        // string, which is what lets toJson leave its key out.
        QVERIFY(!listDetails->usageContext);
        QVERIFY(!listDetails->errorCode);
        QVERIFY(!listDetails->correspondingWords);
        QVERIFY(!listDetails->exampleSentences);

        const auto full = LearningTranslationResult::fromJson(testsupport::parsedJson(
                R"({"from":"zh","to":"en","input_text":"设置","phonetic":"shè zhì",)"
                R"("corresponding_words":["setting","setup"],)"
                R"("example_sentences":[{"source":"s"},{"translation":"t"}],"usage_context":"u","partial":true})"));
        QVERIFY(full);
        // Comparing with an optional checks both that the list is present and what it holds.
        QCOMPARE(full->correspondingWords, std::optional(QStringList{u"setting"_s, u"setup"_s}));
        // A sentence with only one half is kept, and the missing half becomes an empty string.
        QCOMPARE(full->exampleSentences,
                 std::optional(QList<ExampleSentence>{{u"s"_s, QString()}, {QString(), u"t"_s}}));
        QCOMPARE(full->usageContext, std::optional(u"u"_s));
        QVERIFY(full->isPartial);
        QCOMPARE(full->inputText, u"设置"_s);
    }

    void wordMeaningUsages_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("usages");
        // The definitions key is a second source for usages, used when usages itself gives
        // nothing.
        QTest::newRow("definitions only")
                << QByteArray(R"({"definitions":["d"]})") << QStringList{u"d"_s};
        // The two lists are not merged: "d" is dropped once usages is present.
        QTest::newRow("usages win")
                << QByteArray(R"({"usages":["u"],"definitions":["d"]})") << QStringList{u"u"_s};
        QTest::newRow("null usages")
                << QByteArray(R"({"usages":null,"definitions":["d"]})") << QStringList{u"d"_s};
        // With neither key the reader still succeeds and gives an empty list.
        QTest::newRow("neither") << QByteArray(R"({"part_of_speech":"n."})") << QStringList();
    }
    void wordMeaningUsages()
    {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, usages);
        const auto meaning = WordMeaning::fromJson(*json::parse(value));
        QVERIFY(meaning);
        QCOMPARE(meaning->usages, usages);
        // No row supplies examples, so this checks that their absence gives an empty list rather
        // than a failure.
        QVERIFY(meaning->examples.isEmpty());
    }

    // The stored form of a word study is WordDetail's JSON, read back by its reader.
    void wordDetailRoundTrip()
    {
        // The sample has gaps on purpose: the second meaning has no examples and only some of the
        // forms are set, so empty and unset parts must survive the trip too.
        const WordDetail detail{
                .word = u"good"_s,
                .meanings = {{u"adj."_s, {u"好的"_s, u"有益的"_s}, {u"A. - 甲。"_s}},
                             {u"n."_s, {u"好处"_s}, {}}},
                .wordForms = {.plural = u"goods"_s, .pastTense = u"x"_s, .superlative = u"best"_s}};
        // The record goes through UTF-8 text and the parser, not just a Json value, so the
        // encoding of the Chinese text is covered as well.
        const auto back = WordDetail::fromJson(*json::parse(json::dumpUtf8(detail.toJson())));
        QVERIFY(back);
        QVERIFY(*back == detail);

        const auto empty = WordDetail::fromJson(testsupport::parsedJson("{}"));
        QVERIFY(empty);
        // Reading {} and writing it back does not give {}: the word, the meanings and the forms
        // are all written, each in its empty form.
        QCOMPARE(json::dumpUtf8(empty->toJson()),
                 QByteArray(R"({"word":"","meanings":[],"word_forms":{}})"));
    }

    void modes()
    {
        // The numbers are spelled out so that reordering the enumerators cannot change them
        // unnoticed; the loop below would still pass if both directions shifted together.
        QCOMPARE(models::value(PolishMode::Correct), 1);
        QCOMPARE(models::value(PolishMode::Concise), 2);
        QCOMPARE(models::value(PolishMode::Enrich), 3);
        for (PolishMode mode : {PolishMode::Correct, PolishMode::Concise, PolishMode::Enrich})
            QCOMPARE(models::polishModeFromValue(models::value(mode)), std::optional(mode));
        // 0 and 4 lie just outside the range 1 to 3. An unknown number gives no mode instead of
        // falling back to one.
        QVERIFY(!models::polishModeFromValue(0));
        QVERIFY(!models::polishModeFromValue(4));
        QCOMPARE(models::promptKey(PolishMode::Correct), u"correct"_s);
        QCOMPARE(models::promptKey(PolishMode::Concise), u"concise"_s);
        QCOMPARE(models::promptKey(PolishMode::Enrich), u"enrich"_s);
        // The text carries the type name and a dot, and the mode after it starts in lower case,
        // unlike the enumerator.
        QCOMPARE(models::toString(MainMode::Polish), u"MainMode.polish"_s);
        QCOMPARE(models::toString(MainMode::Explain), u"MainMode.explain"_s);
    }
};

// The generated moc code is included below because a class with Q_OBJECT in a source file needs it
// there, after the full class definition.
TAVOLUNE_TEST(TestRecords)
#include "tst_engines_records.moc"
