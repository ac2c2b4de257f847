// Waiting for a dialog's answer, and the host's file dialogs as a user answers them: typed into
// the focused name field, confirmed with the keyboard.
#include "host_api/answer_of.h"
#include "plugins/qt_file_dialogs.h"
#include "support/event_loop_turns.h"
#include "support/file_dialog_driver.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// Only an upper bound: the QTRY macros go on as soon as their condition holds, so a long wait
// costs time only when a test fails.
constexpr int kTimeout = testsupport::kLoadedMachineWaitMs;

// The result is empty when the box goes without sending finished, which keeps "no answer" apart
// from any result code, 0 included.
QCoro::Task<std::optional<int>> waitForBox(QMessageBox *box)
{
    // The wait is set up before the box opens, so an answer sent at any moment after that is
    // caught.
    auto answer = answerOf(box, &QMessageBox::finished);
    box->open();
    co_return co_await answer;
}

class Sender final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void sent();
};

// sent() carries no value, so the answer is a plain bool: true if the signal came, false if the
// sender was destroyed first.
QCoro::Task<bool> waitForSent(Sender *sender)
{
    auto answer = answerOf(sender, &Sender::sent);
    co_return co_await answer;
}

} // namespace

// Qt Test runs a slot once for each row its _data twin adds. The tests share one pattern: start a
// coroutine whose result lands in a local optional, act as the user, then turn the event loop
// until that optional is filled.
class TestHostDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A box that deletes itself as it closes still answers, whichever way it is closed.
    void aSelfDeletingBoxAnswersEveryWay_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("button") << u"button"_s;
        QTest::newRow("Return") << u"return"_s;
        QTest::newRow("Escape") << u"escape"_s;
        QTest::newRow("window closed") << u"close"_s;
    }
    void aSelfDeletingBoxAnswersEveryWay()
    {
        QFETCH(QString, way);
        // QPointer turns null when the box deletes itself, so the checks below can look at it
        // after the box is gone.
        QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Critical, u"Quenby"_s,
                                                    u"a failure"_s, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The outer optional says whether the wait ended, the inner one whether the box gave a
        // result. A box destroyed unanswered would fill the outer and leave the inner empty.
        std::optional<std::optional<int>> answer;
        QCoro::connect(waitForBox(box), this, [&](std::optional<int> result) { answer = result; });
        QTRY_VERIFY_WITH_TIMEOUT(box && box->isVisible(), kTimeout);
        // Ok is the box's only button, so QMessageBox takes Return and Escape as that button too.
        if (way == u"button")
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        else if (way == u"return")
            QTest::keyClick(box, Qt::Key_Return);
        else if (way == u"escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kTimeout);
        QVERIFY(answer->has_value()); // the box's result, not "gone unanswered"
        // WA_DeleteOnClose deletes through the event loop, so the box may outlive its answer by a
        // turn.
        QTRY_VERIFY_WITH_TIMEOUT(box.isNull(), kTimeout);
    }

    // A sender destroyed without sending ends the wait with no answer.
    void aSenderGoneUnansweredEndsTheWait()
    {
        auto *sender = new Sender;
        std::optional<bool> answered;
        QCoro::connect(waitForSent(sender), this, [&answered](bool result) { answered = result; });
        // The deletion is carried out by the event loop turning in the next line, when the wait is
        // already under way.
        sender->deleteLater();
        QTRY_VERIFY_WITH_TIMEOUT(answered.has_value(), kTimeout);
        QCOMPARE(*answered, false);

        auto *answering = new Sender;
        // Without the reset, the false left from the first half would satisfy the wait below at
        // once.
        answered.reset();
        QCoro::connect(waitForSent(answering), this,
                       [&answered](bool result) { answered = result; });
        // Signal and deletion both come before the event loop turns again, so the answer has to
        // outlast its sender.
        Q_EMIT answering->sent();
        delete answering; // the answer was sent before it went
        QTRY_VERIFY_WITH_TIMEOUT(answered.has_value(), kTimeout);
        QCOMPARE(*answered, true);
    }

    // Each kind of dialog starts in the user's home, never in the process's working folder, and
    // next time in the folder of the last choice made in a dialog of that title.
    void fileDialogsStartAtHomeThenWhereTheUserWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open") << u"open"_s;
        QTest::newRow("open several") << u"several"_s;
        QTest::newRow("save") << u"save"_s;
        QTest::newRow("folder") << u"folder"_s;
    }
    void fileDialogsStartAtHomeThenWhereTheUserWas()
    {
        QFETCH(QString, kind);
        QTemporaryDir working;
        QTemporaryDir pictures;
        QVERIFY(working.isValid() && pictures.isValid());
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        // Declared after the temporary folders, so it runs before their removal: the process has
        // left the working folder by the time that is deleted. It also runs when a check fails and
        // returns early.
        const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
        // The open dialogs need a file that exists. The save row names out.png, which is never
        // created, so no overwrite question comes up.
        QFile picture(pictures.filePath(u"picked.png"_s));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.close();

        QtFileDialogs dialogs;
        const QString title = u"选择 "_s + kind;
        // Brings the four kinds to one result type, a cancelled single choice becoming an empty
        // list. The lambda is kept in a named variable because its coroutine reads the captures
        // through it.
        const auto ask = [&dialogs, &kind](const QString &title) -> QCoro::Task<QStringList> {
            if (kind == u"open") {
                const QString path = co_await dialogs.openFile(title, u"png jpg"_s);
                co_return path.isEmpty() ? QStringList() : QStringList{path};
            }
            if (kind == u"several")
                co_return co_await dialogs.openFiles(title, u"png jpg"_s);
            if (kind == u"save") {
                const QString path = co_await dialogs.saveFile(title, u"out.png"_s, u"png"_s);
                co_return path.isEmpty() ? QStringList() : QStringList{path};
            }
            const QString path = co_await dialogs.chooseDirectory(title);
            co_return path.isEmpty() ? QStringList() : QStringList{path};
        };
        // Each answer should leave the pictures folder as the next start: a file by the folder it
        // is in, a chosen folder by itself and not by its parent.
        const QString answer = kind == u"folder" ? pictures.path()
                : kind == u"save"                ? pictures.filePath(u"out.png"_s)
                                                 : picture.fileName();

        // The first round expects home, and its accepted answer is what makes the second round
        // start in the pictures folder.
        for (const QString &expectedStart :
             {QDir::homePath(), QFileInfo(pictures.path()).canonicalFilePath()}) {
            std::optional<QStringList> chosen;
            QCoro::connect(ask(title), this,
                           [&chosen](const QStringList &paths) { chosen = paths; });
            QFileDialog *dialog = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((dialog = testsupport::shownFileDialog()), kTimeout);
            QCOMPARE(dialog->windowTitle(), title);
            // Both sides are made canonical, since a home or temporary folder may be reached
            // through a symbolic link.
            QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                     QFileInfo(expectedStart).canonicalFilePath());
            QVERIFY(testsupport::typeIntoFileDialog(*dialog, answer));
            QTRY_VERIFY_WITH_TIMEOUT(chosen.has_value(), kTimeout);
            QCOMPARE(*chosen, QStringList{answer});
        }

        // Another dialog starts at home again; a cancel answers nothing.
        std::optional<QStringList> chosen;
        // The new title has no earlier choice, so the pictures folder remembered for the first
        // title must not show up here.
        QCoro::connect(ask(u"another"_s), this,
                       [&chosen](const QStringList &paths) { chosen = paths; });
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = testsupport::shownFileDialog()), kTimeout);
        QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(QDir::homePath()).canonicalFilePath());
        QVERIFY(testsupport::cancelFileDialog(*dialog));
        QTRY_VERIFY_WITH_TIMEOUT(chosen.has_value(), kTimeout);
        QCOMPARE(*chosen, QStringList());
    }

    // The filter is named by what the files are, in the interface language (the default locale);
    // other kinds keep their format's name.
    void fileDialogFilterNamedByKind_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("filter");
        QTest::newRow("images zh")
                << u"zh_CN"_s << u"jpg jpeg png"_s << u"图片 (*.jpg *.jpeg *.png)"_s;
        QTest::newRow("images en") << u"en_US"_s << u"jpg jpeg png gif webp bmp"_s
                                   << u"Images (*.jpg *.jpeg *.png *.gif *.webp *.bmp)"_s;
        // The kind is recognised whatever the case, while the pattern keeps the extension as
        // given: "PNG" yields *.PNG.
        QTest::newRow("one image en") << u"en_US"_s << u"PNG"_s << u"Images (*.PNG)"_s;
        QTest::newRow("json") << u"zh_CN"_s << u"json"_s << u"JSON (*.json)"_s;
        // One extension that is no image is enough to lose the "Images" name; the filter is then
        // named after the first extension, in capitals.
        QTest::newRow("mixed") << u"en_US"_s << u"png zip"_s << u"PNG (*.png *.zip)"_s;
    }
    void fileDialogFilterNamedByKind()
    {
        QFETCH(QString, locale);
        QFETCH(QString, extension);
        QFETCH(QString, filter);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // The default locale is shared by the whole process, so it is put back even when a check
        // returns early.
        const auto back = qScopeGuard([&before] { QLocale::setDefault(before); });

        QtFileDialogs dialogs;
        std::optional<QString> chosen;
        QCoro::connect(dialogs.openFile(u"选择"_s, extension), this,
                       [&chosen](const QString &path) { chosen = path; });
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = testsupport::shownFileDialog()), kTimeout);
        QCOMPARE(dialog->nameFilters(), QStringList{filter});
        // Only the filter matters here; the cancel ends the coroutine, and the wait after it keeps
        // chosen alive until the result is written.
        QVERIFY(testsupport::cancelFileDialog(*dialog));
        QTRY_VERIFY_WITH_TIMEOUT(chosen.has_value(), kTimeout);
    }
};
TAVOLUNE_TEST(TestHostDialogs)

#include "tst_host_dialogs.moc"
