/*
 * Drives the settings layout, the shared settings controls and the password dialog as real widgets
 * and checks their state, geometry, texts and answers. Layout tests go through a fixture that puts
 * a fake window behind WindowManagerSetting and supplies pages and hooks whose effects can be read
 * back; control and dialog tests mostly build their widget on the stack. A slot ending in _data
 * fills the rows that its namesake fetches one at a time. The current locale is shared by the
 * whole run: Chinese is installed first and restored after each test, because many checks look up
 * rows and messages by their Chinese text. Screenshot tests only require that saving returns
 * something non-empty; they compare no pixels.
 */
#include "core/window_manager_setting.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/settings_layout.h"
#include "pages/settings/side_navigation_item.h"
#include "support/fake_window_control.h"
#include "support/message_capture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/widget_queries.h"
#include "theme/app_theme.h"
#include "theme/theme_tokens.h"
#include "widgets/custom_button.h"
#include "widgets/custom_text_field.h"
#include "widgets/page_window.h"
#include "widgets/password_input_dialog.h"
#include "widgets/unified_settings_controls.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <qcorotimer.h>

using namespace Qt::StringLiterals;

// Lets the enum travel in a QVariant, which the test-data columns and QFETCH need. It has to stand
// at global scope and before the first column that uses the type.
Q_DECLARE_METATYPE(PasswordDialogType)

namespace {

// A nested page that says which route built it and with which engine type.
QWidget *namedPage(const QString &name)
{
    // The label has no parent, so whoever calls the page builder receives a widget to own. The
    // object name repeats the text because the tests see the page only as a QWidget and identify
    // it by that name.
    auto *page = new QLabel(name);
    page->setObjectName(name);
    return page;
}

// The settings layout over a fake window, with pages that name themselves and a counted back step
// that leaves the route as the route stack does.
struct SettingsFixture
{
    SettingsFixture()
    {
        // The members' initialisers have run before this body, so the fake window exists already.
        // It is installed before the layout is built, so that whatever the layout asks of the
        // window from then on reaches the fake.
        WindowManagerSetting::setWindowControl(window);
        SettingsPages pages;
        // Only the general, about and engine pages get builders. The other routes keep empty ones,
        // which the layout must cope with, as the hotkey page shown at the start does.
        pages.general = [](const QVariant &) {
            return namedPage(u"general"_s);
        };
        pages.about = [](const QVariant &) {
            return namedPage(u"about"_s);
        };
        // The type becomes part of the object name, so a test can tell which engine row was
        // chosen: type 1 gives "engines-1".
        pages.translateSettings = [](int type) {
            return namedPage(u"engines-"_s + QString::number(type));
        };
        SettingsLayoutHooks hooks;
        // A coroutine that never suspends, so the version is ready as soon as it runs. It captures
        // nothing, which matters because a coroutine lambda's captures live in the lambda object
        // and not in the coroutine's frame.
        hooks.currentVersion = []() -> QCoro::Task<QString> {
            co_return u"3.4.5"_s;
        };
        hooks.goBack = [this] {
            ++pops;
            layout.reset(); // the route stack frees the page it leaves
            shown.setPage(nullptr); // the route below declares nothing
        };
        layout = std::make_unique<SettingsLayout>(std::move(pages), std::move(hooks));
        layout->resize(SettingsLayout::kWindowSize); // as the main window would hold it
    }
    ~SettingsFixture()
    {
        // The layout goes while the fake window is still installed, so its teardown has a window
        // to talk to. The window is then taken out so that the next test does not inherit this
        // one's.
        layout.reset();
        WindowManagerSetting::setWindowControl(nullptr);
    }

    // The layout's route becomes the one shown, as the route controller makes it.
    void activate() { shown.setPage(layout.get()); }

    // Compares the titles as displayed, so the argument must be in the current language. Gives
    // null when no row matches; section headers are not among the navigation items.
    SideNavigationItem *row(const QString &title) const
    {
        for (SideNavigationItem *item : layout->navigationItems()) {
            if (item->title() == title)
                return item;
        }
        return nullptr;
    }
    // Collects all selected rows instead of stopping at the first, so comparing with a one-element
    // list also proves that no second row is selected.
    QStringList selectedTitles() const
    {
        QStringList titles;
        for (SideNavigationItem *item : layout->navigationItems()) {
            if (item->isSelected())
                titles.append(item->title());
        }
        return titles;
    }

    // Shared with WindowManagerSetting; the fixture keeps its own share so that tests can read the
    // recorded calls and play the user closing the window.
    std::shared_ptr<FakeWindowControl> window = std::make_shared<FakeWindowControl>();
    CurrentPageWindow shown;
    // Null once the back step has run or a test has left the route, so it must be tested before
    // use after a close.
    std::unique_ptr<SettingsLayout> layout;
    // Back steps taken so far. It lives in the fixture and not in the layout, so it can still be
    // read after the layout is gone.
    int pops = 0;
};

// The only visible password dialog, or null.
PasswordInputDialog *shownPasswordDialog()
{
    // The loop does not stop at a match, so with several visible dialogs the last one listed would
    // win. Tests therefore keep one open at a time, and cleanup deletes any that is left over.
    PasswordInputDialog *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<PasswordInputDialog *>(widget);
            dialog && dialog->isVisible())
            found = dialog;
    }
    return found;
}

} // namespace

class TestUiSettingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The translations have to be in place before any widget is
    // built, since the expected texts are the translated ones.
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // Drops the theme explicitly while the application object it was built on is still running,
    // instead of leaving that to the destruction of the test object.
    void cleanupTestCase() { m_theme.reset(); }
    // Runs after each test and each data row, also after a failed one. A failing check returns
    // early from its test, so a dialog opened through show() and a switched locale would otherwise
    // leak into the next test.
    void cleanup()
    {
        // topLevelWidgets() returns a list of its own, so deleting a dialog inside the loop does
        // not disturb the iteration.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<PasswordInputDialog *>(widget))
                delete widget;
        }
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
    }

    void switchLoadingShowsOnlyTheSpinnerAndCannotFlip()
    {
        QList<bool> asked;
        // Built off and loading. The callback and the flipped signal are recorded separately,
        // because a flip has to reach both and a blocked one neither.
        UnifiedSwitch toggle(
                false, [&asked](bool value) { asked.append(value); }, true);
        QSignalSpy flipped(&toggle, &UnifiedSwitch::flipped);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QVERIFY(toggle.spinner()->isVisible());
        QVERIFY(toggle.spinner()->isSpinning());

        // Tries both ways of flipping, the mouse and the space bar; neither may get through while
        // the switch is loading.
        QTest::mouseClick(&toggle, Qt::LeftButton);
        toggle.setFocus();
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(asked.isEmpty());
        QCOMPARE(flipped.count(), 0);

        // The owner set the value while it was loading; it shows once loading ends.
        toggle.setValue(true);
        // Ending the loading reveals the value set meanwhile without reporting it: the flipped
        // count is still 1 after the click below, so setValue() and setLoading() have emitted
        // nothing.
        toggle.setLoading(false);
        QVERIFY(!toggle.spinner()->isVisible());
        QVERIFY(toggle.value());
        QTest::mouseClick(&toggle, Qt::LeftButton);
        // The click asks for the opposite of the shown value. The value was set to true, so the
        // one request is false.
        QCOMPARE(asked, QList<bool>{false});
        QCOMPARE(flipped.count(), 1);
        QCOMPARE(flipped.at(0).at(0).toBool(), false);
        // The switch shows what its owner says, not what was asked.
        QVERIFY(toggle.value());
    }

    void switchDrawsItsTrackInTheAccentOnlyWhenOn_data()
    {
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("accentTrack");
        QTest::newRow("on") << true << false << true;
        QTest::newRow("off") << false << false << false;
        QTest::newRow("on, loading: ring only") << true << true << false;
    }
    // Tells the three looks apart by one pixel. While loading, an on switch draws only its ring,
    // so the track colour must be missing even though the value is true.
    void switchDrawsItsTrackInTheAccentOnlyWhenOn()
    {
        QFETCH(bool, value);
        QFETCH(bool, loading);
        QFETCH(bool, accentTrack);
        UnifiedSwitch toggle(value, {}, loading);
        // grab() renders the widget without showing it, so this test need not wait for a window.
        const QImage image = toggle.grab().toImage();
        // Right next to the left end of the track, where neither knob nor ring reaches.
        const QColor sample = image.pixelColor(3, UnifiedSwitch::kTrackSize.height() / 2);
        // An exact match with the light theme's accent. The comparison yields a bool, so one line
        // covers both the rows that expect the accent and those that do not.
        QCOMPARE(sample == theme::colors::settingsAccent.light, accentTrack);
    }

    void buttonLoadingIgnoresPresses_data()
    {
        QTest::addColumn<bool>("withCallback");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("ready") << true << false << true;
        QTest::newRow("loading") << true << true << false;
        QTest::newRow("no callback") << false << false << false;
    }
    void buttonLoadingIgnoresPresses()
    {
        QFETCH(bool, withCallback);
        QFETCH(bool, loading);
        QFETCH(bool, pressed);
        int presses = 0;
        // Stays an empty function in the "no callback" row, which is the case where a button that
        // is not loading must still be disabled.
        std::function<void()> onPressed;
        if (withCallback)
            onPressed = [&presses] {
                ++presses;
            };
        UnifiedButton button(u"清理缓存"_s, onPressed, loading, u"cleaning_services"_s);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // One press by mouse and one by click(), so a ready button counts 2 and a blocked one 0. A
        // disabled QAbstractButton ignores both.
        QTest::mouseClick(&button, Qt::LeftButton);
        button.click();
        QCOMPARE(presses, pressed ? 2 : 0);
        QCOMPARE(button.isEnabled(), pressed);
        // Spinner and text take turns, and the height stays the same in both states, so a card
        // does not jump when loading starts or ends.
        QCOMPARE(button.spinner()->isVisible(), loading);
        QCOMPARE(button.textLabel()->isVisible(), !loading);
        QCOMPARE(button.height(), UnifiedButton::kHeight);
    }

    void buttonPressesAgainWhenLoadingEnds()
    {
        int presses = 0;
        UnifiedButton button(
                u"清理缓存"_s, [&presses] { ++presses; }, true);
        // This press comes while loading and is dropped, not kept for later: of the two clicks
        // only the one after setLoading(false) counts, so the total is 1.
        button.click();
        button.setLoading(false);
        button.click();
        QCOMPARE(presses, 1);
    }

    void cardPadsByTwentyUnlessGiven_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QMargins>("padding");
        QTest::newRow("default") << false << QMargins(20, 20, 20, 20);
        // Four different margins, so a card that swapped sides would fail.
        QTest::newRow("given") << true << QMargins(0, 8, 4, 12);
    }
    void cardPadsByTwentyUnlessGiven()
    {
        QFETCH(bool, given);
        QFETCH(QMargins, padding);
        auto *child = new QLabel(u"内容"_s);
        // An empty optional asks for the default padding. It differs from margins of zero, which
        // are a valid choice, as the left side of the "given" row shows.
        UnifiedSettingsCard card(child, given ? std::optional(padding) : std::nullopt);
        card.resize(300, 200);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.padding(), padding);
        // The child sits exactly that far inside the panel's border; 16 stays free below it.
        const QRect inside = card.panel()->contentsRect();
        QCOMPARE(child->geometry().topLeft() - inside.topLeft(),
                 QPoint(padding.left(), padding.top()));
        // Both right edges are inclusive in QRect, so their difference is the plain gap. The check
        // below compares a height with an inclusive bottom and needs the extra 1: a card 200 high
        // with the panel's bottom at 183 leaves 200 - 183 - 1 = 16.
        QCOMPARE(inside.right() - child->geometry().right(), padding.right());
        QCOMPARE(card.height() - card.panel()->geometry().bottom() - 1,
                 UnifiedSettingsCard::kSpaceBelow);
    }

    void itemWithoutTrailingGivesTheTextsTheWidth()
    {
        // Long enough that the width left for it matters; both items use the same texts and size,
        // so the trailing widget is the only difference.
        const QString subtitle = u"应用将在系统启动时自动运行并在后台待命"_s;
        UnifiedSettingsItem bare(u"power_settings_new"_s, u"开机自启动"_s, subtitle);
        UnifiedSettingsItem withSwitch(u"power_settings_new"_s, u"开机自启动"_s, subtitle,
                                       new UnifiedSwitch(true));
        for (UnifiedSettingsItem *item : {&bare, &withSwitch}) {
            item->resize(500, 80);
            item->show();
            QVERIFY(QTest::qWaitForWindowExposed(item));
        }
        QVERIFY(!bare.trailing());
        // QRect::right() is the last pixel inside, so width() - 1 means that the subtitle reaches
        // the item's very edge.
        QCOMPARE(bare.subtitleLabel()->geometry().right(), bare.width() - 1);
        const QRect switchRect = withSwitch.trailing()->geometry();
        QCOMPARE(switchRect.right(), withSwitch.width() - 1);
        // Counts the free pixels between two inclusive edges: a switch starting at 450 next to a
        // subtitle ending at 433 leaves 450 - 433 - 1 = 16.
        QCOMPARE(switchRect.left() - withSwitch.subtitleLabel()->geometry().right() - 1, 16);
    }

    void dialogStacksActionsOnlyWhenTheyDoNotFit_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("two short") << QStringList{u"取消"_s, u"确定"_s} << false;
        QTest::newRow("too wide") << QStringList{u"取消并放弃刚刚修改的所有内容"_s,
                                                 u"保存全部修改并立即应用到所有页面"_s,
                                                 u"稍后再决定如何处理这些修改"_s}
                                  << true;
    }
    // Lets the dialog take its own size and asks it how it arranged the actions, then checks that
    // the geometry of the first two buttons agrees with that answer.
    void dialogStacksActionsOnlyWhenTheyDoNotFit()
    {
        QFETCH(QStringList, labels);
        QFETCH(bool, stacked);
        QList<QAbstractButton *> actions;
        for (const QString &label : labels)
            actions.append(new QPushButton(label));
        UnifiedDialog dialog(new QLabel(u"快速搜索"_s), new QLabel(u"内容"_s), actions);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.actionsStacked(), stacked);
        const QRect first = actions.at(0)->geometry();
        const QRect second = actions.at(1)->geometry();
        if (stacked) {
            // Stacked actions lie one below the other with exactly the action spacing between
            // them; the 1 makes up for the inclusive bottom edge.
            QCOMPARE(second.top() - first.bottom() - 1, UnifiedDialog::kActionSpacing);
        } else {
            // Side by side means the same top edge and the second button wholly to the right of
            // the first, which also fixes the order as given.
            QCOMPARE(first.top(), second.top());
            QVERIFY(second.left() > first.right());
        }
    }

    void controlsScreenshot()
    {
        // Puts the controls into one column, including a switch that is on, a loading switch, a
        // ready button and a loading button, so that their states can be compared in one picture.
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new UnifiedPageTitle(u"通用设置"_s, u"管理应用的基本设置和系统配置"_s));
        layout->addWidget(new UnifiedSectionTitle(u"系统设置"_s));
        auto *card = new UnifiedSettingsCard;
        card->column()->addWidget(new UnifiedSettingsItem(
                u"power_settings_new"_s, u"开机自启动"_s,
                u"应用将在系统启动时自动运行并在后台待命"_s, new UnifiedSwitch(true)));
        card->column()->addWidget(new UnifiedSettingsItem(u"storage"_s, u"缓存管理"_s,
                                                          u"清理应用缓存数据，释放设备存储空间"_s,
                                                          new UnifiedSwitch(false, {}, true)));
        card->column()->addWidget(new UnifiedButton(
                u"清理缓存"_s, [] {}, false, u"cleaning_services"_s));
        card->column()->addWidget(new UnifiedButton(
                u"清理缓存"_s, [] {}, true));
        layout->addWidget(card);
        UnifiedSettingsContainer page(column);
        QVERIFY(!testsupport::saveScreenshot(page, u"settings-controls"_s, QSize(700, 560))
                         .isEmpty());
    }

    void dialogScreenshot()
    {
        auto *content = new QLabel(u"选择快速搜索使用的搜索引擎，或添加自定义搜索地址。"_s);
        // Without wrapping, the long sentence would ask for its full width on one line and stretch
        // the dialog.
        content->setWordWrap(true);
        // Mixes a plain QPushButton with a UnifiedButton: the dialog takes any QAbstractButton as
        // an action.
        UnifiedDialog dialog(new QLabel(u"快速搜索"_s), content,
                             {new QPushButton(u"取消"_s), new UnifiedButton(u"保存"_s, [] {})});
        QVERIFY(!testsupport::saveScreenshot(dialog, u"settings-dialog"_s).isEmpty());
    }

    // Flattens each entry into one line of text, "# title" for a header and "title route type" for
    // a row, so that a single comparison covers order, wording, routes and engine types. The
    // screenshot tests pick entries by index and depend on this order, with headers counted: index
    // 6 is the translation engines and 7 the polishing engines.
    void navigationListsFourteenEntriesInOrder()
    {
        const QList<SettingEntry> entries = SettingsLayout::settingEntries();
        QCOMPARE(entries.size(), SettingsLayout::kEntryCount);
        QStringList shape;
        for (const SettingEntry &entry : entries) {
            if (const auto *item = std::get_if<SettingItem>(&entry)) {
                // -1 marks a row without arguments. It cannot be confused with type 0, which is a
                // real engine type.
                const int type =
                        item->arguments ? item->arguments->value(u"settingType"_s).toInt() : -1;
                shape.append(item->title + u' ' + item->route + u' ' + QString::number(type));
            } else {
                shape.append(u"# "_s + std::get<SettingHeader>(entry).title);
            }
        }
        QCOMPARE(shape,
                 (QStringList{
                         u"# 功能管理"_s,
                         u"快捷键设置 /settings/hotKey -1"_s,
                         u"菜单栏设置 /settings/menuBar -1"_s,
                         u"Zephora /settings/zephora -1"_s,
                         u"功能管理 /settings/featureManager -1"_s,
                         u"# 引擎设置"_s,
                         u"翻译引擎设置 /translate-settings 0"_s,
                         u"语句润色引擎设置 /translate-settings 1"_s,
                         u"OCR图片识别引擎设置 /translate-settings 2"_s,
                         u"# 通用设置"_s,
                         u"通用设置 /settings/general -1"_s,
                         u"语言偏好设置 /settings/language -1"_s,
                         u"意见反馈 /settings/feedback -1"_s,
                         u"关于 /settings/about -1"_s,
                 }));
    }

    void selectionTellsEngineRowsApartByType_data()
    {
        QTest::addColumn<QString>("itemRoute");
        QTest::addColumn<QVariant>("itemType");
        QTest::addColumn<QString>("selectedRoute");
        QTest::addColumn<QVariant>("selectedType");
        QTest::addColumn<bool>("selected");
        // An invalid QVariant stands for "no arguments at all", which is not the same as type 0.
        const QVariant none;
        const QString engines = u"/translate-settings"_s;
        QTest::newRow("same route, no types")
                << u"/settings/about"_s << none << u"/settings/about"_s << none << true;
        QTest::newRow("other route")
                << u"/settings/about"_s << none << u"/settings/general"_s << none << false;
        QTest::newRow("same type") << engines << QVariant(1) << engines << QVariant(1) << true;
        QTest::newRow("other type") << engines << QVariant(0) << engines << QVariant(1) << false;
        // A missing type on one side does not count as type 0, so the row for type 0 stays
        // unselected. Reading a page's arguments is more lenient: settingTypeOf() turns missing
        // arguments into 0.
        QTest::newRow("selection without type")
                << engines << QVariant(0) << engines << none << false;
        QTest::newRow("entry without type") << engines << none << engines << QVariant(2) << false;
        // The type matches but the route does not; both have to agree.
        QTest::newRow("type on another route")
                << engines << QVariant(1) << u"/settings/about"_s << QVariant(1) << false;
    }
    void selectionTellsEngineRowsApartByType()
    {
        QFETCH(QString, itemRoute);
        QFETCH(QVariant, itemType);
        QFETCH(QString, selectedRoute);
        QFETCH(QVariant, selectedType);
        QFETCH(bool, selected);
        // Turns a test column into the optional arguments the layout works with: an invalid type
        // gives nullopt, any other a map with the one key.
        const auto arguments = [](const QVariant &type) -> std::optional<QVariantMap> {
            if (!type.isValid())
                return std::nullopt;
            return QVariantMap{{u"settingType"_s, type}};
        };
        SettingItem item;
        item.route = itemRoute;
        item.arguments = arguments(itemType);
        QCOMPARE(SettingsLayout::isItemSelected(item, selectedRoute, arguments(selectedType)),
                 selected);
    }

    void nestedRoutesFallBackToTheHotkeyPage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hotkeys") << u"/settings/hotKey"_s << u"/settings/hotKey"_s;
        QTest::newRow("menu bar") << u"/settings/menuBar"_s << u"/settings/menuBar"_s;
        QTest::newRow("engines") << u"/translate-settings"_s << u"/translate-settings"_s;
        QTest::newRow("about") << u"/settings/about"_s << u"/settings/about"_s;
        QTest::newRow("initial") << u"/"_s << u"/settings/hotKey"_s;
        QTest::newRow("unknown") << u"/settings/nothing"_s << u"/settings/hotKey"_s;
        // Route names are compared with their case, so "/settings/About" is unknown and falls back
        // like any other stranger.
        QTest::newRow("case differs") << u"/settings/About"_s << u"/settings/hotKey"_s;
    }
    void nestedRoutesFallBackToTheHotkeyPage()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(SettingsLayout::resolveNestedRoute(name), shown);
        QStringList order;
        // The names do not depend on the page builders, so an empty set of pages is enough to list
        // them.
        for (const NestedRoute &route : SettingsLayout::nestedRoutes({}))
            order.append(route.name);
        QCOMPARE(order,
                 (QStringList{u"/settings/hotKey"_s, u"/settings/menuBar"_s,
                              u"/settings/featureManager"_s, u"/settings/zephora"_s,
                              u"/settings/general"_s, u"/settings/language"_s,
                              u"/settings/feedback"_s, u"/settings/about"_s,
                              u"/translate-settings"_s}));
    }

    void engineTypeComesFromTheArguments_data()
    {
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<int>("type");
        QTest::newRow("polish") << QVariant(QVariantMap{{u"settingType"_s, 1}}) << 1;
        QTest::newRow("recognition") << QVariant(QVariantMap{{u"settingType"_s, 2}}) << 2;
        QTest::newRow("missing arguments") << QVariant() << 0;
        // The string "1" is not read as a number: anything but a map counts as no type and gives
        // 0.
        QTest::newRow("not a map") << QVariant(u"1"_s) << 0;
        QTest::newRow("map without the key") << QVariant(QVariantMap{{u"other"_s, 2}}) << 0;
        QTest::newRow("none as value")
                << QVariant(QVariantMap{{u"settingType"_s, QVariant()}}) << 0;
    }
    void engineTypeComesFromTheArguments()
    {
        QFETCH(QVariant, arguments);
        QFETCH(int, type);
        QCOMPARE(SettingsLayout::settingTypeOf(arguments), type);
    }

    // Separates two events: the widget becoming visible, which must leave the window alone, and
    // its route becoming the shown one, which sizes, centres, shows and focuses the window.
    void openingShowsTheHotkeyPageOnASetUpWindow()
    {
        SettingsFixture f;
        // The hotkey page is not part of the application yet: an empty page stands in.
        QCOMPARE(f.layout->shownRoute(), u"/settings/hotKey"_s);
        QVERIFY(f.layout->shownPage());
        QCOMPARE(f.selectedTitles(), QStringList{u"快捷键设置"_s});
        // Created after the layout, so it collects messages from here on and not those of the
        // construction.
        MessageCapture capture;
        f.layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.layout.get()));
        // Seen: the layout's activation, which sets nothing up before its route is the one shown.
        QTRY_VERIFY(capture.lines().contains(u"🔴 SettingsLayout: onPageActivated"_s));
        // The log line above proves that the activation was handled; the empty call list proves
        // that it did nothing to the window yet. Without the first check, the second would also
        // pass if no activation had come.
        QVERIFY(f.window->calls.isEmpty());

        f.activate();
        QVERIFY(f.window->visible);
        QCOMPARE(f.window->currentSize, QSizeF(1200, 900));
        // Centring 1200 x 900 at (360, 90) means an area of 1920 x 1080: (1920 - 1200) / 2 = 360
        // and (1080 - 900) / 2 = 90.
        QCOMPARE(f.window->currentPosition, QPointF(360, 90)); // centred
        QVERIFY(f.window->skipTaskbar);
        QVERIFY(f.window->preventClose);
        QVERIFY(f.window->focused);
        // The hook yields "3.4.5" and the layout adds the "v". The check retries because the label
        // is filled from a coroutine's result.
        QTRY_COMPARE(f.layout->versionLabel()->text(), u"v3.4.5"_s);
    }

    void choosingAnEngineRowSelectsOnlyIt()
    {
        SettingsFixture f;
        f.layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.layout.get()));
        QTest::mouseClick(f.row(u"语句润色引擎设置"_s), Qt::LeftButton);
        QCOMPARE(f.selectedTitles(), QStringList{u"语句润色引擎设置"_s});
        // All three engine rows share one route, so the page's name is what proves that type 1 was
        // handed on.
        QCOMPARE(f.layout->shownPage()->objectName(), u"engines-1"_s);

        QTest::mouseClick(f.row(u"关于"_s), Qt::LeftButton);
        QCOMPARE(f.selectedTitles(), QStringList{u"关于"_s});
        // A QPointer turns null when its widget is destroyed, which lets the test watch the old
        // page go without touching freed memory.
        QPointer<QWidget> about = f.layout->shownPage();
        QCOMPARE(about->objectName(), u"about"_s);
        // Choosing it again replaces its page with a fresh one.
        QTest::mouseClick(f.row(u"关于"_s), Qt::LeftButton);
        // Replacement comes first and deletion may follow later, so the old page's end is waited
        // for below and not expected at once.
        QVERIFY(f.layout->shownPage() != about);
        QTRY_VERIFY(!about); // the old page goes
        QCOMPARE(f.layout->shownPage()->objectName(), u"about"_s);
    }

    void rowsFollowPointerAndLanguage()
    {
        SettingsFixture f;
        f.layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.layout.get()));
        SideNavigationItem *row = f.row(u"关于"_s);
        QVERIFY(row);
        // Sent straight to the row, so the result does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(row, &enter);
        QVERIFY(row->isHovered());
        // Press and release are sent apart to show that selection happens on release, as with an
        // ordinary button.
        QTest::mousePress(row, Qt::LeftButton);
        QVERIFY(row->isPressed());
        QVERIFY(!row->isSelected()); // pressing alone selects nothing
        QTest::mouseRelease(row, Qt::LeftButton);
        QVERIFY(!row->isPressed());
        QVERIFY(row->isSelected());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        QVERIFY(!row->isHovered());

        // The titles are translated afresh; the selection stays.
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::supportedLocales().at(1));
        // The 14 entries less their 3 section headers leave 11 rows.
        QCOMPARE(f.layout->navigationItems().size(), 11);
        QCOMPARE(f.selectedTitles(), QStringList{u"About"_s});
    }

    void laterActivationsRecentreWithoutShowingAndOneClosePopsOnce()
    {
        SettingsFixture f;
        // The first activation shows the window. The later one must not, or a window the user had
        // hidden would pop up again.
        f.activate();
        QVERIFY(f.window->visible);

        // Another route covers it, the user moves the window away and hides it, then the route
        // is shown again.
        f.shown.setPage(nullptr);
        // Closing is intercepted only on behalf of a shown page; with none there, the window gets
        // its normal close behaviour back.
        QVERIFY(!f.window->preventClose);
        f.window->hide();
        f.window->setSize({640, 480});
        // Emptied after the manual hiding and resizing, so the checks below see only what the
        // second activation does.
        f.window->calls.clear();
        f.activate();
        QCOMPARE(f.window->currentSize, QSizeF(1200, 900));
        QVERIFY(f.window->calls.contains(u"center"_s));
        QVERIFY(!f.window->calls.contains(u"show"_s));
        QVERIFY(!f.window->visible);

        f.window->show();
        // The close goes through the intercepted path: the layout takes its back step, the
        // fixture's hook counts it and frees the layout, and the window ends up hidden.
        f.window->userClose();
        QCOMPARE(f.pops, 1);
        QVERIFY(!f.layout); // left with its route
        QVERIFY(!f.window->visible);
        f.window->show();
        f.window->userClose(); // the route below hides the window, the layout hears nothing
        QCOMPARE(f.pops, 1);
        QVERIFY(!f.window->visible);
    }

    void layoutLeftWithoutCloseHearsNoClose()
    {
        SettingsFixture f;
        f.activate();
        // Destroys the layout without telling the shown-page holder first. The close that follows
        // must neither reach the layout nor count as a back step.
        f.layout.reset();
        f.window->userClose(); // would reach a freed page
        QCOMPARE(f.pops, 0);
    }

    void settingsScreenshots_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }
    void settingsScreenshots()
    {
        QFETCH(bool, english);
        // The language is switched before the fixture builds the layout, so the picture shows a
        // layout built in that language and not one translated afterwards.
        if (english)
            TranslationLookup::instance().setCurrentLocale(
                    TranslationLookup::supportedLocales().at(1));
        SettingsFixture f;
        // Waits for the version to arrive; otherwise the picture would depend on when the
        // coroutine's result reaches the label.
        QTRY_VERIFY(f.layout->versionLabel()->text().size() > 1);
        QVERIFY(!testsupport::saveScreenshot(*f.layout, u"settings"_s, SettingsLayout::kWindowSize)
                         .isEmpty());
        // Index 7 counts the headers too: it is the polishing engine row, whose arguments carry
        // type 1.
        f.layout->handleMenuItemSelected(
                std::get<SettingItem>(SettingsLayout::settingEntries().at(7)));
        QVERIFY(!testsupport::saveScreenshot(*f.layout, u"settings-polish-engines"_s,
                                             SettingsLayout::kWindowSize)
                         .isEmpty());
    }

    // A 1366 x 768 screen with a panel leaves the window about 680 high: every entry shows
    // without a scroll bar of the navigation's own. Each Chinese title stays on one line; an
    // English one too long for the 220 px takes two. Selecting a row (semi-bold) never changes its
    // lines, and no line is cut.
    void navigationFitsASmallScreen_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }
    void navigationFitsASmallScreen()
    {
        QFETCH(bool, english);
        if (english)
            TranslationLookup::instance().setCurrentLocale(
                    TranslationLookup::supportedLocales().at(1));
        // Only the height shrinks; the width stays, so the titles wrap as they do in the full-size
        // window.
        const QSize small(SettingsLayout::kWindowSize.width(), 680);
        SettingsFixture f;
        f.layout->resize(small);
        f.layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.layout.get()));
        auto *list = testsupport::child<QScrollArea>(*f.layout, u"navigationList"_s);
        QVERIFY(list);
        // The viewport gets its size when the layout is applied, so the measurements below wait
        // for that.
        QTRY_VERIFY(list->viewport()->height() > 0);
        QVERIFY(!list->verticalScrollBar()->isVisible());
        const QList<SideNavigationItem *> items = f.layout->navigationItems();
        // Takes the last row's position into the viewport's coordinates. If that row lies fully
        // inside, nothing needs scrolling at the bottom.
        const QRect lastRow(items.last()->mapTo(list->viewport(), QPoint(0, 0)),
                            items.last()->size());
        QVERIFY(list->viewport()->rect().contains(lastRow));
        for (SideNavigationItem *item : items) {
            auto *title = testsupport::child<QLabel>(*item, u"navigationTitle"_s);
            QStringList shown;
            // Selected first, then not, so both font weights are measured and each row is left
            // unselected.
            for (const bool selected : {true, false}) {
                item->setSelected(selected);
                const QStringList lines = title->text().split(u'\n');
                // The title breaks its lines itself with newlines. Putting spaces back must give
                // the whole title, so wrapping has neither dropped nor shortened any text.
                QVERIFY2(lines.join(u' ') == item->title(), qPrintable(title->text()));
                QVERIFY2(lines.size() <= (english ? 2 : 1), qPrintable(title->text()));
                // Measures with the font the label has at this moment, so the wider semi-bold text
                // of a selected row has to fit as well.
                for (const QString &line : lines)
                    QVERIFY2(QFontMetrics(title->font()).horizontalAdvance(line)
                                     <= title->contentsRect().width(),
                             qPrintable(line));
                // A label lower than its size hint would cut off part of a line.
                QVERIFY(title->sizeHint().height() <= title->height());
                shown << title->text();
            }
            // The first text was taken selected, the last unselected; equal strings mean equal
            // line breaks, so a row does not change its height when chosen.
            QCOMPARE(shown.first(), shown.last());
        }
        // The loop above has cleared the selection on all rows, so one is chosen again for the
        // picture; index 6 is the translation engine row.
        f.layout->handleMenuItemSelected(
                std::get<SettingItem>(SettingsLayout::settingEntries().at(6)));
        QVERIFY(!testsupport::saveScreenshot(*f.layout, u"settings-small-screen"_s, small)
                         .isEmpty());
    }

    void passwordRules_data()
    {
        QTest::addColumn<PasswordDialogType>("type");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("passwordError");
        // An empty string in either error column means that no message is expected.
        QTest::addColumn<QString>("confirmError");
        const auto exporting = PasswordDialogType::Export;
        const auto importing = PasswordDialogType::Import;
        QTest::newRow("export, empty")
                << exporting << QString() << QString() << u"请输入密码"_s << u"请再次输入密码"_s;
        // Five characters fall one short. The confirmation equals the password, so it gets no
        // message of its own.
        QTest::newRow("export, five") << exporting << u"12345"_s << u"12345"_s
                                      << u"密码长度不能少于6个字符"_s << QString();
        QTest::newRow("export, six matching")
                << exporting << u"123456"_s << u"123456"_s << QString() << QString();
        QTest::newRow("export, mismatch") << exporting << u"123456"_s << u"123457"_s << QString()
                                          << u"两次输入的密码不一致"_s;
        QTest::newRow("export, confirmation missing")
                << exporting << u"123456"_s << QString() << QString() << u"请再次输入密码"_s;
        // Nothing is trimmed: the password has seven characters, the last a space, and the
        // confirmation six, so they differ.
        QTest::newRow("export, trailing space differs") << exporting << u"123456 "_s << u"123456"_s
                                                        << QString() << u"两次输入的密码不一致"_s;
        // Length counts UTF-16 units: three emoji are six.
        QTest::newRow("export, surrogate pairs")
                << exporting << u"😀😀😀"_s << u"😀😀😀"_s << QString() << QString();
        // Importing has neither a minimum length nor a confirmation, so a single character is
        // enough; only an empty password is refused.
        QTest::newRow("import, one character")
                << importing << u"x"_s << QString() << QString() << QString();
        QTest::newRow("import, empty")
                << importing << QString() << QString() << u"请输入密码"_s << QString();
    }
    void passwordRules()
    {
        QFETCH(PasswordDialogType, type);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, passwordError);
        QFETCH(QString, confirmError);
        // The rules return an optional message; value_or() turns "no error" into the empty string
        // used in the columns.
        QCOMPARE(PasswordInputDialog::validatePassword(type, password).value_or(QString()),
                 passwordError);
        QCOMPARE(PasswordInputDialog::validateConfirmPassword(type, password, confirm)
                         .value_or(QString()),
                 confirmError);

        // The dialog applies the same rules on confirming and answers only a valid form.
        PasswordInputDialog dialog(type);
        QSignalSpy answered(&dialog, &PasswordInputDialog::answered);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Only an export asks for the password twice, so the confirmation field is null for an
        // import and has to be tested before each use.
        QCOMPARE(bool(dialog.confirmField()), type == PasswordDialogType::Export);
        dialog.passwordField()->setText(password);
        if (dialog.confirmField())
            dialog.confirmField()->setText(confirm);
        QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
        const bool valid = passwordError.isEmpty() && confirmError.isEmpty();
        // A valid form answers once and closes the dialog. An invalid one answers nothing and
        // stays open, with the same messages as the rules gave above.
        QCOMPARE(answered.count(), valid ? 1 : 0);
        QCOMPARE(dialog.isVisible(), !valid);
        QCOMPARE(dialog.passwordField()->errorText().value_or(QString()), passwordError);
        if (dialog.confirmField())
            QCOMPARE(dialog.confirmField()->errorText().value_or(QString()), confirmError);
        // The second argument of the signal carries the password, unchanged even where it holds
        // surrogate pairs.
        if (valid)
            QCOMPARE(answered.at(0).at(1).toString(), password);
    }

    void passwordShowAnswers_data()
    {
        QTest::addColumn<PasswordDialogType>("type");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("answered");
        QTest::newRow("import by Enter, spaces kept")
                << PasswordDialogType::Import << false << true;
        QTest::newRow("export by Enter in the confirmation")
                << PasswordDialogType::Export << false << true;
        QTest::newRow("cancel after typing") << PasswordDialogType::Export << true << false;
    }
    void passwordShowAnswers()
    {
        QFETCH(PasswordDialogType, type);
        QFETCH(bool, cancel);
        QFETCH(bool, answered);
        // Spaces in front, in the middle and at the end: the answer must be what was typed,
        // character for character.
        const QString typed = u"  pass word  "_s;
        // The task starts running at once, so the dialog is already on screen when show() returns
        // and can be looked up before anything is awaited.
        auto task = PasswordInputDialog::show(type);
        PasswordInputDialog *dialog = shownPasswordDialog();
        QVERIFY(dialog);
        auto *line = qobject_cast<QLineEdit *>(dialog->passwordField()->editor());
        // No click is made here: the dialog has to put the focus into the password field by
        // itself.
        QTRY_VERIFY(line->hasFocus());
        QTest::keyClicks(line, typed);
        if (dialog->confirmField()) {
            // Enter in the password field does not confirm an export.
            QTest::keyClick(line, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            QTest::keyClicks(dialog->confirmField()->editor(), typed);
        }
        // Both fields hold matching, valid passwords at this point, so an empty result comes from
        // cancelling and not from a refused form.
        if (cancel)
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(dialog->confirmField() ? dialog->confirmField()->editor() : line,
                            Qt::Key_Return);
        // Runs the event loop until the task finishes. The task can only be moved, so it cannot be
        // awaited a second time.
        const std::optional<QString> result = QCoro::waitFor(std::move(task));
        QCOMPARE(result.has_value(), answered);
        if (answered)
            QCOMPARE(*result, typed);
    }

    // Every text speaks the interface's language: the texts shown, in reading order, with the
    // messages of a too short and a mismatched password; the fields' hints; the buttons.
    void passwordDialogTexts_data()
    {
        QTest::addColumn<int>("locale"); // index into the supported locales
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("hints");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("zh")
                << 0
                << QStringList{u"设置导出密码"_s,
                               u"请设置加密密码（用于保护导出的引擎数据）"_s,
                               u"密码"_s,
                               u"密码长度不能少于6个字符"_s,
                               u"确认密码"_s,
                               u"两次输入的密码不一致"_s,
                               u"⚠️ 请妥善保管密码，忘记密码将无法导入数据"_s}
                << QStringList{u"请输入密码"_s, u"请再次输入密码"_s}
                << QStringList{u"取消"_s, u"确定"_s};
        QTest::newRow("en") << 1
                            << QStringList{u"Set Export Password"_s,
                                           u"Set a password to encrypt the exported engine data"_s,
                                           u"Password"_s,
                                           u"The password must be at least 6 characters long"_s,
                                           u"Confirm Password"_s,
                                           u"The two passwords do not match"_s,
                                           u"⚠️ Keep the password safe: without it the data "
                                           "cannot be imported"_s}
                            << QStringList{u"Enter the password"_s, u"Enter the password again"_s}
                            << QStringList{u"Cancel"_s, u"OK"_s};
    }
    void passwordDialogTexts()
    {
        QFETCH(int, locale);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, hints);
        QFETCH(QStringList, labels);
        // Set before the dialog is built, so the texts are checked as they come out of its
        // construction.
        TranslationLookup::instance().setCurrentLocale(
                TranslationLookup::supportedLocales().at(locale));
        PasswordInputDialog dialog(PasswordDialogType::Export);
        // Five characters are too few and "1234" differs from "12345", so one confirmation attempt
        // brings out both messages.
        dialog.passwordField()->setText(u"12345"_s);
        dialog.confirmField()->setText(u"1234"_s);
        dialog.handleConfirm();
        QStringList shown;
        // findChildren() walks the object tree, so the labels come in the order of the tree;
        // comparing the list with the reading order also pins down how the dialog is put together.
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            // The dialog itself is never shown here, so isVisible() would be false for all labels.
            // isVisibleTo() asks whether a label would show along with the dialog, which leaves
            // out hidden ones.
            if (label->isVisibleTo(&dialog) && !label->text().isEmpty())
                shown << label->text();
        }
        QCOMPARE(shown, texts);
        QCOMPARE((QStringList{qobject_cast<QLineEdit *>(dialog.passwordField()->editor())
                                      ->placeholderText(),
                              qobject_cast<QLineEdit *>(dialog.confirmField()->editor())
                                      ->placeholderText()}),
                 hints);
        QCOMPARE((QStringList{qobject_cast<CustomButton *>(dialog.cancelButton())->label(),
                              qobject_cast<CustomButton *>(dialog.confirmButton())->label()}),
                 labels);
        QVERIFY(!testsupport::saveScreenshot(dialog, u"password-dialog-export"_s).isEmpty());
    }

    // Enter goes on from the password to the confirmation and confirms there; a message shown
    // goes as soon as its field is right, and typing alone confirms nothing.
    void passwordMessagesFollowTheTyping()
    {
        PasswordInputDialog dialog(PasswordDialogType::Export);
        QSignalSpy answered(&dialog, &PasswordInputDialog::answered);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget *password = dialog.passwordField()->editor();
        QWidget *confirm = dialog.confirmField()->editor();
        QTest::keyClicks(password, u"12345"_s);
        // Enter moves on although the password is too short; the check waits until the
        // confirmation field is confirmed.
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), confirm);
        QTest::keyClicks(confirm, u"1234"_s);
        QTest::keyClick(confirm, Qt::Key_Return);
        QCOMPARE(dialog.passwordField()->errorText().value_or(QString()),
                 u"密码长度不能少于6个字符"_s);
        QCOMPARE(dialog.confirmField()->errorText().value_or(QString()), u"两次输入的密码不一致"_s);

        // Typing appends, so the password becomes "123456" and its message goes. The confirmation
        // is still "1234", so the mismatch must stay.
        QTest::keyClicks(password, u"6"_s);
        QVERIFY(!dialog.passwordField()->errorText());
        QCOMPARE(dialog.confirmField()->errorText().value_or(QString()), u"两次输入的密码不一致"_s);
        // Completes the confirmation to "123456". Both fields are now right and both messages
        // gone, yet the dialog waits for an explicit confirmation.
        QTest::keyClicks(confirm, u"56"_s);
        QVERIFY(!dialog.confirmField()->errorText());
        QVERIFY(dialog.isVisible());
        QCOMPARE(answered.count(), 0);
        // Emptied again: the message says what is missing now.
        dialog.confirmField()->setText(QString());
        QCOMPARE(dialog.confirmField()->errorText().value_or(QString()), u"请再次输入密码"_s);
        QTest::keyClicks(confirm, u"123456"_s);
        QTest::keyClick(confirm, Qt::Key_Return);
        // Counts the whole test: the first Enter in the confirmation field was refused, so only
        // this last one has answered.
        QCOMPARE(answered.count(), 1);
        QCOMPARE(answered.at(0).at(1).toString(), u"123456"_s);
    }

    void passwordDialogDestroyedUnansweredGivesNone()
    {
        auto task = PasswordInputDialog::show(PasswordDialogType::Import);
        PasswordInputDialog *dialog = shownPasswordDialog();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->passwordField()->editor(), u"secret"_s);
        // Destroys the dialog with text typed but neither button pressed. The waiting task has to
        // end with no password; if it did not finish, waitFor() below would never return.
        delete dialog;
        QCOMPARE(QCoro::waitFor(std::move(task)), std::nullopt);
    }

    void passwordEyesRevealOnlyTheirOwnField()
    {
        PasswordInputDialog dialog(PasswordDialogType::Export);
        auto *password = qobject_cast<QLineEdit *>(dialog.passwordField()->editor());
        auto *confirm = qobject_cast<QLineEdit *>(dialog.confirmField()->editor());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(confirm->echoMode(), QLineEdit::Password);
        // Each eye is a toggle on its own field: one trigger reveals, the next hides again.
        dialog.passwordEye()->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(confirm->echoMode(), QLineEdit::Password);
        // Crosses the states, confirmation revealed and password hidden, so an eye wired to both
        // fields or to the wrong one would show up.
        dialog.confirmEye()->trigger();
        dialog.passwordEye()->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(confirm->echoMode(), QLineEdit::Normal);
    }

    void passwordScreenshots_data()
    {
        QTest::addColumn<PasswordDialogType>("type");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("name");
        QTest::newRow("export zh") << PasswordDialogType::Export << false << u"password-export"_s;
        QTest::newRow("export en") << PasswordDialogType::Export << true << u"password-export"_s;
        QTest::newRow("import zh") << PasswordDialogType::Import << false << u"password-import"_s;
        QTest::newRow("import en") << PasswordDialogType::Import << true << u"password-import"_s;
    }
    void passwordScreenshots()
    {
        QFETCH(PasswordDialogType, type);
        QFETCH(bool, english);
        QFETCH(QString, name);
        if (english)
            TranslationLookup::instance().setCurrentLocale(
                    TranslationLookup::supportedLocales().at(1));
        PasswordInputDialog dialog(type);
        // Only the export form is brought into its error state: "12345" is too short and the
        // confirmation is left empty, so each field carries a message. The import form is pictured
        // untouched.
        if (type == PasswordDialogType::Export) {
            QTest::keyClicks(dialog.passwordField()->editor(), u"12345"_s);
            dialog.handleConfirm(); // shows both messages
        }
        QVERIFY(!testsupport::saveScreenshot(dialog, name).isEmpty());
    }

private:
    // Held by the test object for the whole run, so all widgets are built under the same theme.
    std::unique_ptr<AppTheme> m_theme;
};

// The include below has to stay: the class uses Q_OBJECT inside a source file, so its generated
// meta-object code must be compiled into this one.
TAVOLUNE_TEST(TestUiSettingsWindow)
#include "tst_ui_settings_window.moc"
