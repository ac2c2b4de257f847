// The simulated copy of the selection on the test desktop while the hotkey's keys are still down.
#include "plugins/xtest_selected_text_reader.h"
#include "support/test_registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <qcorotask.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace Qt::StringLiterals;

namespace {

Display *display()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

// Holds a key down through XTest, as a hotkey's key is still held when its action starts; with a
// grab on the root window it is a grabbed hotkey, whose grab lasts until the key is up and takes
// every key typed meanwhile (not reported to the grabbing client's own windows, as the program's
// grabs). Ends both when it goes out of scope, whatever the test did.
class HeldKey
{
public:
    HeldKey(KeySym sym, bool grabbed)
        : m_code(XKeysymToKeycode(display(), sym))
        , m_grabbed(grabbed)
    {
        if (m_grabbed)
            XGrabKey(display(), m_code, AnyModifier, DefaultRootWindow(display()), False,
                     GrabModeAsync, GrabModeAsync);
        XTestFakeKeyEvent(display(), m_code, True, CurrentTime);
        XSync(display(), False);
    }
    ~HeldKey()
    {
        release();
        if (m_grabbed)
            XUngrabKey(display(), m_code, AnyModifier, DefaultRootWindow(display()));
        XSync(display(), False);
    }
    HeldKey(const HeldKey &) = delete;
    HeldKey &operator=(const HeldKey &) = delete;

    void release()
    {
        if (!m_down)
            return;
        m_down = false;
        XTestFakeKeyEvent(display(), m_code, False, CurrentTime);
        XSync(display(), False);
    }

private:
    KeyCode m_code;
    bool m_grabbed;
    bool m_down = true;
};

} // namespace

class TestDesktopX11Selection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Many users let go of the modifiers before the hotkey's own key: the copy waits for every
    // key, since keys sent during the grab go to the grabbing program, not to the focused one.
    void copyWaitsForTheHotkeysKeys_data()
    {
        QTest::addColumn<quint32>("key");
        QTest::addColumn<bool>("grabbed");
        QTest::newRow("hotkey's own key, grabbed") << quint32(XK_F12) << true;
        QTest::newRow("modifier") << quint32(XK_Shift_L) << false;
    }
    void copyWaitsForTheHotkeysKeys()
    {
        QFETCH(quint32, key);
        QFETCH(bool, grabbed);
        QLineEdit edit;
        edit.setText(u"pick these words"_s);
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setSelection(5, 5); // "these"
        QGuiApplication::clipboard()->setText(u"before"_s);

        HeldKey held(key, grabbed);
        QTimer::singleShot(150, &edit, [&held] { held.release(); });
        XTestSelectedTextReader reader;
        const SelectedTextReader::Outcome outcome = QCoro::waitFor(reader.copySelection());
        QVERIFY2(outcome.copied, qPrintable(outcome.error));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"these"_s);
    }
};
TAVOLUNE_TEST(TestDesktopX11Selection)

#include "tst_desktop_x11_selection.moc"
