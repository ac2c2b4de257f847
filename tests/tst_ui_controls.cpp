/*
 * Drives the application's own widgets, dialogs and theme through Qt Test, with simulated clicks
 * and keys, and checks state, painted pixels and saved screenshots. The theme and translations are
 * set up once before the first test and are shared by all of them, so a test that changes global
 * state such as the locale or the host context puts it back itself. Slots ending in _data fill a
 * table of rows, and the slot of the same name then runs once per row. After a run, leftover
 * top-level dialogs are deleted so that the next search for a visible dialog cannot find an old
 * one.
 */
#include "core/host.h"
#include "host_api/compositor.h"
#include "host_api/host_context.h"
#include "host_api/plugin_registry.h"
#include "i18n/translation_lookup.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"
#include "widgets/common_dialog.h"
#include "widgets/custom_button.h"
#include "widgets/custom_text_field.h"
#include "widgets/dialog_card.h"
#include "widgets/exact_text_edit.h"
#include "widgets/password_input_dialog.h"
#include "widgets/unified_settings_controls.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <qcorotimer.h>

using namespace Qt::StringLiterals;

namespace {

// The only visible top-level CommonDialog, or null.
CommonDialog *shownDialog()
{
    // With several visible dialogs the last one in the widget list would win, so callers must have
    // at most one open.
    CommonDialog *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The visibility test matters because a closed dialog stays in the top-level list until it
        // is deleted.
        if (auto *dialog = qobject_cast<CommonDialog *>(widget); dialog && dialog->isVisible())
            found = dialog;
    }
    return found;
}

// How many pixels of the image are (nearly) this colour.
int pixelsOf(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The alpha test drops the faint pixels of smoothed edges. Each channel may then
            // differ by up to 39: for 0xE53E3E (229, 62, 62) a pixel counts with red from 190 up
            // and with green and blue from 23 to 101.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - color.red()) < 40
                && std::abs(pixel.green() - color.green()) < 40
                && std::abs(pixel.blue() - color.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// Selects between two document positions, the cursor at `to`.
void selectRange(QPlainTextEdit &field, int from, int to)
{
    // textCursor() returns a copy, so the selection takes effect only once it is handed back with
    // setTextCursor().
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(from);
    // With `from` equal to `to` nothing is selected and this just places the caret, which the
    // typing and pasting tests rely on.
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    field.setTextCursor(cursor);
}

} // namespace

// A desktop whose compositing manager a test starts and stops.
class FakeCompositor final : public Compositor
{
public:
    // Read afresh on each isRunning() call, so a test can flip it after the object has been
    // registered.
    bool running = true;
    bool isRunning() const override { return running; }
};

// Qt Test calls the private slots by name. initTestCase() and cleanupTestCase() bracket the whole
// run, while cleanup() follows each test function, and each row of one that has a table.
class TestUiControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        // Must come before the tests that look at colours, fonts or the application's style sheet,
        // since the theme is applied to the application object passed here.
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // Ends the theme while the application it was given still exists, instead of leaving that to
    // the destruction of the test object.
    void cleanupTestCase() { m_theme.reset(); }

    // A heavy text (headings, titles, buttons) is heavy in Chinese too: the Chinese face has no
    // semi-bold, so a weight it can draw is chosen and its strokes come out thicker than plain.
    void heavyTextsAreHeavyInChinese_data()
    {
        QTest::addColumn<QString>("variant"); // property=value the theme draws heavy
        QTest::addColumn<bool>("button");
        QTest::newRow("heading") << u"role=heading"_s << false;
        QTest::newRow("dialog title") << u"settings=dialogTitle"_s << false;
        QTest::newRow("filled settings button") << u"buttonType=accentFilled"_s << true;
    }
    void heavyTextsAreHeavyInChinese()
    {
        QFETCH(QString, variant);
        QFETCH(bool, button);
        const QString text = u"恢复默认设置"_s;
        const QStringList pair = variant.split(u'=');
        // Renders the same text on the same kind of widget, either as the theme styles it or
        // forced to normal weight, and returns the number of text pixels. Comparing two renderings
        // avoids depending on the exact shapes of the installed font.
        const auto ink = [&](bool heavy) {
            std::unique_ptr<QWidget> widget;
            if (button)
                widget = std::make_unique<QPushButton>(text);
            else
                widget = std::make_unique<QLabel>(text);
            // "role=heading" was split into the property "role" and the value "heading". The
            // temporary Latin-1 array lives until the end of this statement, so the pointer into
            // it is valid for the length of the call.
            AppTheme::setVariant(widget.get(), pair[0].toLatin1().constData(), pair[1]);
            // Applies the style sheet now. Without this the font read below could still be the one
            // from before styling.
            widget->ensurePolished();
            if (!heavy) {
                QFont plain = widget->font();
                plain.setWeight(QFont::Normal);
                // A style sheet's weight takes precedence over setFont(), so the plain variant
                // needs its own rule to override the theme's heavy one.
                widget->setStyleSheet(u"* { font-weight: 400; }"_s);
                widget->setFont(plain);
            }
            // The widget is never shown or laid out, so it has to be shrunk to its text before its
            // size is used for the image.
            widget->adjustSize();
            QImage shot(widget->size(), QImage::Format_RGB32);
            // A label may paint no background of its own, so the image gets a known one first.
            shot.fill(Qt::white);
            widget->render(&shot);
            // Text pixels: far from the widget's own background in the middle of its top edge.
            const int ground = shot.pixelColor(shot.width() / 2, 1).lightness();
            // Counts by distance in lightness instead of by a fixed colour, so dark text on white
            // and light text on a filled button are measured alike.
            int ink = 0;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x)
                    ink += std::abs(shot.pixelColor(x, y).lightness() - ground) > 80 ? 1 : 0;
            }
            return ink;
        };
        const int plain = ink(false);
        const int heavy = ink(true);
        // The heavy text needs over a tenth more ink: 200 plain pixels call for at least 221 heavy
        // ones. The check for plain > 0 keeps a blank rendering from passing.
        QVERIFY2(plain > 0 && heavy > plain * 11 / 10,
                 qPrintable(QString::number(plain) + u" / "_s + QString::number(heavy)));
    }
    void cleanup()
    {
        // Needed when a failed check returned early and left a dialog open. The loop walks the
        // list returned by the call, so deleting a widget does not change the list being walked.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<CommonDialog *>(widget))
                delete widget;
        }
    }

    // A code point of 0 in the table stands for a name that must not be found.
    void iconNamesMapToCodePoints_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codePoint");
        QTest::newRow("first of the table") << u"10k"_s << 0xe951;
        QTest::newRow("warning") << u"warning"_s << 0xe002;
        // "check" also begins "check_circle_outline" in the next row, so a lookup that matched on
        // prefixes would give one of the two the wrong code point.
        QTest::newRow("prefix of a longer name") << u"check"_s << 0xe5ca;
        QTest::newRow("longer name") << u"check_circle_outline"_s << 0xe92d;
        QTest::newRow("translate") << u"translate"_s << 0xe8e2;
        QTest::newRow("unknown") << u"no_such_icon"_s << 0;
    }
    void iconNamesMapToCodePoints()
    {
        QFETCH(QString, name);
        QFETCH(int, codePoint);
        const std::optional<char32_t> found = MaterialIcon::codePoint(name);
        // Written as an equality so that it checks both directions: known names must be found and
        // the unknown one must not. A found glyph is one UTF-16 unit long, while "no_such_icon"
        // comes back with its 12 characters.
        QCOMPARE(found.has_value(), codePoint != 0);
        if (found)
            QCOMPARE(int(*found), codePoint);
        // Without a code point the name itself is drawn, for the font's ligature.
        QCOMPARE(MaterialIcon::glyph(name).size(), codePoint != 0 ? 1 : name.size());
    }

    void iconsDrawAtAnySizeAndPixelRatio_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("16 at 1x") << 16 << 1.0;
        QTest::newRow("24 at 2x") << 24 << 2.0;
        QTest::newRow("36 at 1.5x") << 36 << 1.5;
    }
    void iconsDrawAtAnySizeAndPixelRatio()
    {
        QFETCH(int, size);
        QFETCH(qreal, ratio);
        // The icons are drawn as text in the icon font, so the font has to be there before a
        // pixmap is asked for.
        QVERIFY(MaterialIcon::ensureFontLoaded());
        const QColor red(0xE53E3E);
        const QPixmap pixmap = MaterialIcon::pixmap(u"warning"_s, red, size, ratio);
        // The pixmap is measured in device pixels: 24 at ratio 2 gives 48 by 48, and 36 at 1.5
        // gives 54 by 54.
        QCOMPARE(pixmap.size(), QSize(size, size) * ratio);
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        // A filled triangle covers a good part of its square, in the colour asked for.
        const int pixels = pixelsOf(pixmap.toImage(), red);
        // For the 48 by 48 pixmap a fifth is 2304 / 5 = 460, so at least 461 pixels must match.
        QVERIFY2(pixels > pixmap.width() * pixmap.height() / 5,
                 qPrintable(QString::number(pixels)));

        const QIcon icon = MaterialIcon::icon(u"warning"_s, red);
        const QPixmap fromIcon = icon.pixmap(QSize(size, size), ratio);
        // Compares the size with the ratio divided out, so the same expectation holds for all the
        // ratios in the table.
        QCOMPARE(fromIcon.deviceIndependentSize().toSize(), QSize(size, size));
        QVERIFY(pixelsOf(fromIcon.toImage(), red) > 0);
    }

    void styleSheetIsFilledAndInstalled()
    {
        const QString sheet = AppTheme::styleSheet();
        // Every token was filled in.
        QVERIFY2(!sheet.contains(u'@'), qPrintable(sheet));
        QVERIFY(sheet.contains(theme::colors::primary.light.name()));
        // Holds because initTestCase() built the theme on this same application object. It fails
        // if something else replaces the application's style sheet in between.
        QCOMPARE(qApp->styleSheet(), sheet);
    }

    void sharedDecorations()
    {
        // An alpha of 26 out of 255 is about 10 percent. The float literal matches the return type
        // of alphaF(), as QCOMPARE needs both sides to have the same type.
        QCOMPARE(AppColors::shadow().alphaF(), 26 / 255.0f);
        const AppDecorations::BoxDecoration card = AppDecorations::card();
        QCOMPARE(card.color, QColor(Qt::white));
        QCOMPARE(card.radius, 12);
        QCOMPARE(card.shadowColor, AppColors::shadow());
        QCOMPARE(card.shadowOffset, QPointF(0, 2));
        QCOMPARE(card.shadowBlurRadius, 8.0);
    }

    void dialogKinds_data()
    {
        QTest::addColumn<DialogType>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("color");
        // QColor built from a plain RGB number ignores the alpha byte, so these expected colours
        // are fully opaque.
        QTest::newRow("warning") << DialogType::warning << u"warning_amber"_s << QColor(0xED8936);
        QTest::newRow("help") << DialogType::help << u"help_outline"_s << QColor(0x4299E1);
        QTest::newRow("info") << DialogType::info << u"info_outline"_s << QColor(0x667EEA);
        QTest::newRow("success") << DialogType::success << u"check_circle_outline"_s
                                 << QColor(0x48BB78);
        QTest::newRow("error") << DialogType::error << u"error_outline"_s << QColor(0xE53E3E);
    }
    void dialogKinds()
    {
        QFETCH(DialogType, type);
        QFETCH(QString, icon);
        QFETCH(QColor, color);
        const CommonDialog::DialogConfig config = CommonDialog::getDialogConfig(type);
        QCOMPARE(config.icon, icon);
        QCOMPARE(config.color, color);
        QVERIFY(MaterialIcon::codePoint(icon)); // drawn from the table, not as text
    }

    void warningDialogAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("result");
        QTest::newRow("confirm button") << u"confirm"_s << true;
        QTest::newRow("cancel button") << u"cancel"_s << false;
        QTest::newRow("Enter") << u"enter"_s << true;
        QTest::newRow("Escape") << u"escape"_s << false;
        // Here nobody answers. The dialog goes away with its parent, and the waiting caller must
        // still get an answer, which is false.
        QTest::newRow("parent destroyed") << u"destroy"_s << false;
    }
    void warningDialogAnswers()
    {
        QFETCH(QString, action);
        QFETCH(bool, result);
        // On the heap because the "destroy" row deletes it while the dialog is open.
        auto *parent = new QWidget;
        parent->resize(600, 500);
        parent->show();
        // The callback below captures these two locals by reference. They are declared before the
        // task, so they outlive it on every way out of the function.
        int confirmed = 0;
        bool closedBeforeConfirm = false;
        QCoro::Task<bool> answer = CommonDialog::showWarning(
                u"确认删除"_s, u"确定要删除引擎吗？"_s, u"删除"_s, u"取消"_s,
                [&confirmed, &closedBeforeConfirm] {
                    ++confirmed;
                    // Records whether the dialog had already gone from the screen when the
                    // callback ran, so that a callback may open another window without the first
                    // still in front.
                    closedBeforeConfirm = shownDialog() == nullptr;
                },
                parent);
        // Runs the event loop until the dialog is up, so the test does not depend on showWarning()
        // having shown it before returning.
        QTRY_VERIFY(shownDialog());
        CommonDialog *dialog = shownDialog();
        QVERIFY(dialog->isModal());
        // A click on the dialog outside the buttons leaves it open.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(dialog->isVisible());

        if (action == u"confirm"_s)
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        else if (action == u"cancel"_s)
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (action == u"enter"_s)
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (action == u"escape"_s)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            delete parent;

        // Runs the event loop until the task finishes. A task cannot be copied, hence the move.
        QCOMPARE(QCoro::waitFor(std::move(answer)), result);
        // Checks that the callback runs exactly once on a yes and not at all on a no, on top of
        // the returned value.
        QCOMPARE(confirmed, result ? 1 : 0);
        if (result)
            QVERIFY(closedBeforeConfirm);
        QTRY_VERIFY(!shownDialog());
        // In the "destroy" row the parent has been deleted above, and deleting it again would be a
        // double delete.
        if (action != u"destroy"_s)
            delete parent;
    }

    void dialogsAreRoundedOnlyOverACompositor_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("confirmation") << 0;
        QTest::newRow("password") << 1;
        QTest::newRow("settings dialog") << 2;
    }
    // Over a compositor a dialog is its rounded card in a see-through margin; without one, where
    // see-through pixels come out black, a plain card fills the whole window. Decided each time
    // the dialog shows.
    void dialogsAreRoundedOnlyOverACompositor()
    {
        QFETCH(int, kind);
        PluginRegistry registry;
        // Shared between the registry and this test, so the test can still change `running` after
        // registration.
        const auto compositor = std::make_shared<FakeCompositor>();
        registry.add<Compositor>(compositor);
        HostContext context;
        context.registry = &registry;
        host::setContext(&context);
        // The context is a local, so the global pointer to it must be cleared before it dies, also
        // when a check fails and returns early. Locals are destroyed in reverse order: first the
        // dialog, then this guard runs, then the context and the registry go.
        const auto restore = qScopeGuard([] { host::setContext(nullptr); });
        std::unique_ptr<QDialog> dialog;
        if (kind == 0)
            dialog = std::make_unique<CommonDialog>(DialogType::warning, u"标题"_s, u"内容"_s,
                                                    u"确定"_s, u"取消"_s);
        else if (kind == 1)
            dialog = std::make_unique<PasswordInputDialog>(PasswordDialogType::Import);
        else
            dialog = std::make_unique<UnifiedDialog>(new QLabel(u"标题"_s), new QLabel(u"内容"_s),
                                                     QList<QAbstractButton *>{});
        auto *card = dialog->findChild<DialogCard *>();
        QVERIFY(card);

        // The same dialog is shown three times to cover both changes, from plain to rounded and
        // back. A choice made once in the constructor would fail in the second round.
        for (const bool running : {false, true, false}) {
            compositor->running = running;
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            QCOMPARE(card->isPlain(), !running);
            // The card fills the window exactly when it is plain. Over a compositor the two
            // rectangles must differ, because of the margin around the card.
            QCOMPARE(card->geometry() == dialog->rect(), !running);
            const QImage shot = dialog->grab().toImage();
            // The corners are taken from the image and not from the dialog, since a grab on a
            // scaled screen has more pixels than the widget has units. Alpha is 0 where the margin
            // is see-through and 255 where the plain card covers it.
            for (const QPoint &corner : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() - 1)})
                QCOMPARE(qAlpha(shot.pixel(corner)), running ? 0 : 255);
            // Without a shadow, a visible edge keeps a plain card apart from a white page.
            if (!running) {
                // Samples the middle of the top, left and right edges, which must have the outline
                // colour.
                for (const QPoint &edge :
                     {QPoint(shot.width() / 2, 0), QPoint(0, shot.height() / 2),
                      QPoint(shot.width() - 1, shot.height() / 2)})
                    QCOMPARE(QColor(shot.pixel(edge)), theme::color(theme::colors::windowOutline));
            }
            // The row's tag becomes part of the name, with spaces replaced below: "settings
            // dialog" gives "plain-dialog-settings-dialog".
            const QString name = u"plain-dialog-"_s + QString::fromLatin1(QTest::currentDataTag());
            if (!running)
                QVERIFY(!testsupport::saveScreenshot(*dialog, QString(name).replace(u' ', u'-'))
                                 .isEmpty());
            // Without hiding, the next show() would find the dialog already visible and do
            // nothing, and the new compositor state would go unnoticed.
            dialog->hide();
        }
    }

    void dialogScreenshot_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void dialogScreenshot()
    {
        QFETCH(QString, locale);
        const QStringList parts = locale.split(u'_');
        // Has to happen before the dialog is built, because its texts are looked up while the
        // constructor's arguments are evaluated. "en_US" is split into "en" and "US".
        TranslationLookup::instance().setCurrentLocale({parts[0], parts[1]});
        CommonDialog dialog(
                DialogType::warning, localizedText(u"confirm_delete"_s),
                localizedTextWith(u"confirm_delete_engine"_s, {{u"name"_s, u"DeepSeek"_s}}),
                localizedText(u"delete"_s), localizedText(u"cancel"_s));
        dialog.setAttribute(Qt::WA_TranslucentBackground, false);
        QVERIFY(!testsupport::saveScreenshot(dialog, u"common-dialog"_s).isEmpty());
        QVERIFY(dialog.width() <= CommonDialog::kMaximumWidth + 48);
        // The lookup is a single shared instance, so the locale would otherwise carry over into
        // the tests that follow.
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
    }

    void buttonStates_data()
    {
        QTest::addColumn<ButtonType>("type");
        QTest::addColumn<bool>("withCallback");
        QTest::addColumn<bool>("loading");
        // The expected state: a button is enabled when it has a callback and is not loading.
        QTest::addColumn<bool>("enabled");
        QTest::newRow("primary") << ButtonType::primary << true << false << true;
        QTest::newRow("secondary") << ButtonType::secondary << true << false << true;
        QTest::newRow("outlined") << ButtonType::outlined << true << false << true;
        QTest::newRow("text") << ButtonType::text << true << false << true;
        QTest::newRow("no callback") << ButtonType::primary << false << false << false;
        QTest::newRow("loading") << ButtonType::primary << true << true << false;
        QTest::newRow("loading, outlined") << ButtonType::outlined << true << true << false;
    }
    void buttonStates()
    {
        QFETCH(ButtonType, type);
        QFETCH(bool, withCallback);
        QFETCH(bool, loading);
        QFETCH(bool, enabled);
        int pressed = 0;
        // Left empty in the "no callback" row, which is how the button is told that there is
        // nothing to call.
        std::function<void()> onPressed;
        if (withCallback)
            onPressed = [&pressed] {
                ++pressed;
            };
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *button = new CustomButton(u"提交反馈"_s, onPressed, type, loading);
        layout->addWidget(button);
        host.resize(300, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(button->height(), CustomButton::kHeight);
        // The button takes the full width that the layout offers, which is the 300 of the host
        // less the two side margins.
        QCOMPARE(button->width(),
                 host.width() - layout->contentsMargins().left()
                         - layout->contentsMargins().right());
        QCOMPARE(button->property("buttonType").toString(), CustomButton::typeName(type));
        QCOMPARE(button->isEnabled(), enabled);
        // While loading only the spinner shows.
        QCOMPARE(button->text(), loading ? QString() : u"提交反馈"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
        // One press from the mouse and one from the space bar make 2. A disabled button swallows
        // both and the count stays at 0.
        QCOMPARE(pressed, enabled ? 2 : 0);

        // Ending the load brings the text and the presses back.
        button->setLoading(false);
        QCOMPARE(button->text(), u"提交反馈"_s);
        // Ending the load must not enable a button that has no callback, so the expectation here
        // is withCallback and not simply true.
        QCOMPARE(button->isEnabled(), withCallback);
    }

    void textFieldLimitsAndValidates()
    {
        // A validator returns the message to show, or nullopt when the text is fine. Text made of
        // spaces alone counts as empty.
        const auto required = [](const QString &text) -> std::optional<QString> {
            if (text.trimmed().isEmpty())
                return u"请输入反馈内容"_s;
            return std::nullopt;
        };
        // The third argument picks the editor: 6 lines give a QPlainTextEdit, while 1 line gives a
        // QLineEdit further down. The last argument is the maximum length.
        CustomTextField multi(u"请输入"_s, required, 6, 10);
        auto *editor = qobject_cast<QPlainTextEdit *>(multi.editor());
        QVERIFY(editor);
        QCOMPARE(editor->placeholderText(), u"请输入"_s);
        QVERIFY(multi.isEnabled());
        // Validates the still empty field, so the error must appear on the editor's property and
        // as the error text.
        QCOMPARE(multi.validate(), false);
        QCOMPARE(editor->property("error").toBool(), true);
        QCOMPARE(multi.errorText(), u"请输入反馈内容"_s);

        multi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&multi));
        editor->setFocus();
        QTest::keyClicks(editor, u"abc"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, u"defghijklmn"_s);
        // The line break counts too: 3 letters, 1 break and 6 letters make the 10 allowed, and
        // "jklmn" is dropped.
        QCOMPARE(multi.text(), u"abc\ndefghi"_s); // cut at maxLength
        QLabel *counter = nullptr;
        // The counter is recognised by the slash in its text, as the field may hold other labels,
        // such as the one for an error.
        for (QLabel *label : multi.findChildren<QLabel *>()) {
            if (label->text().contains(u'/'))
                counter = label;
        }
        QVERIFY(counter);
        QCOMPARE(counter->text(), u"10/10"_s);
        QCOMPARE(multi.validate(), true);
        // A later successful check must clear the mark set by the earlier failed one.
        QCOMPARE(editor->property("error").toBool(), false);

        CustomTextField line(u"联系方式"_s, {}, 1, 5);
        auto *lineEditor = qobject_cast<QLineEdit *>(line.editor());
        QVERIFY(lineEditor);
        QSignalSpy submitted(&line, &CustomTextField::submitted);
        QSignalSpy changed(&line, &CustomTextField::textChanged);
        line.show();
        QTest::keyClicks(lineEditor, u"1234567"_s);
        QCOMPARE(line.text(), u"12345"_s);
        QTest::keyClick(lineEditor, Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        // The last change signal must carry the text as cut to 5 characters, not the 7 that were
        // typed.
        QCOMPARE(changed.constLast().constFirst().toString(), u"12345"_s);
        QVERIFY(line.validate()); // no validator
    }

    void actionButtonColour_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QColor>("given");
        QTest::addColumn<QColor>("shown");
        const QColor purple(0x7C3AED);
        // An invalid QColor in the second column means that no colour is given. It is turned into
        // an empty optional below, since a table cell needs a plain value.
        QTest::newRow("plain") << false << QColor() << theme::colors::textSecondary.light;
        QTest::newRow("active") << true << QColor() << theme::colors::active.light;
        QTest::newRow("given colour") << false << purple << purple;
        QTest::newRow("given colour beats active") << true << purple << purple;
    }
    void actionButtonColour()
    {
        QFETCH(bool, active);
        QFETCH(QColor, given);
        QFETCH(QColor, shown);
        std::optional<QColor> color;
        if (given.isValid())
            color = given;
        ActionButton button(
                u"favorite"_s, std::nullopt, [] {}, active, color);
        QCOMPARE(button.contentColor(), shown);
        // The icon is painted in that colour.
        button.resize(button.sizeHint());
        // grab() paints a widget that was never shown, so no window is needed here. The small
        // count only proves that the thin icon appears in the expected colour.
        QVERIFY(pixelsOf(button.grab().toImage(), shown) > 10);
    }

    void actionButtonShapeAndTaps()
    {
        int taps = 0;
        ActionButton iconOnly(u"content_copy"_s, std::nullopt, [&taps] { ++taps; });
        ActionButton labelled(u"expand_less"_s, u"全部折叠"_s, [&taps] { ++taps; });
        // Icon-only: 16 px icon in 8/4 px padding, almost square.
        QCOMPARE(iconOnly.sizeHint(), QSize(32, 24));
        // The label must add more than 4 px of width, while the height stays that of the icon-only
        // button, so both kinds line up in a row.
        QVERIFY(labelled.sizeHint().width() > iconOnly.sizeHint().width() + 4);
        QCOMPARE(labelled.sizeHint().height(), iconOnly.sizeHint().height());

        iconOnly.resize(iconOnly.sizeHint());
        iconOnly.show();
        QTest::mouseClick(&iconOnly, Qt::LeftButton);
        QCOMPARE(taps, 1);

        ActionButton inert(u"refresh"_s, std::nullopt, {});
        inert.resize(inert.sizeHint());
        inert.show();
        QVERIFY(!inert.isEnabled());
        // This click must be ignored. It has no effect on the shared count, which stands at 1 from
        // the first button.
        QTest::mouseClick(&inert, Qt::LeftButton);
        inert.setOnTap([&taps] { ++taps; });
        QVERIFY(inert.isEnabled());
        QTest::mouseClick(&inert, Qt::LeftButton);
        // The first button's tap plus the one after setOnTap() make 2. A 3 would mean that the
        // click on the disabled button got through.
        QCOMPARE(taps, 2);
    }

    // Focus rings (Qt's styles draw them while the window is marked as moved by the keyboard)
    // show after Tab, and go with the next mouse click.
    void focusRingsOnlyForTheKeyboard()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        // Created between the other two, which puts it between them in the Tab order as well. The
        // steps below count on that.
        auto *tool = new QToolButton(&window); // takes the focus from Tab only
        auto *button = new QPushButton(u"OK"_s, &window); // and from a click
        // The casts give the braced list a single element type, without which the range loop would
        // not compile.
        for (QWidget *control : {static_cast<QWidget *>(field), static_cast<QWidget *>(tool),
                                 static_cast<QWidget *>(button)})
            layout->addWidget(control);
        window.show();
        // Keyboard focus goes to widgets of the active window, so the hasFocus() checks would fail
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWindow *handle = window.windowHandle();
        const auto marked = [&window] {
            return window.testAttribute(Qt::WA_KeyboardFocusChange);
        };

        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(field->hasFocus());
        // Sent to the window and not to a widget, so that the key travels the way a typed one does
        // and moves the focus itself.
        QTest::keyClick(handle, Qt::Key_Tab);
        QVERIFY(tool->hasFocus());
        QVERIFY(marked());
        QVERIFY(AppTheme::showsFocusRing(*tool));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->hasFocus());
        QVERIFY(!marked());
        QVERIFY(!AppTheme::showsFocusRing(*button));
        // A click that leaves the focus where Tab put it takes the ring away as well.
        QTest::keyClick(handle, Qt::Key_Backtab);
        QVERIFY(tool->hasFocus());
        QVERIFY(AppTheme::showsFocusRing(*tool));
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(tool->hasFocus());
        QVERIFY(!AppTheme::showsFocusRing(*tool));
    }

    // Undo and redo give back the exact text each step had, not the document's form of it
    // (line feeds for every break, spaces for no-break spaces).
    void exactTextComesBackOnUndoAndRedo_data()
    {
        // Positions count a CRLF pair as one break, since the document holds a single one:
        // "a\r\nb" has 3 positions, with the break from 1 to 2.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from"); // the selection edited, in document positions
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("typed"); // "" presses Delete
        QTest::addColumn<QString>("edited");
        QTest::newRow("CRLF deleted") << u"a\r\nb"_s << 1 << 2 << QString() << u"ab"_s;
        QTest::newRow("CR deleted") << u"a\rb"_s << 1 << 2 << QString() << u"ab"_s;
        QTest::newRow("line separator deleted") << u"a\u2028b"_s << 1 << 2 << QString() << u"ab"_s;
        // x, break, y, no-break space, z, break and w make 7 positions, so 0 to 7 covers the whole
        // text although the string has 8 characters.
        QTest::newRow("everything typed over")
                << u"x\r\ny\u00a0z\rw"_s << 0 << 7 << u"q"_s << u"q"_s;
        // Position 2 lies just after the first break, so "z" lands before "b" while the CRLF and
        // the lone CR around it stay as they were.
        QTest::newRow("typed between kept breaks")
                << u"a\r\nb\rc"_s << 2 << 2 << u"z"_s << u"a\r\nzb\rc"_s;
    }
    void exactTextComesBackOnUndoAndRedo()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, typed);
        QFETCH(QString, edited);
        ExactTextEdit field;
        field.setExactText(text);
        selectRange(field, from, to);
        if (typed.isEmpty())
            QTest::keyClick(&field, Qt::Key_Delete);
        else
            QTest::keyClicks(&field, typed);
        QCOMPARE(field.exactText(), edited);
        // A second round shows that the exact text survives being restored, and not just the first
        // undo after the edit.
        for (int i = 0; i < 2; ++i) {
            // One undo must take back the whole step, both the typed letter and the removal of the
            // selection it replaced.
            QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(field.exactText(), text);
            field.redo(); // its keys differ between desktops
            QCOMPARE(field.exactText(), edited);
        }
    }

    // What is cut goes to the clipboard as it was held, and comes back so when pasted.
    void cutAndPastedTextStaysExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from"); // the selection cut, in document positions
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("cut");
        // Counted in the shortened text. In the first row "ab c" is left, so position 3 is after
        // the ordinary space and the pasted no-break space follows it.
        QTest::addColumn<int>("pasteAt"); // after the cut
        QTest::addColumn<QString>("pasted");
        QTest::newRow("no-break space")
                << u"a\u00a0b c"_s << 1 << 2 << u"\u00a0"_s << 3 << u"ab \u00a0c"_s;
        QTest::newRow("everything, CRLF")
                << u"a\r\nb"_s << 0 << 3 << u"a\r\nb"_s << 0 << u"a\r\nb"_s;
        QTest::newRow("CR and line separator")
                << u"x\ry\u2028z"_s << 0 << 5 << u"x\ry\u2028z"_s << 0 << u"x\ry\u2028z"_s;
        // The selection takes "e", the break and "t", which leaves "onwo". Pasting at its end,
        // position 4, gives "onwoe\r\nt" with the CRLF intact.
        QTest::newRow("across a CRLF")
                << u"one\r\ntwo"_s << 2 << 5 << u"e\r\nt"_s << 4 << u"onwoe\r\nt"_s;
    }
    void cutAndPastedTextStaysExact()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, cut);
        QFETCH(int, pasteAt);
        QFETCH(QString, pasted);
        ExactTextEdit field;
        field.setExactText(text);
        selectRange(field, from, to);
        QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
        // Uses the real clipboard, so whatever it held before is replaced.
        QCOMPARE(QApplication::clipboard()->text(), cut);
        selectRange(field, pasteAt, pasteAt);
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field.exactText(), pasted);
        // The paste is undone to the text after the cut, and the cut to the text first held.
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        // Two steps are undone, the paste and then the cut. The selection changes in between are
        // not undo steps.
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field.exactText(), text);
    }

    void controlsScreenshot()
    {
        QWidget page;
        // Asks for the background from the style sheet to be painted, which the "page" surface set
        // next depends on.
        page.setAttribute(Qt::WA_StyledBackground);
        AppTheme::setVariant(&page, "surface", u"page"_s);
        auto *layout = new QVBoxLayout(&page);
        layout->setSpacing(theme::spacing::m);
        layout->addWidget(new CustomButton(
                u"提交反馈"_s, [] {}, ButtonType::primary));
        layout->addWidget(new CustomButton(
                u"提交反馈"_s, [] {}, ButtonType::secondary));
        layout->addWidget(new CustomButton(
                u"提交反馈"_s, [] {}, ButtonType::outlined));
        layout->addWidget(new CustomButton(
                u"提交反馈"_s, [] {}, ButtonType::text));
        // An empty callback puts the disabled look into the picture, and the `true` in the next
        // button puts in the loading one.
        layout->addWidget(new CustomButton(u"提交反馈"_s, {}, ButtonType::primary));
        layout->addWidget(new CustomButton(
                u"提交中"_s, [] {}, ButtonType::primary, true));
        // This validator rejects any text, so the validate() call below is certain to bring up the
        // error state for the picture.
        auto *field = new CustomTextField(
                u"请输入反馈内容"_s, [](const QString &) { return u"不能为空"_s; }, 4, 200);
        layout->addWidget(field);
        field->validate();
        layout->addWidget(new CustomTextField(u"联系方式"_s, {}, 1, 50));
        // Created without a parent. addLayout() below makes the page's layout its owner, and the
        // buttons in it become children of the page.
        auto *actions = new QHBoxLayout;
        actions->addWidget(new ActionButton(
                u"favorite"_s, std::nullopt, [] {}, true));
        actions->addWidget(new ActionButton(u"volume_up"_s, std::nullopt, [] {}));
        actions->addWidget(new ActionButton(u"content_copy"_s, std::nullopt, [] {}));
        actions->addWidget(new ActionButton(u"expand_less"_s, u"全部折叠"_s, [] {}));
        actions->addStretch();
        layout->addLayout(actions);
        // Takes up the spare height of the 720 px page, so the controls stay together at the top.
        layout->addStretch();
        QVERIFY(!testsupport::saveScreenshot(page, u"controls"_s, QSize(420, 720)).isEmpty());
    }

private:
    // Empty until initTestCase() fills it, because the theme needs a running application.
    std::unique_ptr<AppTheme> m_theme;
};

// A class with Q_OBJECT that is defined in a .cpp needs its generated meta-object code included in
// the same file, after the class.
TAVOLUNE_TEST(TestUiControls)
#include "tst_ui_controls.moc"
