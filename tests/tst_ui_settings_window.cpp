#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "theme/app_theme.h"
#include "theme/theme_tokens.h"
#include "widgets/unified_settings_controls.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class TestUiSettingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    void cleanupTestCase() { m_theme.reset(); }

    void switchLoadingShowsOnlyTheSpinnerAndCannotFlip()
    {
        QList<bool> asked;
        UnifiedSwitch toggle(
                false, [&asked](bool value) { asked.append(value); }, true);
        QSignalSpy flipped(&toggle, &UnifiedSwitch::flipped);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QVERIFY(toggle.spinner()->isVisible());
        QVERIFY(toggle.spinner()->isSpinning());

        QTest::mouseClick(&toggle, Qt::LeftButton);
        toggle.setFocus();
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(asked.isEmpty());
        QCOMPARE(flipped.count(), 0);

        // The owner set the value while it was loading; it shows once loading ends.
        toggle.setValue(true);
        toggle.setLoading(false);
        QVERIFY(!toggle.spinner()->isVisible());
        QVERIFY(toggle.value());
        QTest::mouseClick(&toggle, Qt::LeftButton);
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
    void switchDrawsItsTrackInTheAccentOnlyWhenOn()
    {
        QFETCH(bool, value);
        QFETCH(bool, loading);
        QFETCH(bool, accentTrack);
        UnifiedSwitch toggle(value, {}, loading);
        const QImage image = toggle.grab().toImage();
        // Right next to the left end of the track, where neither knob nor ring
        // reaches.
        const QColor sample = image.pixelColor(3, UnifiedSwitch::kTrackSize.height() / 2);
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
        std::function<void()> onPressed;
        if (withCallback)
            onPressed = [&presses] {
                ++presses;
            };
        UnifiedButton button(u"清理缓存"_s, onPressed, loading, u"cleaning_services"_s);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        button.click();
        QCOMPARE(presses, pressed ? 2 : 0);
        QCOMPARE(button.isEnabled(), pressed);
        QCOMPARE(button.spinner()->isVisible(), loading);
        QCOMPARE(button.textLabel()->isVisible(), !loading);
        QCOMPARE(button.height(), UnifiedButton::kHeight);
    }

    void buttonPressesAgainWhenLoadingEnds()
    {
        int presses = 0;
        UnifiedButton button(
                u"清理缓存"_s, [&presses] { ++presses; }, true);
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
        QTest::newRow("given") << true << QMargins(0, 8, 4, 12);
    }
    void cardPadsByTwentyUnlessGiven()
    {
        QFETCH(bool, given);
        QFETCH(QMargins, padding);
        auto *child = new QLabel(u"内容"_s);
        UnifiedSettingsCard card(child, given ? std::optional(padding) : std::nullopt);
        card.resize(300, 200);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.padding(), padding);
        // The child sits exactly that far inside the panel; 16 stays free below the
        // panel.
        QCOMPARE(child->geometry().topLeft(), QPoint(padding.left(), padding.top()));
        QCOMPARE(card.panel()->width() - child->geometry().right() - 1, padding.right());
        QCOMPARE(card.height() - card.panel()->geometry().bottom() - 1,
                 UnifiedSettingsCard::kSpaceBelow);
    }

    void itemWithoutTrailingGivesTheTextsTheWidth()
    {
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
        QCOMPARE(bare.subtitleLabel()->geometry().right(), bare.width() - 1);
        const QRect switchRect = withSwitch.trailing()->geometry();
        QCOMPARE(switchRect.right(), withSwitch.width() - 1);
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
            QCOMPARE(second.top() - first.bottom() - 1, UnifiedDialog::kActionSpacing);
        } else {
            QCOMPARE(first.top(), second.top());
            QVERIFY(second.left() > first.right());
        }
    }

    void controlsScreenshot()
    {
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

private:
    std::unique_ptr<AppTheme> m_theme;
};

TAVOLUNE_TEST(TestUiSettingsWindow)
#include "tst_ui_settings_window.moc"
