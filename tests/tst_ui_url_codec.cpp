/*
 * Checks URL encoding and decoding at two levels: the url_codec functions directly, with tables of
 * inputs and expected texts, and the page built on them, driven through its input field, key
 * events and public methods. A page test builds a Recorder first and hands its hooks to the page,
 * so that copied texts and toasts land in lists it can compare. Work the page puts off is flushed
 * with settleRows() before its rows and labels are read. The locale goes back to Chinese before
 * each test, because many expectations are literal Chinese texts.
 */
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/url_codec/url_codec.h"
#include "pages/url_codec/url_encode_decode_page.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "theme/app_theme.h"
#include "widgets/exact_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the desktop around a page. The hooks hold a pointer to this object, so it must
// outlive the page: the tests declare it first, and locals are destroyed in reverse order.
struct Recorder
{
    QStringList copied;
    QStringList toasts;
    int closed = 0;

    // The order of the three lambdas is the contract here: copy, toast, close. The first two take
    // the same argument type, so swapping them would still compile and fill the wrong lists.
    UrlEncodeDecodeHooks hooks()
    {
        return {[this](const QString &text) { copied.append(text); },
                [this](const QString &text) { toasts.append(text); },
                [this] {
                    ++closed;
                }};
    }
};

// Positions count in the document, where a line break is one position even if the raw text holds a
// CR LF pair there. The anchor stays at start and the caret ends at end.
void select(QPlainTextEdit *edit, int start, int end)
{
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

// The texts of the history entries as the page shows them.
QStringList shownEntries(const QWidget &page)
{
    QStringList texts;
    // The lookup goes by object name, so renaming the labels in the page would make this list
    // silently empty.
    for (const QLabel *label : page.findChildren<QLabel *>(u"entryText"_s)) {
        // These pages are mostly never shown, so isVisible() would be false throughout.
        // isVisibleTo() asks whether the label would show if the page did, which leaves out rows
        // in a hidden part.
        if (label->isVisibleTo(&page))
            texts.append(label->text());
    }
    return texts;
}

// Checks the buttons one by one because hidden ones may exist as well: finding a button by name
// does not prove that the user could press it.
bool continueShown(const QWidget &page)
{
    for (const QPushButton *button : page.findChildren<QPushButton *>(u"continueDecode"_s)) {
        if (button->isVisibleTo(&page))
            return true;
    }
    return false;
}

void settleRows()
{
    // Deferred steps run after the next frame; deleted rows go with the deferred deletes.
    for (int i = 0; i < 3; ++i) {
        // processEvents() alone leaves deferred deletes pending, hence the explicit call after it.
        // Several rounds let a step that was queued by one round run in the next.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

class TestUiUrlCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Translations must be installed before a page is built, or the literal texts compared
        // below would not be found.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    void cleanupTestCase() { m_theme.reset(); }
    // Runs before each data row too, so the English screenshot row cannot leak its locale into a
    // later test.
    void init() { testsupport::setLocale(u"zh_CN"_s); }

    void decodesLeniently_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // the input itself when nothing plausible decodes
        QTest::newRow("utf-8") << u"%E4%BD%A0%E5%A5%BD"_s << u"你好"_s;
        // Decoding is a single pass: %25 gives the percent sign, and the %41 this forms is left
        // for a further decode.
        QTest::newRow("one layer") << u"%2541"_s << u"%41"_s;
        QTest::newRow("no complete escape") << u"a%2"_s << u"a%2"_s;
        // An invalid escape is copied as it stands and does not stop the rest: %zz stays while %41
        // becomes A.
        QTest::newRow("broken escape kept") << u"%zz%41"_s << u"%zzA"_s;
        QTest::newRow("unicode escape") << u"\\u4f60%20x"_s << u"你 x"_s;
        QTest::newRow("surrogate escapes") << u"\\ud83d\\ude00%20"_s << u"😀 "_s;
        // The two characters Ã and © have the code points C3 and A9. Taken as bytes they are the
        // UTF-8 form of é.
        QTest::newRow("latin-1 as bytes") << u"Ã©%20"_s << u"é "_s;
        QTest::newRow("plus stays") << u"a+b%20c"_s << u"a+b c"_s;
        // FF can never occur in UTF-8, so each escape would become one U+FFFD. A result of six of
        // them is refused and the input is kept.
        QTest::newRow("six replacement chars")
                << u"%FF%FF%FF%FF%FF%FF"_s << u"%FF%FF%FF%FF%FF%FF"_s;
        // Five U+FFFD among 31 characters (4 + 26 + 1) are still accepted. Together with the row
        // above, this pins the refusal from both sides.
        QTest::newRow("five replacement chars")
                << u"%FF%FF%FF%FFabcdefghijklmnopqrstuvwxyz%FF"_s
                << u"\uFFFD\uFFFD\uFFFD\uFFFDabcdefghijklmnopqrstuvwxyz\uFFFD"_s;
        // One control character among four, 25 percent, makes the result implausible, so the input
        // is expected back.
        QTest::newRow("20% control") << u"%01bcd"_s << u"%01bcd"_s;
        // One control character among six, about 17 percent, is still accepted.
        QTest::newRow("under 20% control") << u"%01bcdef"_s << u"\u0001bcdef"_s;
        QTest::newRow("percent at the end") << u"%41%"_s << u"A%"_s;
        // A broken last character is replaced, not dropped; each broken sequence once.
        QTest::newRow("cut latin-1 byte") << u"caf%E9"_s << u"caf\uFFFD"_s;
        // 你 is complete in E4 BD A0. E5 A5 starts another three-byte character that never ends,
        // and gives one U+FFFD, not two.
        QTest::newRow("cut last character") << u"%E4%BD%A0%E5%A5"_s << u"你\uFFFD"_s;
        // E5 A5 lacks its third byte and F0 9F 98 its fourth. Each cut sequence gives a single
        // U+FFFD, and the x and y after them survive.
        QTest::newRow("cut character inside") << u"%E5%A5x%F0%9F%98y"_s << u"\uFFFDx\uFFFDy"_s;
        // A high surrogate without its low half is no character, so it is replaced while the
        // escape after it still decodes.
        QTest::newRow("lone surrogate escape") << u"\\ud800%41"_s << u"\uFFFDA"_s;
    }
    void decodesLeniently()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Having no result and getting the input back unchanged look the same here, so a row
        // cannot tell which of the two happened.
        QCOMPARE(url_codec::tryDecode(input).value_or(input), expected);
    }

    // Each of these is either repaired or kept by the lenient decoder; the strict one must give no
    // value at all.
    void strictDecodingRefuses_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("non-ascii") << u"é%20"_s;
        QTest::newRow("bad escape") << u"%zz"_s;
        QTest::newRow("cut escape") << u"%4"_s;
        // C3 announces a two-byte character, but 28 is "(" and not a continuation byte, so the
        // escapes are well formed and the bytes are not.
        QTest::newRow("malformed utf-8") << u"%C3%28"_s;
    }
    void strictDecodingRefuses()
    {
        QFETCH(QString, input);
        QVERIFY(!url_codec::strictDecode(input));
    }

    void encodesComponents_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("space and reserved") << u"a b&c=d e"_s << u"a%20b%26c%3Dd%20e"_s;
        // These marks stay as they are, as in JavaScript's encodeURIComponent; characters such as
        // / ? + & and = do not.
        QTest::newRow("kept marks") << u"-_.!~*'()"_s << u"-_.!~*'()"_s;
        QTest::newRow("utf-8 upper hex") << u"你/?"_s << u"%E4%BD%A0%2F%3F"_s;
        QTest::newRow("plus") << u"+"_s << u"%2B"_s;
        // The two UTF-16 halves must be joined before encoding: the result is one four-byte
        // sequence, not two of three bytes.
        QTest::newRow("surrogate pair") << u"😀"_s << u"%F0%9F%98%80"_s;
        QTest::newRow("lone surrogate") << QString(u"a"_s + QChar(0xD800) + u"b"_s) << QString();
        QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << QString();
    }
    void encodesComponents()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected); // empty: refused as URI malformed
        const Result<QString> encoded = url_codec::encodeComponent(input);
        // An empty expectation means refusal, so this table cannot hold a row whose correct
        // encoding is itself empty.
        QCOMPARE(bool(encoded), !expected.isEmpty());
        if (encoded)
            QCOMPARE(*encoded, expected);
        else
            QCOMPARE(encoded.error().message, u"URI malformed"_s);
    }

    // The field keeps the text as given: no line break or space is rewritten before encoding.
    void encodesTheTextAsGiven_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("crlf") << u"line one\r\nline two"_s << u"line%20one%0D%0Aline%20two"_s;
        QTest::newRow("lone cr and lf") << u"a\rb\nc"_s << u"a%0Db%0Ac"_s;
        // QTextDocument's plain text turns U+00A0 into an ordinary space, which would encode as
        // %20. The exact text has to keep C2 A0.
        QTest::newRow("no-break space") << u"10\u00A0km"_s << u"10%C2%A0km"_s;
        // Qt's documents use U+2029 as their own block separator, so a given one is easily lost as
        // a line feed. It must come out as its three UTF-8 bytes.
        QTest::newRow("paragraph separator") << u"a\u2029b"_s << u"a%E2%80%A9b"_s;
    }
    void encodesTheTextAsGiven()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Recorder recorder;
        UrlEncodeDecodePage page(text, recorder.hooks());
        settleRows();
        QCOMPARE(page.input()->exactText(), text);
        QCOMPARE(page.output(), expected);
    }

    // Pasting, typing beside a kept break and selecting after it all work on the raw text.
    void editsKeepCarriageReturns()
    {
        Recorder recorder;
        UrlEncodeDecodePage page(QString(), recorder.hooks());
        settleRows();
        QApplication::clipboard()->setText(u"a\r\nb c\u00A0d"_s);
        page.input()->paste();
        QCOMPARE(page.input()->exactText(), u"a\r\nb c\u00A0d"_s);
        // In the document "a", one break, "b c d": "c" is at 4 there, at 5 in the text.
        select(page.input(), 4, 7);
        // Document positions 4 to 7 are text positions 5 to 8, "c", the no-break space and "d".
        // Outside them the CR LF and the plain space stay unencoded.
        QCOMPARE(page.output(), u"a\r\nb c%C2%A0d"_s);
        // Enter typed right after "a" goes before the kept pair.
        QTextCursor cursor = page.input()->textCursor();
        cursor.setPosition(1);
        page.input()->setTextCursor(cursor);
        QTest::keyClick(page.input(), Qt::Key_Return);
        // The new line feed lands between "a" and the CR LF, so the kept pair moves along with its
        // place in the document.
        QCOMPARE(page.input()->exactText(), u"a\n\r\nb c\u00A0d"_s);
        // Deleting the kept break joins the lines.
        cursor.setPosition(3);
        // The document is now "a", break, break, "b c d", and position 3 is just before "b".
        // Backspace there removes the second break, which is both characters of the CR LF.
        page.input()->setTextCursor(cursor);
        QTest::keyClick(page.input(), Qt::Key_Backspace);
        QCOMPARE(page.input()->exactText(), u"a\nb c\u00A0d"_s);
        page.encode();
        settleRows();
        QCOMPARE(page.output(), u"a%0Ab%20c%C2%A0d"_s);
    }

    // A line break typed in the field is a line feed, with Shift as without.
    void typedLineBreaksEncodeAsLineFeeds_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("enter") << int(Qt::NoModifier);
        // Qt's text widgets insert U+2028 for Shift+Enter by default. That would encode as
        // %E2%80%A8 instead of %0A.
        QTest::newRow("shift enter") << int(Qt::ShiftModifier);
    }
    void typedLineBreaksEncodeAsLineFeeds()
    {
        QFETCH(int, modifiers);
        Recorder recorder;
        UrlEncodeDecodePage page(QString(), recorder.hooks());
        settleRows();
        QTest::keyClicks(page.input(), u"a b"_s);
        QTest::keyClick(page.input(), Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QTest::keyClicks(page.input(), u"c"_s);
        page.encode();
        settleRows();
        QCOMPARE(page.output(), u"a%20b%0Ac"_s);
    }

    void loneSurrogateShowsTheEncodeError()
    {
        Recorder recorder;
        const QString broken = QString(u"x"_s + QChar(0xD800) + u"y z"_s);
        UrlEncodeDecodePage page(broken, recorder.hooks());
        settleRows();
        // The prefix comes from the Chinese translations, while the message after it is the one
        // the codec gives.
        QCOMPARE(page.errorText(), u"编码失败: URI malformed"_s);
        QVERIFY(page.findChild<QWidget *>(u"errorBox"_s)->isVisibleTo(&page));
        QVERIFY(page.output().isEmpty());
        // A partial selection without the surrogate still encodes live.
        select(page.input(), 3, 4);
        // The text is x, the surrogate, y, space, z, so 3 to 4 is the space. Just that part goes
        // through the encoder, and the surrogate is copied around it untouched.
        QCOMPARE(page.output(), QString(u"x"_s + QChar(0xD800) + u"y%20z"_s));
    }

    void startUpTextChoosesTheMode()
    {
        Recorder recorder;
        // Two pages share one Recorder here, which works because the test reads none of the
        // recorded lists.
        UrlEncodeDecodePage decoding(u"%E4%BD%A0%E5%A5%BD"_s, recorder.hooks());
        UrlEncodeDecodePage encoding(u"a b"_s, recorder.hooks());
        settleRows();
        QVERIFY(!decoding.isEncodeMode());
        // The start-up text was decoded without a call to decode(): the constructor and the
        // deferred steps put it in the history.
        QCOMPARE(decoding.decodeHistory(), QStringList{u"你好"_s});
        QCOMPARE(shownEntries(decoding), QStringList{u"你好"_s});
        // 你好 holds nothing further to decode, so no button for another round is offered.
        QVERIFY(!continueShown(decoding));
        QVERIFY(encoding.isEncodeMode());
        QCOMPARE(encoding.output(), u"a%20b"_s);
        QVERIFY(encoding.decodeHistory().isEmpty());
    }

    void continueDecodingPeelsLayers()
    {
        Recorder recorder;
        UrlEncodeDecodePage page(u"%2541"_s, recorder.hooks());
        settleRows();
        QCOMPARE(page.decodeHistory(), QStringList{u"%41"_s});
        QVERIFY(continueShown(page));
        page.findChild<QPushButton *>(u"continueDecode"_s)->click();
        settleRows();
        // A further decode adds to the history and does not replace the entry it started from:
        // "%2541" gave "%41", which now gives "A".
        QCOMPARE(page.decodeHistory(), (QStringList{u"%41"_s, u"A"_s}));
        QCOMPARE(shownEntries(page), (QStringList{u"%41"_s, u"A"_s}));
        QVERIFY(!continueShown(page));
        const QLabel *badge = page.findChild<QLabel *>(u"nthDecodeBadge"_s);
        QVERIFY(badge);
        QCOMPARE(badge->text(), u"第2次解码"_s);
        // The last one has nothing left to peel: a toast, the history unchanged.
        page.continueDecodeFrom(1);
        // This toast is the only one: the successful click before it reported nothing.
        QCOMPARE(recorder.toasts, QStringList{u"解码失败，无法继续解码"_s});
        QCOMPARE(page.decodeHistory().size(), 2);
        // There are just two entries, so index 5 is out of range and must be ignored.
        page.continueDecodeFrom(5);
        QCOMPARE(page.decodeHistory().size(), 2);
    }

    void partialSelectionEncodesLive()
    {
        Recorder recorder;
        UrlEncodeDecodePage page(QString(), recorder.hooks());
        settleRows();
        page.input()->setPlainText(u"a b&c=d e"_s);
        // Setting a text does not encode it while no result shows yet.
        QCOMPARE(page.output(), QString());
        select(page.input(), 2, 5); // "b&c"
        QCOMPARE(page.output(), u"a b%26c=d e"_s);
        select(page.input(), 0, 9); // everything: nothing until Encode
        // A full selection leaves the earlier output in place, so the value is the same as after
        // the partial one.
        QCOMPARE(page.output(), u"a b%26c=d e"_s);
        page.encode();
        settleRows();
        QCOMPARE(page.output(), u"a%20b%26c%3Dd%20e"_s);
        // The selection is put back after the encode.
        QCOMPARE(page.input()->textCursor().selectionStart(), 0);
        QCOMPARE(page.input()->textCursor().selectionEnd(), 9);
    }

    // Once a result shows, it follows the typed text: Copy never hands over an older text's
    // encoding. Before any result, typing encodes nothing.
    void typingKeepsTheResultInStep_data()
    {
        QTest::addColumn<bool>("encodeFirst");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("output");
        QTest::newRow("after Encode") << true << u" c&d"_s << u"a%20b%20c%26d"_s;
        // An empty output is expected here: typing must not produce a result the user has not
        // asked for.
        QTest::newRow("before any result") << false << u" c&d"_s << QString();
    }
    void typingKeepsTheResultInStep()
    {
        QFETCH(bool, encodeFirst);
        QFETCH(QString, typed);
        QFETCH(QString, output);
        Recorder recorder;
        UrlEncodeDecodePage page(QString(), recorder.hooks());
        settleRows();
        page.input()->setPlainText(u"a b"_s);
        if (encodeFirst) {
            page.encode();
            settleRows();
            QCOMPARE(page.output(), u"a%20b"_s);
        }
        page.input()->moveCursor(QTextCursor::End);
        QTest::keyClicks(page.input(), typed);
        settleRows();
        QCOMPARE(page.output(), output);
        // Without a result there is nothing to copy, so the rest applies to the first row alone.
        if (!encodeFirst)
            return;
        page.copyToClipboard();
        QCOMPARE(recorder.copied, QStringList{output});
    }

    // In decode mode the history starts again from every edit, so that its copy icon hands over
    // the decoding of the text now in the input; a text that cannot be decoded stays as it is
    // and the error box says so, as the Decode button does for it.
    void decodingFollowsTyping_data()
    {
        QTest::addColumn<bool>("replace"); // the typing replaces the input
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("error");
        // Typed at the end of "a%20b", this makes "a%20b%26c", whose decoding is "a b&c".
        QTest::newRow("typed on") << false << u"%26c"_s << QStringList{u"a b&c"_s} << false;
        // The percent sign has no hex digits after it, so nothing decodes: the entry is the input
        // itself and the error box shows.
        QTest::newRow("a lone percent sign") << true << u"100%"_s << QStringList{u"100%"_s} << true;
        // Nothing is typed after the deletion, so the empty input must empty the history without
        // raising an error.
        QTest::newRow("everything deleted") << true << QString() << QStringList() << false;
    }
    void decodingFollowsTyping()
    {
        QFETCH(bool, replace);
        QFETCH(QString, typed);
        QFETCH(QStringList, entries);
        QFETCH(bool, error);
        Recorder recorder;
        UrlEncodeDecodePage page(QString(), recorder.hooks());
        settleRows();
        page.input()->setPlainText(u"a%20b"_s);
        page.decode(true);
        settleRows();
        QCOMPARE(page.decodeHistory(), QStringList{u"a b"_s});
        if (replace) {
            page.input()->selectAll();
            // The input passes through empty here before the new text is typed, so the history
            // also has to recover from being cleared.
            QTest::keyClick(page.input(), Qt::Key_Backspace);
        } else {
            page.input()->moveCursor(QTextCursor::End);
        }
        QTest::keyClicks(page.input(), typed);
        settleRows();
        QCOMPARE(page.decodeHistory(), entries);
        QCOMPARE(shownEntries(page), entries);
        QCOMPARE(page.errorText(), error ? localizedText(u"url_not_decodable"_s) : QString());
        QCOMPARE(page.findChild<QWidget *>(u"errorBox"_s)->isVisibleTo(&page), error);
        if (!entries.isEmpty()) {
            page.findChild<QToolButton *>(u"copyEntry"_s)->click();
            QCOMPARE(recorder.copied, entries);
            // An explicit decode of the same text must give what following the typing gave, both
            // in entries and in error state.
            page.decode(true);
            QCOMPARE(page.decodeHistory(), entries);
            QCOMPARE(page.errorText().isEmpty(), !error);
        } else {
            QVERIFY(page.findChild<QWidget *>(u"historyEmpty"_s)->isVisibleTo(&page));
        }
    }

    void savedSelectionComesBackAfterDecode()
    {
        Recorder recorder;
        UrlEncodeDecodePage page(QString(), recorder.hooks());
        settleRows();
        page.input()->setPlainText(u"x y z"_s);
        select(page.input(), 1, 4); // " y "
        page.decode(true);
        settleRows();
        QVERIFY(!page.isEncodeMode());
        QCOMPARE(page.decodeHistory(), QStringList{u"x y z"_s}); // nothing to decode: kept as is
        page.encode();
        settleRows();
        // The saved range brings back the selection but does not limit the encoding: both spaces
        // are encoded, though the selection covers " y ".
        QVERIFY(page.isEncodeMode());
        QCOMPARE(page.output(), u"x%20y%20z"_s);
        QCOMPARE(page.input()->textCursor().selectionStart(), 1);
        QCOMPARE(page.input()->textCursor().selectionEnd(), 4);

        // A text shortened in decode mode: the saved range is clamped, the flag cleared.
        page.decode(true);
        // The text now has two characters while the saved range was 1 to 4, so restoring it
        // unclamped would point past the end.
        page.input()->setPlainText(u"xy"_s);
        page.encode();
        settleRows();
        QCOMPARE(page.output(), u"xy"_s);
        page.input()->setPlainText(u"x yz"_s);
        select(page.input(), 1, 2);
        // Selecting the space encodes live again, which shows that the restore above left nothing
        // behind that blocks selection changes.
        QCOMPARE(page.output(), u"x%20yz"_s);
    }

    void emptyInputAndClear()
    {
        Recorder recorder;
        UrlEncodeDecodePage page(QString(), recorder.hooks());
        settleRows();
        page.encode();
        QCOMPARE(page.errorText(), u"输入为空"_s);
        QVERIFY(page.findChild<QWidget *>(u"errorBox"_s)->isVisibleTo(&page));
        page.copyToClipboard();
        QCOMPARE(recorder.toasts, QStringList{u"输出为空"_s});
        QVERIFY(recorder.copied.isEmpty());

        page.decode(true);
        // Going to decode mode removes the error that the empty encode raised.
        QVERIFY(page.errorText().isEmpty());
        page.decode(true); // empty input in decode mode: nothing
        QVERIFY(page.decodeHistory().isEmpty());

        page.input()->setPlainText(u"%41"_s);
        page.decode(true);
        QCOMPARE(page.decodeHistory(), QStringList{u"A"_s});
        page.clear();
        settleRows();
        QVERIFY(page.isEncodeMode());
        QVERIFY(page.input()->toPlainText().isEmpty());
        QVERIFY(page.output().isEmpty());
        QVERIFY(page.decodeHistory().isEmpty());

        page.input()->setPlainText(u"a b"_s);
        page.encode();
        settleRows();
        page.copyToClipboard();
        QCOMPARE(recorder.copied, QStringList{u"a%20b"_s});
        // The list still holds the toast about the empty output from above, so the newest entry is
        // compared.
        QCOMPARE(recorder.toasts.last(), u"已复制到剪贴板"_s);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        Recorder recorder;
        UrlEncodeDecodePage encoding(u"https://example.org/search?q=a b&lang=中文"_s,
                                     recorder.hooks());
        // Encoded twice: the start-up decode gives "%E4%BD%A0%E5%A5%BD%20world", and the continue
        // call below gives "你好 world", so the picture shows two entries.
        UrlEncodeDecodePage decoding(u"%25E4%25BD%25A0%25E5%25A5%25BD%2520world"_s,
                                     recorder.hooks());
        settleRows();
        decoding.continueDecodeFrom(0);
        settleRows();
        QVERIFY(!testsupport::saveScreenshot(encoding, u"url-encode-decode"_s, QSize(480, 720))
                         .isEmpty());
        QVERIFY(!testsupport::saveScreenshot(decoding, u"url-encode-decode-history"_s,
                                             QSize(480, 720))
                         .isEmpty());
        UrlEncodeDecodePage undecodable(u"100%"_s, recorder.hooks());
        settleRows();
        // Decoding "100%" brings up the error box, the state this third picture is for.
        undecodable.decode(true);
        settleRows();
        QVERIFY(!testsupport::saveScreenshot(undecodable, u"url-encode-decode-error"_s,
                                             QSize(480, 720))
                         .isEmpty());
    }

private:
    // Built in initTestCase() and released in cleanupTestCase(), so it goes while the application
    // it was given still exists.
    std::unique_ptr<AppTheme> m_theme;
};

TAVOLUNE_TEST(TestUiUrlCodec)
#include "tst_ui_url_codec.moc"
