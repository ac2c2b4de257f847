/*
 * Pins down the text classifiers of Helper, the regular expressions they can be built on and the
 * age limit for a clipboard read, with tables of inputs and expected verdicts. Each table is
 * filled by the method ending in _data, and Qt Test then runs the method of the same name once per
 * row. Many rows come in pairs that differ in one detail, so that together they mark where a rule
 * begins and ends. The calls keep no state here, so rows can be added or reordered freely.
 */
#include "desktop/helper.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestClassifiers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QString() << false;
        // The wide space U+3000 counts as blank too, so text made only of blanks is not code.
        QTest::newRow("blank") << u"  \n\t \u3000"_s << false;
        QTest::newRow("import and class, short") << u"import a.b;\nclass A"_s << true;
        QTest::newRow("two matches on one line") << u"x => y;"_s << true;
        QTest::newRow("chinese prose") << u"今天天气很好，我们去公园散步吧。明天见。"_s << false;
        QTest::newRow("chinese with def line")
                << u"这是一段说明文字很长很长很长\ndef hello():\n    打印(名字)"_s << true;
        // The Chinese opening is the same as in the row above, and there are even two code-like
        // pieces, but none begins a line. In mostly Chinese text that makes the difference.
        QTest::newRow("chinese with code but no line start")
                << u"这是一段说明文字很长很长很长 x => y; console.log(1);"_s << false;
        QTest::newRow("json object") << u"{\"key\": \"value\"}"_s << true;
        QTest::newRow("json list") << u"[1, 2, 3]"_s << true;
        // One match (score 3) and few symbols: below 4 when shorter than 50 code units.
        QTest::newRow("40 chars one match")
                << u"return the final answer of all the work!"_s << false;
        // The same opening as the row above, now 59 code units long and so past the limit of 50:
        // one match is enough here, while at 40 it is not.
        QTest::newRow("60 chars one match")
                << u"return the final answer of all the work we did in this plan"_s << true;
        QTest::newRow("plain english")
                << u"Hello, this is an ordinary sentence that anyone could write to a friend."_s
                << false;
        QTest::newRow("url") << u"https://example.com/path?q=1"_s << false;
        QTest::newRow("block comment across lines") << u"/* a\ncomment */ int x = 1;"_s << true;
        QTest::newRow("sql any case")
                << u"select name, email from users where id = 1 order by name"_s << true;
        QTest::newRow("html line") << u"<div class=\"a\">text</div>"_s << true;
        // JS line terminators: U+2028 starts a line, so "^class" matches after it.
        QTest::newRow("line separator starts a line")
                << u"x\u2028class Foo\u2028import a.b;"_s << true;
        // Indentation alone does not make code when the lines hold no symbols or keywords.
        QTest::newRow("symbol-light indented lines")
                << u"  alpha beta\n  gamma delta\n  epsilon zeta eta theta iota kappa"_s << false;
    }
    void isCode()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(Helper::isCode(text), expected);
    }

    void lengthIsMeasuredInUtf16()
    {
        // 45 ASCII units and three emoji: 51 UTF-16 code units but 48 code points. One pattern
        // match is code only from 50 units on.
        QVERIFY(Helper::isCode(u"return the final answer of all the work today😀😀😀"_s));
        // Without the emoji the text has 45 units and stays below 50. Counting code points would
        // give 48 above and fail the first check, so the two together fix the unit of measure.
        QVERIFY(!Helper::isCode(u"return the final answer of all the work today"_s));
    }

    // One table serves four classifiers; "kind" says which of them a row is for.
    void classifiers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("json object") << u"json"_s << u"{\"a\":1}"_s << true;
        QTest::newRow("json list") << u"json"_s << u"[1]"_s << true;
        // Blanks are not trimmed for JSON, though they are for addresses and numbers further down.
        QTest::newRow("json leading blank") << u"json"_s << u" {\"a\":1}"_s << false;
        QTest::newRow("json empty") << u"json"_s << QString() << false;
        QTest::newRow("json mismatched") << u"json"_s << u"{1]"_s << false;
        QTest::newRow("url plain") << u"url"_s << u"https://example.com"_s << true;
        // A single at sign in front is tolerated, but two are not.
        QTest::newRow("url at sign") << u"url"_s << u"@https://example.com/x"_s << true;
        QTest::newRow("url two at signs") << u"url"_s << u"@@https://example.com"_s << false;
        // Blanks around an address are ignored and the scheme may be in capitals. A blank inside
        // is refused, whether it is a space, a line break or the no-break space U+00A0.
        QTest::newRow("url surrounding blanks")
                << u"url"_s << u"  HTTPS://Example.com/a  \n"_s << true;
        // After its first letter a scheme may hold plus signs, dots and hyphens; the row "1http"
        // shows that it may not begin with a digit.
        QTest::newRow("url custom scheme") << u"url"_s << u"vscode+x.y-z://open"_s << true;
        QTest::newRow("url bare host") << u"url"_s << u"example.com"_s << false;
        QTest::newRow("url inner blank") << u"url"_s << u"https://example.com/a b"_s << false;
        QTest::newRow("url inner line break") << u"url"_s << u"https://example.com/a\nb"_s << false;
        QTest::newRow("url inner nbsp") << u"url"_s << u"https://example.com/a\u00a0b"_s << false;
        QTest::newRow("url nothing after scheme") << u"url"_s << u"https://"_s << false;
        QTest::newRow("url digit scheme") << u"url"_s << u"1http://x"_s << false;
        QTest::newRow("url empty") << u"url"_s << QString() << false;
        // One percent sign followed by two hex digits is enough, in either case. "100%2" has only
        // one digit after the sign and "%zz" has no hex digits.
        QTest::newRow("encoded") << u"encoded"_s << u"a%20b"_s << true;
        QTest::newRow("encoded lower hex") << u"encoded"_s << u"%e4%b8%ad"_s << true;
        QTest::newRow("encoded one digit") << u"encoded"_s << u"100%2"_s << false;
        QTest::newRow("encoded not hex") << u"encoded"_s << u"%zz"_s << false;
        QTest::newRow("number integer") << u"number"_s << u"42"_s << true;
        QTest::newRow("number exponent") << u"number"_s << u"-1.5e10"_s << true;
        QTest::newRow("number blanks") << u"number"_s << u"  3.14 \n"_s << true;
        QTest::newRow("number leading dot") << u"number"_s << u".5"_s << true;
        // NaN and a signed Infinity count as numbers, while hex notation, empty text and a number
        // followed by words do not.
        QTest::newRow("number NaN") << u"number"_s << u"NaN"_s << true;
        QTest::newRow("number Infinity") << u"number"_s << u"-Infinity"_s << true;
        QTest::newRow("number hex") << u"number"_s << u"0x1F"_s << false;
        QTest::newRow("number empty") << u"number"_s << QString() << false;
        QTest::newRow("number blank") << u"number"_s << u"  "_s << false;
        QTest::newRow("number words") << u"number"_s << u"12 apples"_s << false;
        QTest::newRow("number lone exponent") << u"number"_s << u"e5"_s << false;
    }
    void classifiers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        // Any kind without a branch of its own ends up at isNumber, so a misspelt kind in a row
        // would test the wrong function. A new classifier needs its own branch here.
        if (kind == u"json"_s)
            QCOMPARE(Helper::isJson(text), expected);
        else if (kind == u"url"_s)
            QCOMPARE(Helper::isUrl(text), expected);
        else if (kind == u"encoded"_s)
            QCOMPARE(Helper::isEncodedUrl(text), expected);
        else
            QCOMPARE(Helper::isNumber(text), expected);
    }

    // These rows cover points where JavaScript patterns differ from the Perl style that
    // QRegularExpression follows by default.
    void ecmaSemantics_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("multiline");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        // JS \s includes U+00A0 and U+FEFF but not U+0085.
        QTest::newRow("\\s nbsp") << uR"(a\sb)"_s << false << u"a\u00a0b"_s << true;
        QTest::newRow("\\s bom") << uR"(a\sb)"_s << false << u"a\ufeffb"_s << true;
        QTest::newRow("\\s nel") << uR"(a\sb)"_s << false << u"a\u0085b"_s << false;
        QTest::newRow("dot stops at cr") << uR"(a.b)"_s << false << u"a\rb"_s << false;
        QTest::newRow("dot stops at u2029") << uR"(a.b)"_s << false << u"a\u2029b"_s << false;
        // By default a Perl-style $ also matches just before a final line break, so "a\n" would
        // match; in JavaScript it does not.
        QTest::newRow("$ is the very end") << uR"(a$)"_s << false << u"a\n"_s << false;
        QTest::newRow("multiline ^ after cr") << uR"(^b)"_s << true << u"a\rb"_s << true;
        QTest::newRow("multiline $ before u2028") << uR"(a$)"_s << true << u"a\u2028b"_s << true;
        QTest::newRow("\\w is ascii") << uR"(^\w+$)"_s << false << u"é"_s << false;
    }
    void ecmaSemantics()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, multiline);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        const QRegularExpression regex = Helper::ecmaRegex(pattern, multiline);
        // An invalid pattern matches nothing and would pass the rows that expect no match, so
        // validity is checked first.
        QVERIFY2(regex.isValid(), qPrintable(regex.errorString()));
        QCOMPARE(regex.match(text).hasMatch(), matches);
    }

    void recentClipboardRead_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("recent");
        QTest::newRow("just now") << qint64(0) << true;
        // This row and the next put the limit between 10.9 and 11 seconds: 10,900 ms is still
        // recent, 11,000 ms is not.
        QTest::newRow("10.9 s") << qint64(10'900) << true;
        QTest::newRow("11 s") << qint64(11'000) << false;
        QTest::newRow("an hour") << qint64(3'600'000) << false;
    }
    void recentClipboardRead()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, recent);
        // A fixed moment instead of the real time, so the age is exact: for 10,900 ms the read
        // lies at 1,699,999,989,100.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        QCOMPARE(Helper::isRecentClipboardRead(now.addMSecs(-ageMs), now), recent);
    }
};
TAVOLUNE_TEST(TestClassifiers)

#include "tst_desktop_classifiers.moc"
