/*
 * Runs the static Helper functions against fakes and checks what comes back together with the
 * traces left behind: clipboard entries, launched URLs, revealed paths, toasts and permission
 * calls. Helper takes no platform object as an argument, so init() installs a HostContext built
 * from a fake desktop and an in-process messenger, and the calls reach the fakes through it. A
 * test scripts a fake by setting a callback or an answer, awaits the Helper coroutine with
 * QCoro::waitFor, then compares. Because the context and the latest-clipboard source are
 * process-wide, cleanup() has to take both back before the next test.
 */
#include "clipboard/clipboard_manager.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/host.h"
#include "desktop/helper.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "providers/setting_provider.h"
#include "support/fake_desktop.h"
#include "support/recording_notifier.h"
#include "support/scripted_permission_facility.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

using Entry = FakeClipboard::Entry;

// Creates a one-byte file last modified ageMinutes ago: 61 gives the present time minus 3660
// seconds. A failed QVERIFY returns from this function only; the calling test is marked failed but
// runs on.
void touch(const QString &path, qint64 ageMinutes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.flush(); // a later flush would stamp the file with the present time
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageMinutes * 60),
                             QFileDevice::FileModificationTime));
}

} // namespace

class TestHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fakes come before the context, which holds plain pointers into them. The reader's lambda
    // looks the clipboard up when it is called, so it follows whatever context is installed then.
    void init()
    {
        m_desktop = std::make_unique<FakeDesktop>();
        m_messenger = std::make_unique<BinaryMessenger>();
        m_context = HostContext{nullptr, m_messenger.get(), &m_desktop->registry};
        host::setContext(&m_context);
        // The selection helpers read through the process's clipboard reader, as start-up makes it.
        m_clipboardReader =
                std::make_unique<ClipboardManager>([] { return host::plugin<Clipboard>(); });
    }
    // The source set by a test may capture that test's locals by reference, so it must not outlive
    // the test. The fakes themselves stay alive until the next init() replaces them, by which time
    // the host no longer points at them.
    void cleanup()
    {
        m_clipboardReader.reset();
        Helper::setLatestClipboardSource({});
        host::setContext(nullptr);
    }

    void selectionFallsBackToARecentClipboardRead()
    {
        auto latest = std::make_shared<ClipboardContentType>();
        latest->text = u"copied"_s;
        int sourceCalls = 0;
        // Hands out the same shared record at each call, so changing latest->time below changes
        // the age Helper sees without setting a new source.
        Helper::setLatestClipboardSource([&] {
            ++sourceCalls;
            return latest;
        });

        // Nothing on the clipboard after the copy: the selection is empty.
        latest->time = QDateTime::currentDateTime().addSecs(-2);
        auto items = QCoro::waitFor(Helper::getScreenSelectedTextOrClipboardText());
        QVERIFY(items);
        QCOMPARE(items->size(), 1);
        // Pointer identity: the fallback passes on the source's own record, not a copy. The ages
        // of 2 and 11 seconds lie on either side of the accepted limit.
        QCOMPARE(items->at(0).get(), latest.get());

        latest->time = QDateTime::currentDateTime().addSecs(-11);
        QVERIFY(!QCoro::waitFor(Helper::getScreenSelectedTextOrClipboardText()));

        // A selection with items never looks at the clipboard.
        sourceCalls = 0;
        // The text is set while the copy runs, so the clipboard read that follows finds one item
        // and the fallback is not needed.
        m_desktop->selection->onCopy = [this] {
            m_desktop->clipboard->setText(u"selected"_s);
            return SelectedTextReader::Outcome{true, {}};
        };
        items = QCoro::waitFor(Helper::getScreenSelectedTextOrClipboardText());
        QVERIFY(items);
        QCOMPARE(items->at(0)->text.value_or(QString()), u"selected"_s);
        QCOMPARE(sourceCalls, 0);
    }

    void ocrAnswers()
    {
        // Captured by reference, so one handler gives three different answers as the test changes
        // this string between calls.
        QString answerKind;
        MethodChannel(*m_messenger, u"native_ocr"_s)
                .setMethodCallHandler([&](const MethodCall &call, MethodReply reply) {
                    // Inside the lambda a failed QCOMPARE leaves only the lambda, before any reply
                    // is sent.
                    QCOMPARE(call.method, u"recognizeText"_s);
                    QCOMPARE(call.arguments.toMap().value(u"imageBytes"_s).toByteArray(),
                             QByteArray("img"));
                    if (answerKind == u"text"_s)
                        reply.success(u"line 1\nline 2"_s);
                    else if (answerKind == u"error"_s)
                        reply.error(u"NO_RESULTS"_s, u"No text recognized"_s);
                    else
                        reply.success(42);
                });
        answerKind = u"text"_s;
        auto result = QCoro::waitFor(Helper::ocrImage("img"));
        // The result has two levels: the outer one tells whether the call gave a usable answer,
        // the inner one whether text was found. An error reply fills the outer and leaves the
        // inner empty; the number 42 leaves the outer empty too.
        QVERIFY(result && *result);
        QCOMPARE(**result, u"line 1\nline 2"_s);

        answerKind = u"error"_s;
        QTest::ignoreMessage(QtDebugMsg, "Native OCR error: No text recognized");
        result = QCoro::waitFor(Helper::ocrImage("img"));
        QVERIFY(result);
        QVERIFY(!*result);

        answerKind = u"number"_s;
        QVERIFY(!QCoro::waitFor(Helper::ocrImage("img")));

        m_messenger->setHandler(u"native_ocr"_s, {}); // no channel: the caller gets the failure
        QVERIFY(!QCoro::waitFor(Helper::ocrImageNative("img")));
    }

    void languageDetectionCall()
    {
        QVariantMap sent;
        QVariant answer;
        MethodChannel(*m_messenger, u"tavolune/macos_language"_s)
                .setMethodCallHandler([&](const MethodCall &call, MethodReply reply) {
                    sent = call.arguments.toMap();
                    // An invalid QVariant selects the error reply, which is how the last case
                    // below asks for one.
                    if (answer.isValid())
                        reply.success(answer);
                    else
                        reply.error(u"bad_args"_s, u"missing text"_s);
                });

        // The outer prob is an integer on purpose: it must still arrive as the double 1.0.
        answer = QVariantMap{
                {u"lang"_s, u"ja"_s},
                {u"prob"_s, 1},
                {u"topN"_s, QVariantList{QVariantMap{{u"lang"_s, u"ja"_s}, {u"prob"_s, 1.0}}}}};
        LanguageDetection detection =
                QCoro::waitFor(Helper::detectLanguageMacOS(u"こんにちは"_s, {}));
        // Empty hints are left out of the arguments instead of being sent as an empty map.
        QVERIFY(!sent.contains(u"hints"_s));
        QCOMPARE(sent.value(u"max"_s).toInt(), 4);
        QCOMPARE(sent.value(u"text"_s).toString(), u"こんにちは"_s);
        QCOMPARE(detection.lang, u"ja"_s);
        QCOMPARE(detection.prob, 1.0);
        QCOMPARE(detection.candidates.size(), 1);
        QCOMPARE(detection.candidates.at(0).value(u"lang"_s).toString(), u"ja"_s);

        detection = QCoro::waitFor(Helper::detectLanguageMacOS(u"x"_s, {{u"ja"_s, 0.9}}));
        QCOMPARE(sent.value(u"hints"_s).toMap().value(u"ja"_s).toDouble(), 0.9);

        answer = QVariantMap{}; // nothing in it: the defaults
        detection = QCoro::waitFor(Helper::detectLanguageMacOS(u"x"_s, {}));
        QCOMPARE(detection.lang, u"en"_s);
        QCOMPARE(detection.prob, 0.0);
        QVERIFY(detection.candidates.isEmpty());

        const auto isDefault = [](const LanguageDetection &d) {
            return d.lang == u"en"_s && d.prob == 0.0 && d.candidates.isEmpty();
        };
        answer = QVariantMap{{u"lang"_s, 7}}; // wrong shape
        QVERIFY(isDefault(QCoro::waitFor(Helper::detectLanguageMacOS(u"x"_s, {}))));
        // The language alone would be valid, but topN holds a string where a map is expected. The
        // whole answer is dropped, so lang is "en" and not "fr".
        answer = QVariantMap{{u"lang"_s, u"fr"_s}, {u"topN"_s, QVariantList{u"fr"_s}}};
        QVERIFY(isDefault(QCoro::waitFor(Helper::detectLanguageMacOS(u"x"_s, {}))));
        answer = QVariant(); // an error answer
        QVERIFY(isDefault(QCoro::waitFor(Helper::detectLanguageMacOS(u"x"_s, {}))));
    }

    void cleanupRemovesOnlyStaleScreenshots()
    {
        const QString folder = app_paths::temporaryDirectory();
        QVERIFY(QDir(folder).mkpath(u"nested"_s));
        // Each of the other files differs from this one in a single respect: age, extension, name
        // prefix or folder. The ages of 59 and 61 minutes enclose the cutoff.
        touch(folder + u"/screenshot_1.png"_s, 61);
        touch(folder + u"/screenshot_2.png"_s, 59);
        touch(folder + u"/screenshot_3.jpg"_s, 61);
        touch(folder + u"/other.png"_s, 61);
        touch(folder + u"/nested/screenshot_4.png"_s, 61);
        // An expected message that never arrives fails the test, so this also checks the count of
        // one removed file.
        QTest::ignoreMessage(QtDebugMsg, "清理了 1 个过期的临时截图文件");
        QCoro::waitFor(Helper::cleanupOldScreenshots());
        QVERIFY(!QFile::exists(folder + u"/screenshot_1.png"_s));
        QVERIFY(QFile::exists(folder + u"/screenshot_2.png"_s));
        QVERIFY(QFile::exists(folder + u"/screenshot_3.jpg"_s));
        QVERIFY(QFile::exists(folder + u"/other.png"_s));
        QVERIFY(QFile::exists(folder + u"/nested/screenshot_4.png"_s));
        // The cleanup works in a folder of its own below the system's temporary directory, not in
        // that shared directory itself.
        QVERIFY(folder.startsWith(QDir::tempPath()));
        QVERIFY(folder != QDir::tempPath());
    }

    void openFileLocationDecodesPaths()
    {
        QTest::ignoreMessage(QtDebugMsg, "文件路径为空");
        QVERIFY(!QCoro::waitFor(Helper::openFileLocation(QString())));
        QVERIFY(m_desktop->revealer->revealed.isEmpty());

        QTemporaryDir dir;
        const QString real = dir.filePath(u"my file.txt"_s);
        QVERIFY(QFile(real).open(QIODevice::WriteOnly));
        QTest::ignoreMessage(QtDebugMsg, "macOS open -R 结果: 0");
        // Two encoded spellings of one path: a file URL with the space as %20, then a plain path
        // with the same escape. Both must reach the revealer as the real path.
        QVERIFY(QCoro::waitFor(
                Helper::openFileLocation(QUrl::fromLocalFile(real).toString(QUrl::FullyEncoded))));
        QTest::ignoreMessage(QtDebugMsg, "macOS open -R 结果: 0");
        QVERIFY(QCoro::waitFor(Helper::openFileLocation(dir.filePath(u"my%20file.txt"_s))));
        QCOMPARE(m_desktop->revealer->revealed, (QStringList{real, real}));

        // With the first field true the number is logged, and 1 instead of 0 makes the result
        // false. With it false the error text is logged instead.
        m_desktop->revealer->answer = {true, 1, {}};
        QTest::ignoreMessage(QtDebugMsg, "macOS open -R 结果: 1");
        QVERIFY(!QCoro::waitFor(Helper::openFileLocation(real)));
        m_desktop->revealer->answer = {false, -1, u"no file manager"_s};
        QTest::ignoreMessage(QtDebugMsg, "open -R 失败: no file manager");
        QVERIFY(!QCoro::waitFor(Helper::openFileLocation(real)));
    }

    void screenshotComesThroughTheClipboard()
    {
        auto permissions = std::make_shared<ScriptedPermissionFacility>();
        permissions->screenRecording.standing = PermissionResult::success(true);
        SettingProvider settings(settingDb(), permissions);
        QVERIFY(QCoro::waitFor(settings.checkScreenRecordingAllowed()).value_or(false));
        RecordingNotifier notifier;
        m_desktop->clipboard->setText(u"old"_s);
        // Recorded from within the capture, the one moment that shows the old text was removed
        // beforehand. Otherwise a leftover item could pass for the new shot.
        bool emptiedFirst = false;
        m_desktop->capturer->onCapture = [&] {
            emptiedFirst = m_desktop->clipboard->entries().isEmpty();
            m_desktop->clipboard->setEntries(
                    {Entry{{}, {}, {{Clipboard::Format::Png, "png bytes"}}}});
            // The outcome carries no image; the bytes compared below can only have come from the
            // clipboard entry set above.
            return ScreenCapturer::Outcome{ScreenCapturer::Status::Captured, {}};
        };
        const auto shot = QCoro::waitFor(Helper::takeScreenshot(settings));
        QVERIFY(emptiedFirst);
        QCOMPARE(shot.value_or(QByteArray()), QByteArray("png bytes"));
        // The overlay tells the user how to select and how to leave.
        QCOMPARE(m_desktop->capturer->lastHint, localizedText(u"capture_region_hint"_s));

        m_desktop->capturer->onCapture = [] {
            return ScreenCapturer::Outcome{ScreenCapturer::Status::Canceled, {}};
        };
        QVERIFY(!QCoro::waitFor(Helper::takeScreenshot(settings)));
        QVERIFY(notifier.toasts.isEmpty()); // cancelling is no failure

        m_desktop->capturer->onCapture = [] {
            return ScreenCapturer::Outcome{ScreenCapturer::Status::Failed, u"no display"_s};
        };
        QVERIFY(!QCoro::waitFor(Helper::takeScreenshot(settings)));
        // The list is not cleared between the captures, so a single entry also shows that the
        // earlier ones raised no toast.
        QCOMPARE(notifier.toasts, QStringList{u"no display"_s});
    }

    void screenshotWithoutScreenRecordingRequestsIt()
    {
        auto permissions = std::make_shared<ScriptedPermissionFacility>();
        SettingProvider settings(settingDb(), permissions);
        bool captured = false;
        m_desktop->capturer->onCapture = [&captured] {
            captured = true;
            return ScreenCapturer::Outcome{ScreenCapturer::Status::Captured, {}};
        };
        QVERIFY(!QCoro::waitFor(Helper::takeScreenshot(settings)));
        // The empty result alone would prove little, since this callback puts no image on the
        // clipboard. The flag shows that the capturer was not reached.
        QVERIFY(!captured);
        // The whole request ran before the answer: check, first prompt, final check.
        QCOMPARE(permissions->calls,
                 (QStringList{u"isScreenRecordingGranted"_s, u"triggerScreenRecordingPrompt"_s,
                              u"isScreenRecordingGranted"_s}));
    }

    void browserAndClipboardActions()
    {
        // An empty address counts as success with nothing launched. So does a URL the launcher
        // cannot open, where the launched list stays at one; only the malformed address, with a
        // space in its host and a port that is no number, gives false.
        QVERIFY(QCoro::waitFor(Helper::openDefaultBrowser(QString())));
        QVERIFY(m_desktop->launcher->launched.isEmpty());
        QVERIFY(QCoro::waitFor(Helper::openDefaultBrowser(u"https://example.com/a?b=1"_s)));
        QCOMPARE(m_desktop->launcher->launched, QList<QUrl>{QUrl(u"https://example.com/a?b=1"_s)});
        m_desktop->launcher->launchable = false;
        QVERIFY(QCoro::waitFor(Helper::openDefaultBrowser(u"foo://bar"_s)));
        QCOMPARE(m_desktop->launcher->launched.size(), 1);
        QVERIFY(!QCoro::waitFor(Helper::openDefaultBrowser(u"http://exa mple.com:port"_s)));

        // The toast is compared with its Chinese wording, so the translations and locale must be
        // installed before the copy.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              AppLocale{u"zh"_s, u"CN"_s});
        RecordingNotifier notifier;
        // Not awaited: the clipboard text and the toast must both be there when the call returns.
        Helper::copyToClipboard(u"copied text"_s);
        QCOMPARE(m_desktop->clipboard->entries().value(0).text.value_or(QString()),
                 u"copied text"_s);
        QCOMPARE(notifier.toasts, QStringList{u"已复制到剪贴板"_s});
    }

private:
    std::unique_ptr<FakeDesktop> m_desktop;
    std::unique_ptr<ClipboardManager> m_clipboardReader;
    std::unique_ptr<BinaryMessenger> m_messenger;
    // A member because the host is given its address, which must stay valid until cleanup() clears
    // it.
    HostContext m_context;
};
TAVOLUNE_TEST(TestHelper)

#include "tst_desktop_helper.moc"
