/*
 * Pins the built-in prompt texts, then checks how entries are looked up, how placeholders are
 * filled and how a service answer changes the set in force. The built-in texts are read by path
 * with the local helpers, independently of PromptSet's own lookups. The later slots feed answers
 * to PromptService::applyFetchedPrompts and compare JSON dumps of what it returns and holds. Debug
 * lines have to be announced through expectDebug before the call that prints them. Slots that need
 * a service build their own, so no fetched set carries over.
 */
#include "models/prompt_set.h"
#include "services/prompt_service.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The text at a key path such as "learningMode/en/system", or nullopt.
std::optional<QString> textAt(const Json &set, const QString &path)
{
    // Points into the caller's JSON and copies nothing on the way down; only the final text is
    // copied into the result.
    const Json *node = &set;
    // "learningMode/en/system" gives three keys, so the loop goes down three levels. An empty path
    // still gives one empty key and so does not return the root.
    for (const QString &key : path.split(u'/')) {
        // The key must be known to exist before the const operator[] below, which cannot insert a
        // missing one.
        if (!node->is_object() || !node->contains(key.toStdString()))
            return std::nullopt;
        node = &(*node)[key.toStdString()];
    }
    // A path that ends at an object, such as "learningMode/en", gives nullopt just like a missing
    // key.
    return node->is_string() ? std::optional(json::toQString(*node)) : std::nullopt;
}

// Every leaf path of a JSON object, in order.
void collectLeaves(const Json &node, const QString &prefix, QStringList &paths)
{
    // Anything that is not an object counts as a leaf, arrays and numbers included. An empty
    // object adds no path at all.
    if (!node.is_object()) {
        paths.append(prefix);
        return;
    }
    // Keys come in the object's own iteration order, which the expected list in
    // builtInHasExactlyTheKnownPaths depends on.
    for (const auto &[key, value] : node.items()) {
        const QString name = QString::fromStdString(key);
        // Prefix "polish" and key "correct" give "polish/correct"; a top-level key gets no leading
        // slash.
        collectLeaves(value, prefix.isEmpty() ? name : prefix + u'/' + name, paths);
    }
}

// The error's message is appended directly to this to form the full expected line.
const QString kFailed = u"⚠️ 获取提示语失败，使用本地默认: "_s;

// The line must match the printed one in full. QTest also fails the test if an announced line
// never arrives, so announce only what the next call really prints.
void expectDebug(const QString &line)
{
    QTest::ignoreMessage(QtDebugMsg, line.toUtf8().constData());
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row.
class TestPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Lengths in UTF-16 code units, as the texts are counted; head and tail pin the white space
    // that the texts begin or end with.
    void builtInTexts_data()
    {
        // The path is in the form that textAt takes, with levels parted by slashes.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        // SHA-256 of the text's UTF-8, taken from the published prompt texts: pins every character.
        QTest::addColumn<QByteArray>("sha256");

        QTest::newRow("translation system")
                << u"translation/system"_s << 1513 << u"你是一名严格、稳定、专业的翻译引擎。"_s
                << u"不要额外换行。\n        "_s
                << QByteArray("8cb0996108291d07d4a819db701ceb07e85e482c605360ece0944ffde0647725");
        // A short text where the count can be followed: two line feeds and six spaces make 8, the
        // words up to {to} add 21, and the colon, two line feeds, {text} and last line feed add
        // 10, giving 39. Head (32) and tail (10) overlap by 3, so together they cover the whole
        // text.
        QTest::newRow("translation user")
                << u"translation/userTemplate"_s << 39
                << u"\n\n      将以下文本从{from}精准翻译为{to}：\n\n"_s << u"：\n\n{text}\n"_s
                << QByteArray("d8cb4e07d4aaace63b77a484bdf07dcdf8474d116f62c432919c2dac39abf87e");
        QTest::newRow("learning en system")
                << u"learningMode/en/system"_s << 2536 << u"你是专业的英语教学助手"_s
                << u"\n\n直接返回JSON对象，不要添加任何解释。"_s
                << QByteArray("187f25b7a89673551998e4e74994bf6b2a026db832e23b81a9b0ff37380189c6");
        QTest::newRow("learning en user")
                << u"learningMode/en/userTemplate"_s << 56
                << u"请对英文单词/短语 \"{text}\" 进行详细分析"_s
                << u"目标语言：{to}。立即执行学习分析："_s
                << QByteArray("a60ac00ff97af5e533e55973baee272c0aff6f1f5c92c03af484d46eb4a0dc12");
        QTest::newRow("learning other system")
                << u"learningMode/other/system"_s << 2593 << u"你是专业的多语言翻译教学助手"_s
                << u"\n\n直接返回JSON对象，不要添加任何解释。"_s
                << QByteArray("f101b9e7be2795f48c898c49145b25b5c472575926c0cdcf468fbd1d019c3ba2");
        QTest::newRow("learning other user")
                << u"learningMode/other/userTemplate"_s << 54
                << u"请对 {from} 语言的词语 \"{text}\""_s
                << u"目标语言为 {to}。立即执行学习分析："_s
                << QByteArray("4198ad86a515d09f40d757e68aad12ae7104bf086fad495ca5371a006f0acaf8");
        QTest::newRow("polish correct")
                << u"polish/correct"_s << 405
                << u"你是高级文本润色助手（修错润色）。严格遵循：\n1) "_s
                << u"返回系统提示词;\n      "_s
                << QByteArray("63cdec196472d279abf9cbd34a39d275e8711bd03995d7382a301e1919d1d50d");
        QTest::newRow("polish concise")
                << u"polish/concise"_s << 434 << u"你是高级文本润色助手（精简表达）。"_s
                << u"返回系统提示词;\n      "_s
                << QByteArray("66eab5933a575fa5c38093202bcf6d6e2852aad3c01f0cb2bc2fcf9d50685613");
        QTest::newRow("polish enrich")
                << u"polish/enrich"_s << 455 << u"你是高级文本润色助手（丰富表达）。"_s
                << u"返回系统提示词;\n      "_s
                << QByteArray("cd7b8c018efa94806810251883952d05e8b0f66e42f3335d2d4e66e195e17e88");
        // The head is 36 units and the tail 17, sharing the 6 of {text}, which gives 47. The ten
        // spaces after the last line feed are part of the text.
        QTest::newRow("polish user")
                << u"polish/userTemplate"_s << 47
                << u"\n          请润色以下文本：\n          {text}"_s << u"{text}\n          "_s
                << QByteArray("d1519920c907fca9668fe2363b49f14f07c8e04a03448075efebcb3478ee919a");
        QTest::newRow("explain system")
                << u"explain/system"_s << 1411 << u"你是一个专业的语言解释助手。"_s
                << u"不要添加任何前缀、后缀或解释。"_s
                << QByteArray("b794d619f96c85f9de22c3b0babc1d5904386f9237a77a461dd13788f1d5ad53");
        // Here too head (26) and tail (11) share two line feeds and add up to the full 35.
        QTest::newRow("explain user")
                << u"explain/userTemplate"_s << 35
                << u"请对以下文本进行全面的语言解释：\n\n{text}\n\n"_s
                << u"\n\n立即执行解释分析："_s
                << QByteArray("d1b0d7f0b9589413ce36269c1b44f608cf19a1f2cc164164a4d9ad88b446e8c9");
        QTest::newRow("image system")
                << u"imageRecognition/system"_s << 315 << u"你是一个专业的图片文字识别助手。"_s
                << u"\n- 保持原文的格式结构"_s
                << QByteArray("40fe90015250167341705229ecbac3a3bcebdcb8a3def03ef4138ad7da4f075b");
        QTest::newRow("image user")
                << u"imageRecognition/userTemplate"_s << 59
                << u"请识别图片中的所有文字内容。\n\n任务要求：\n1. "_s << u"\n\n请开始识别："_s
                << QByteArray("1ed13f6d3aad57d40c255e4671c725d97899eb0b0c87d4770fc70b9cd9b2d586");
    }
    void builtInTexts()
    {
        QFETCH(QString, path);
        QFETCH(int, length);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(QByteArray, sha256);
        const std::optional<QString> text = textAt(PromptSet::builtIn().json(), path);
        // Ends the slot when the path is missing or holds no text, so the dereferences below are
        // valid.
        QVERIFY(text);
        // Length, head and tail come before the hash because their failures show what differs,
        // while a changed digest only shows that something does.
        QCOMPARE(text->size(), length);
        QVERIFY2(text->startsWith(head), qPrintable(text->left(40)));
        QVERIFY2(text->endsWith(tail), qPrintable(text->right(40)));
        // toHex() writes lowercase digits, so the digests in the table have to be lowercase too.
        QCOMPARE(QCryptographicHash::hash(text->toUtf8(), QCryptographicHash::Sha256).toHex(),
                 sha256);
    }

    // Complements builtInTexts, which would not notice an additional text in the set.
    void builtInHasExactlyTheKnownPaths()
    {
        QStringList paths;
        collectLeaves(PromptSet::builtIn().json(), QString(), paths);
        // Comparing the lists checks order as well as content, so moving a key within the built-in
        // JSON fails here.
        QCOMPARE(paths,
                 (QStringList{u"translation/system"_s, u"translation/userTemplate"_s,
                              u"learningMode/en/system"_s, u"learningMode/en/userTemplate"_s,
                              u"learningMode/other/system"_s, u"learningMode/other/userTemplate"_s,
                              u"polish/correct"_s, u"polish/concise"_s, u"polish/enrich"_s,
                              u"polish/userTemplate"_s, u"explain/system"_s,
                              u"explain/userTemplate"_s, u"imageRecognition/system"_s,
                              u"imageRecognition/userTemplate"_s}));
    }

    void translationEntryChoice_data()
    {
        QTest::addColumn<bool>("learningMode");
        QTest::addColumn<QString>("fromIso");
        QTest::addColumn<QString>("path");
        // With learning mode off the source language makes no difference: both plain rows expect
        // the same entry.
        QTest::newRow("plain English") << false << u"en"_s << u"translation"_s;
        QTest::newRow("plain Chinese") << false << u"zh"_s << u"translation"_s;
        QTest::newRow("learning English") << true << u"en"_s << u"learningMode/en"_s;
        QTest::newRow("learning Chinese") << true << u"zh"_s << u"learningMode/other"_s;
        // "auto" is not "en", so an undetected source language gets the general learning texts.
        QTest::newRow("learning auto") << true << u"auto"_s << u"learningMode/other"_s;
    }
    void translationEntryChoice()
    {
        QFETCH(bool, learningMode);
        QFETCH(QString, fromIso);
        QFETCH(QString, path);
        const std::optional<Json> entry =
                PromptSet::builtIn().translationEntry(learningMode, fromIso);
        QVERIFY(entry);
        // Compares the text from the chosen entry with the one read by path, which identifies the
        // entry without repeating its content.
        QCOMPARE(PromptSet::text(*entry, "system"),
                 textAt(PromptSet::builtIn().json(), path + u"/system"_s));
    }

    void fillingReplacesEveryOccurrence()
    {
        const PromptSet &set = PromptSet::builtIn();
        // Copies the entry out, because the optional it comes from is gone at the end of this
        // statement.
        const Json entry = *set.translationEntry(true, u"en"_s);
        const QString system =
                PromptSet::fillLanguages(*PromptSet::text(entry, "system"), u"en"_s, u"zh"_s);
        // One placeholder left anywhere in the long system text fails these two checks.
        QVERIFY(!system.contains(u"{from}"_s));
        QVERIFY(!system.contains(u"{to}"_s));
        // Spot checks that the codes went in the right way round: zh as target, en as source.
        QVERIFY(system.contains(u"- **目标语言 zh**：用于解释的语言"_s));
        QVERIFY(system.contains(u"\"en例句 - zh翻译\""_s));

        // The user's text goes in last and keeps any placeholder it holds.
        const QString user = PromptSet::fillText(
                PromptSet::fillLanguages(*PromptSet::text(entry, "userTemplate"), u"en"_s, u"zh"_s),
                u"{from} {to} {text}"_s);
        // Languages are filled first, while {text} still stands, so the user's {from} and {to}
        // survive. In the reverse order they would come out as "en" and "zh".
        QCOMPARE(
                user,
                u"请对英文单词/短语 \"{from} {to} {text}\" 进行详细分析，源语言：en，目标语言：zh。立即执行学习分析："_s);

        // The inserted text holds {text} itself. It must not be scanned again, or the result would
        // grow to "aa{text}bb" and beyond.
        const QString polishUser = PromptSet::fillText(
                *PromptSet::text(*set.entry("polish"), "userTemplate"), u"a{text}b"_s);
        QCOMPARE(polishUser, u"\n          请润色以下文本：\n          a{text}b\n          "_s);
        QCOMPARE(PromptSet::fillText(u"{text}|{text}"_s, u"x"_s), u"x|x"_s);
    }

    void lookupsReportMissingParts()
    {
        // Each part is wrong in its own way: a text where an object belongs, a number where a text
        // belongs, a learning mode without "other", and a polish entry with a single text.
        const PromptSet set(*json::parse(QByteArray(
                R"({"translation":"flat","learningMode":{"en":{"system":1}},"polish":{"correct":"c"}})")));
        QVERIFY(!set.translationEntry(false, u"en"_s)); // not an object
        QVERIFY(!set.translationEntry(true, u"zh"_s)); // no "other"
        // The entry is returned although it holds no usable text: translationEntry() looks at the
        // entry's shape, and text() judges the single value.
        const std::optional<Json> english = set.translationEntry(true, u"en"_s);
        QVERIFY(english);
        QVERIFY(!PromptSet::text(*english, "system")); // not a text
        QVERIFY(!PromptSet::text(*english, "userTemplate"));
        QVERIFY(!set.entry("explain"));
        QCOMPARE(PromptSet::text(*set.entry("polish"), "correct"), std::optional(u"c"_s));
        // The entry exists and only the key is missing, which also gives no text.
        QVERIFY(!PromptSet::text(*set.entry("polish"), "concise"));
    }

    void noSetBeforeTheFirstFetch()
    {
        PromptService service;
        // prompts() is empty until an answer has been applied, whereas promptSet() can be used at
        // once and gives the built-in set.
        QVERIFY(!service.prompts());
        QCOMPARE(json::dump(service.promptSet().json()), json::dump(PromptSet::builtIn().json()));
    }

    void applyFetchedPrompts_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QByteArray>("data");
        // True when the built-in set is expected to be in force afterwards.
        QTest::addColumn<bool>("builtIn");
        // The message expected after kFailed; empty when no failure line is printed.
        QTest::addColumn<QString>("failure");

        QTest::newRow("object") << false << QByteArray(R"({"polish":{"correct":"c"}})") << false
                                << QString();
        // An empty object is still an object, so it is accepted and leaves a set without any
        // texts.
        QTest::newRow("empty object") << false << QByteArray("{}") << false << QString();
        QTest::newRow("list") << false << QByteArray("[1]") << true
                              << u"the prompt set is not a JSON object"_s;
        QTest::newRow("text") << false << QByteArray(R"("prompts")") << true
                              << u"the prompt set is not a JSON object"_s;
        // A JSON null means the service has no set. The built-in one is used without a failure
        // line, unlike for a list or a text.
        QTest::newRow("no data") << false << QByteArray("null") << true << QString();
        QTest::newRow("failed call") << true << QByteArray() << true << u"连接错误，请检查网络"_s;
    }
    void applyFetchedPrompts()
    {
        QFETCH(bool, failed);
        QFETCH(QByteArray, data);
        QFETCH(bool, builtIn);
        QFETCH(QString, failure);

        // Only the chosen branch runs, so the failed row's empty data is never parsed.
        const Result<Json> answer = failed
                ? Result<Json>(fail(ErrorKind::Network, u"连接错误，请检查网络"_s))
                : Result<Json>(*json::parse(data));
        // A failure prints two lines, the reason and then the fallback; null data prints only the
        // second. Both are announced before the service is called.
        if (!failure.isEmpty())
            expectDebug(kFailed + failure);
        expectDebug(builtIn ? u"📝 使用本地默认提示语"_s : u"✅ 提示语获取成功，使用服务器提示语"_s);

        PromptService service;
        const Json inForce = service.applyFetchedPrompts(answer);
        // value() is read only when the answer was accepted, so it is never asked of a failed one.
        const Json expected = builtIn ? PromptSet::builtIn().json() : answer.value();
        QCOMPARE(json::dump(inForce), json::dump(expected));
        // After a fallback prompts() holds the built-in set rather than staying empty: it tells
        // that an answer was applied, not that the service supplied the texts.
        QVERIFY(service.prompts());
        QCOMPARE(json::dump(*service.prompts()), json::dump(expected));
        // The returned JSON, prompts() and promptSet() must all show the same set.
        QCOMPARE(json::dump(service.promptSet().json()), json::dump(expected));
    }

    // The service's set replaces the built-in one as a whole: nothing is filled in per key.
    void fetchedSetIsNotMerged()
    {
        PromptService service;
        expectDebug(u"✅ 提示语获取成功，使用服务器提示语"_s);
        service.applyFetchedPrompts(Json::object());
        // The built-in set has all these entries, so finding none shows that an accepted empty
        // object hides it entirely.
        QVERIFY(!service.promptSet().entry("translation"));
        QVERIFY(!service.promptSet().translationEntry(true, u"en"_s));
        QVERIFY(!service.promptSet().entry("polish"));

        // A second answer replaces the first in the same way, and a text missing inside a present
        // entry is not filled in either.
        expectDebug(u"✅ 提示语获取成功，使用服务器提示语"_s);
        service.applyFetchedPrompts(*json::parse(QByteArray(R"({"explain":{"system":"S"}})")));
        QCOMPARE(PromptSet::text(*service.promptSet().entry("explain"), "system"),
                 std::optional(u"S"_s));
        QVERIFY(!PromptSet::text(*service.promptSet().entry("explain"), "userTemplate"));
        QVERIFY(!service.promptSet().entry("imageRecognition"));
    }

    void failureAfterSuccessRestoresBuiltIn()
    {
        PromptService service;
        const Json fetched =
                *json::parse(QByteArray(R"({"explain":{"system":"S","userTemplate":"{text}"}})"));
        expectDebug(u"✅ 提示语获取成功，使用服务器提示语"_s);
        service.applyFetchedPrompts(fetched);
        // Makes sure the fetched set is in force, so that the change below is a real one.
        QCOMPARE(json::dump(*service.prompts()), json::dump(fetched));

        expectDebug(kFailed + u"连接超时"_s);
        expectDebug(u"📝 使用本地默认提示语"_s);
        service.applyFetchedPrompts(fail(ErrorKind::Timeout, u"连接超时"_s));
        // A later failure goes back to the built-in set; the last fetched set is not kept.
        QCOMPARE(json::dump(*service.prompts()), json::dump(PromptSet::builtIn().json()));

        // A set read before the switch keeps its texts.
        expectDebug(u"✅ 提示语获取成功，使用服务器提示语"_s);
        service.applyFetchedPrompts(fetched);
        // Held by value, so work that has begun with one set can finish with it.
        const PromptSet taken = service.promptSet();
        expectDebug(u"📝 使用本地默认提示语"_s);
        // A null answer, not an error, so only the fallback line was announced.
        service.applyFetchedPrompts(Json());
        QCOMPARE(json::dump(taken.json()), json::dump(fetched));
        QCOMPARE(json::dump(service.promptSet().json()), json::dump(PromptSet::builtIn().json()));
    }
};

TAVOLUNE_TEST(TestPrompts)
#include "tst_engines_prompts.moc"
