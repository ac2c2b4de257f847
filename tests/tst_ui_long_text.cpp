#include "support/posted_probe.h"
#include "support/test_registry.h"
#include "widgets/long_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The text as the view's paragraphs hold it once its line breaks are left out. Qt's frame marks
// show as the replacement character.
QString withoutBreaks(QString text)
{
    text.remove(u'\n').remove(u'\r').remove(QChar(0x200b));
    text.remove(QChar::LineSeparator).remove(QChar::ParagraphSeparator);
    text.replace(QChar(0xfdd0), QChar::ReplacementCharacter)
            .replace(QChar(0xfdd1), QChar::ReplacementCharacter);
    return text;
}

// The characters of the text that the document's paragraphs before this one hold.
qsizetype textBefore(const QTextBlock &block)
{
    qsizetype chars = 0;
    for (QTextBlock before = block.document()->firstBlock(); before != block;
         before = before.next())
        chars += before.length() - 1;
    return chars;
}

QString copied(LongTextView &view, int from, int to)
{
    QTextCursor selection(view.document());
    selection.setPosition(from);
    selection.setPosition(to, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    QApplication::clipboard()->clear();
    view.copy();
    return QApplication::clipboard()->text();
}

} // namespace

class TestLongTextView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Texts of every shape end up whole in the view in paragraphs of a bounded length, and a
    // copy of any part gives the text as it was, shown at once or streamed in pieces.
    void everyShapeReadsAndCopiesWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pieces"); // the text grows in this many pieces
        const QString unbroken = QString(300 * 1024, u'x');
        QString paragraph;
        for (int i = 0; paragraph.size() < 200 * 1024; ++i)
            paragraph += u"word"_s + QString::number(i) + u' ';
        const QString lines =
                u"a short line\r\nanother one\n\nand a third\rafter a lone CR\n"_s.repeated(4000);
        const QString emoji = u"\U0001F600\U0001F680"_s.repeated(40 * 1024); // pairs of surrogates
        const QString han = u"汉字没有空格"_s.repeated(20 * 1024);
        const QString marks =
                QString(u"a\u2029b\ufdd0c\ufdd1d"_s + QString(3000, u'y')).repeated(30);
        for (const int pieces : {1, 37}) {
            const char *way = pieces == 1 ? "at once" : "streamed";
            QTest::addRow("one unbroken token, %s", way) << unbroken << pieces;
            QTest::addRow("one paragraph, %s", way) << paragraph << pieces;
            QTest::addRow("many lines, CRLF and CR, %s", way) << lines << pieces;
            QTest::addRow("emoji without a break, %s", way) << emoji << pieces;
            QTest::addRow("Chinese without a break, %s", way) << han << pieces;
            QTest::addRow("Qt's own marks, %s", way) << marks << pieces;
        }
    }
    void everyShapeReadsAndCopiesWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, pieces);
        LongTextView view;
        view.resize(500, LongTextView::kHeight);
        view.show();
        QRandomGenerator random(7);
        QList<qsizetype> ends;
        for (int i = 1; i < pieces; ++i)
            ends.append(random.bounded(qsizetype(1), text.size()));
        std::ranges::sort(ends);
        ends.append(text.size());
        for (const qsizetype end : ends) {
            view.showText(text.first(end));
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(view.isComplete(), 60000);

        const QTextDocument &document = *view.document();
        // One document character for each of the text's, and the view's own paragraph breaks.
        QCOMPARE(document.characterCount() - 1, text.size() + document.blockCount() - 1);
        QCOMPARE(withoutBreaks(document.toRawText()), withoutBreaks(text));
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
            QVERIFY2(block.length() - 1 <= LongTextView::kMaxParagraph + 1,
                     qPrintable(QString::number(block.length())));
        // The text's own line breaks are the lines' breaks.
        const qsizetype breaks = text.count(u'\n') + text.count(QChar::ParagraphSeparator);
        QVERIFY(document.toRawText().count(QChar::LineSeparator) + document.blockCount() - 1
                >= breaks);

        QCOMPARE(copied(view, 0, document.characterCount() - 1), text);
        // From inside one paragraph to inside another, across the view's breaks.
        const QTextBlock first = document.findBlockByNumber(2);
        const QTextBlock last = document.findBlockByNumber(document.blockCount() - 3);
        const int from = first.position() + 5;
        const int to = last.position() + 7;
        const qsizetype start = textBefore(first) + 5;
        QCOMPARE(copied(view, from, to), text.mid(start, textBefore(last) + 7 - start));
    }

    // Long texts and texts holding a long run without a place to break read in the view; others in
    // a label.
    void whichTextsReadInTheView_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("suits");
        const qsizetype run = LongTextView::kLongRun;
        QTest::newRow("a sentence") << u"Bonjour le monde."_s << false;
        QTest::newRow("words up to the bound")
                << u"mot "_s.repeated(LongTextView::kLongText / 4) << false;
        QTest::newRow("words past the bound")
                << u"mot "_s.repeated(LongTextView::kLongText / 4) + u'x' << true;
        QTest::newRow("a run as long as a label may hold") << QString(run, u'x') << false;
        QTest::newRow("a longer run") << QString(run + 1, u'x') << true;
        QTest::newRow("a longer run inside a sentence")
                << u"The key is "_s + QString(4 * run, u'A') + u" and it ends here."_s << true;
        QTest::newRow("many runs each within it")
                << QString(QString(run, u'x') + u' ').repeated(12) << false;
        QTest::newRow("Chinese without blanks breaks anywhere")
                << u"汉字没有空格"_s.repeated(1000) << false;
    }
    void whichTextsReadInTheView()
    {
        QFETCH(QString, text);
        QFETCH(bool, suits);
        QCOMPARE(LongTextView::suits(text), suits);
    }

    // A text that does not go on from the one shown replaces it whole.
    void anotherTextReplacesTheShownOne()
    {
        LongTextView view;
        view.resize(500, LongTextView::kHeight);
        view.show();
        const QString first = QString(500 * 1024, u'a');
        const QString second = u"b "_s.repeated(100 * 1024);
        view.showText(first);
        view.showText(second);
        QTRY_VERIFY_WITH_TIMEOUT(view.isComplete(), 60000);
        QCOMPARE(withoutBreaks(view.document()->toRawText()), withoutBreaks(second));
        QCOMPARE(copied(view, 0, view.document()->characterCount() - 1), second);
        view.showText(QString());
        QVERIFY(view.isComplete());
        QCOMPARE(view.document()->characterCount(), 1);
    }

    // A long text goes in over several turns of the event loop: an event posted as it is shown
    // is handled before all of it is in, whatever the machine's speed.
    void eventsAreHandledWhileALongTextGoesIn()
    {
        LongTextView view;
        view.resize(500, LongTextView::kHeight);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.showText(QString(1024 * 1024, u'z'));
        // The first part is in at once, to be shown with the next frame.
        QVERIFY(view.document()->characterCount() > 1);
        QCOMPARE(testsupport::probeWhenHandled(&view, [&] { return view.isComplete(); }),
                 std::optional<bool>(false));
        QTRY_VERIFY_WITH_TIMEOUT(view.isComplete(), 60000);
    }
};

TAVOLUNE_TEST(TestLongTextView)
#include "tst_ui_long_text.moc"
