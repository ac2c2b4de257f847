/*
 * Checks the language selector from two sides: the entry lists it builds for its dropdown and
 * popup forms, and the widget showing and reporting a value. The list tests compare what the
 * static builders return with LanguageData at run time, through one shared check of the lettered
 * groups. The widget tests pass in a callback and tell values set by code, which must stay silent,
 * from choices made by key, which must call back. The catalogue and the theme are set up before
 * the first test. The current locale belongs to the process, so the screenshot test puts Chinese
 * back at its end.
 */
#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "theme/app_theme.h"
#include "widgets/language_selector.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

using Entry = LanguageSelector::Entry;
using Kind = LanguageSelector::Entry::Kind;

namespace {

// Serves as both the label and the value of the automatic entry, since the two are the same text.
const QString kAuto = u"自动检测"_s;

// The display names of the common languages, in table order, and the uncommon-only names.
QStringList commonNames()
{
    QStringList names;
    for (const Language &language : LanguageData::languages()) {
        if (language.isCommon())
            names.append(language.name().toString());
    }
    return names;
}

// Goes by name and not by the flag alone: a name that a common language also carries is passed
// over, because the selector would find it in its list. Gives an empty string when there is no
// such name, which popupShownValue checks for.
QString uncommonOnlyName()
{
    const QStringList common = commonNames();
    for (const Language &language : LanguageData::languages()) {
        if (!common.contains(language.name().toString()))
            return language.name().toString();
    }
    return {};
}

// Checks the grouped part of either form: headers with the letters that have common languages,
// in letter order, each followed by its languages; every common language once.
void checkGroups(const QList<Entry> &entries, const QString &headerPrefix, int indent)
{
    // A failed check in here returns from this function only, so the calling test goes on to its
    // next line although it is already marked as failed.
    QStringList headers;
    QStringList names;
    // The letter of the group being read. It stays empty until the first header, so a language
    // placed before any header fails.
    QString letter;
    for (const Entry &entry : entries) {
        if (entry.kind == Kind::header) {
            // For the letter Y the popup's header must carry "__header__Y", while the dropdown,
            // with its empty prefix, carries just "Y".
            QCOMPARE(entry.value, headerPrefix + entry.text);
            QVERIFY(!entry.selectable());
            letter = entry.text;
            headers.append(letter);
        } else {
            // A divider or a second automatic entry inside the groups fails here.
            QCOMPARE(entry.kind, Kind::language);
            QVERIFY(!letter.isEmpty());
            const Result<Language> language = LanguageData::getLanguagesByName(entry.value);
            QVERIFY(language);
            QVERIFY(language->isCommon());
            QCOMPARE(language->firstLetter().toString(), letter);
            QCOMPARE(entry.text, entry.value);
            QCOMPARE(entry.indent, indent);
            names.append(entry.value);
        }
    }
    // A letter whose languages are all uncommon must have no header, so the expected headers are
    // the letters filtered by their common languages. The comparison below keeps their order.
    QStringList lettersWithCommon;
    for (const QString &l : LanguageData::getFirstLetters()) {
        if (!LanguageData::getCommonLanguagesByFirstLetter(l).isEmpty())
            lettersWithCommon.append(l);
    }
    QCOMPARE(headers, lettersWithCommon);
    // The entries run by letter and commonNames() by table order, so both are sorted before
    // comparing. They stay lists and not sets, so a language listed twice makes the lengths
    // differ.
    QStringList sortedNames = names;
    QStringList expected = commonNames();
    sortedNames.sort();
    expected.sort();
    QCOMPARE(sortedNames, expected);
}

} // namespace

class TestUiLanguageSelector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // Released here and not with the test object, so that the theme goes while the application it
    // was given still exists.
    void cleanupTestCase() { m_theme.reset(); }

    void dropdownEntries()
    {
        const QList<Entry> entries = LanguageSelector::buildLanguageItems(kAuto);
        // Covers the indexes used on this list: automatic entry 0, divider 1, first header 2,
        // first language 3.
        QVERIFY(entries.size() > 3);
        QCOMPARE(entries[0], (Entry{Kind::automatic, kAuto, kAuto, 0}));
        QCOMPARE(entries[1].kind, Kind::divider);
        QCOMPARE(entries[1].value, u"separator"_s);
        QVERIFY(!entries[1].selectable());
        // Skips the automatic entry and the divider, which checkGroups would refuse.
        checkGroups(entries.mid(2), QString(), LanguageSelector::kLanguageIndent);
    }

    void popupEntries()
    {
        const QList<Entry> entries = LanguageSelector::buildPopupItems(kAuto);
        QCOMPARE(entries[0], (Entry{Kind::automatic, kAuto, kAuto, 0}));
        QCOMPARE(entries[1].kind, Kind::header); // no divider in this form
        checkGroups(entries.mid(1), u"__header__"_s, LanguageSelector::kPopupLanguageIndent);
    }

    // The popup form falls back to the automatic label for whatever is not one of its languages,
    // including no value at all.
    void popupShownValue_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << std::optional<QString>() << kAuto;
        QTest::newRow("automatic entry") << std::optional<QString>(kAuto) << kAuto;
        QTest::newRow("common language") << std::optional<QString>(u"英语"_s) << u"英语"_s;
        QTest::newRow("uncommon language") << std::optional<QString>(uncommonOnlyName()) << kAuto;
        QTest::newRow("a letter") << std::optional<QString>(u"Y"_s) << kAuto;
    }
    void popupShownValue()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, shown);
        // With an empty name the "uncommon language" row would pass without testing an uncommon
        // language.
        QVERIFY(!uncommonOnlyName().isEmpty());
        QCOMPARE(LanguageSelector::popupShownValue(value, kAuto), shown);
    }

    // Unlike the popup, the dropdown keeps "nothing chosen" apart from "automatic": a missing or
    // unlisted value shows the hint.
    void dropdownShowsValue_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << std::optional<QString>() << LanguageSelector::hintText();
        QTest::newRow("automatic entry") << std::optional<QString>(kAuto) << kAuto;
        QTest::newRow("common language") << std::optional<QString>(u"日语"_s) << u"日语"_s;
        QTest::newRow("uncommon language")
                << std::optional<QString>(uncommonOnlyName()) << LanguageSelector::hintText();
        // A header's value in this form is its bare letter, so "Y" could match an entry; a header
        // must still not be shown as the choice.
        QTest::newRow("a header's letter")
                << std::optional<QString>(u"Y"_s) << LanguageSelector::hintText();
    }
    void dropdownShowsValue()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, shown);
        int calls = 0;
        LanguageSelector selector(
                value, [&calls](std::optional<QString>) { ++calls; }, kAuto);
        QCOMPARE(selector.shownText(), shown);
        QCOMPARE(selector.height(), LanguageSelector::kHeight);
        // Setting a value is not a choice.
        selector.setValue(u"英语"_s);
        QCOMPARE(selector.shownText(), u"英语"_s);
        // Going back to the first value after a listed one shows that the hint returns, not just
        // that it is there at the start.
        selector.setValue(value);
        QCOMPARE(selector.shownText(), shown);
        QCOMPARE(calls, 0);
    }

    void choosingCallsBack()
    {
        // Declared before the selector, whose callback refers to it, so that it outlives the
        // selector.
        QList<std::optional<QString>> chosen;
        LanguageSelector selector(
                u"英语"_s, [&chosen](std::optional<QString> value) { chosen.append(value); },
                kAuto);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        // Up from the first language skips its header and the divider: the automatic entry,
        // whose value is the label itself.
        selector.setValue(LanguageSelector::buildLanguageItems(kAuto)[3].value);
        QTest::keyClick(&selector, Qt::Key_Up);
        QCOMPARE(chosen, (QList<std::optional<QString>>{kAuto}));
        // Down again lands on the first language, not on a header.
        selector.setValue(kAuto);
        QTest::keyClick(&selector, Qt::Key_Down);
        // Two key presses make two calls; the setValue calls between them must add none.
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen[1], LanguageSelector::buildLanguageItems(kAuto)[3].value);
        QVERIFY(LanguageData::getLanguagesByName(*chosen[1]));
    }

    void listLimits()
    {
        LanguageSelector selector(std::nullopt, {}, kAuto);
        QCOMPARE(selector.view()->maximumHeight(), LanguageSelector::kListMaximumHeight);
        QCOMPARE(selector.view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // The open list is 200 px wide, and so is the box it opens in, however wide the selector.
    void openListIsNoWiderThanTheList()
    {
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        auto *selector = new LanguageSelector(u"英语"_s, {}, kAuto);
        layout->addWidget(selector);
        row.resize(480, 64);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Makes sure that the selector is clearly wider than the list, or the width check below
        // would prove nothing.
        QVERIFY(selector->width() > LanguageSelector::kListWidth + 100);
        selector->showPopup();
        // The open list sits in a window of its own, so that window is what gets measured.
        QWidget *box = selector->view()->window();
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->width(), LanguageSelector::kListWidth);
        // The list fills its box: no white margin beside it.
        QVERIFY2(selector->view()->width() >= box->width() - 4,
                 qPrintable(QString::number(selector->view()->width())));
        // Both left edges are taken in screen coordinates because the box and the selector are in
        // different windows.
        QCOMPARE(box->mapToGlobal(QPoint()).x(), selector->mapToGlobal(QPoint()).x());
        selector->hidePopup();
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
        const QStringList parts = locale.split(u'_');
        // "zh_CN" is split into "zh" and "CN". This comes before the selectors are built, because
        // their labels are looked up at that moment.
        TranslationLookup::instance().setCurrentLocale({parts[0], parts[1]});
        QWidget row;
        row.setAttribute(Qt::WA_StyledBackground);
        AppTheme::setVariant(&row, "surface", u"page"_s);
        auto *layout = new QHBoxLayout(&row);
        auto *source = new LanguageSelector(std::nullopt, {}, localizedText(u"auto_detect"_s));
        auto *target = new LanguageSelector(u"英语"_s, {}, localizedText(u"auto_select"_s));
        // Built without a value, the source would show its hint; setting the label as the value
        // shows the automatic entry.
        source->setValue(localizedText(u"auto_detect"_s));
        layout->addWidget(source, 1);
        layout->addWidget(target, 1);
        QVERIFY(!testsupport::saveScreenshot(row, u"language-selector"_s, QSize(460, 64))
                         .isEmpty());
        // The picture of the row does not include the list's own window, so the list is opened and
        // saved separately.
        target->showPopup();
        QWidget *list = target->view()->window();
        QTRY_VERIFY(list->isVisible());
        QVERIFY(!testsupport::saveScreenshot(*list, u"language-selector-list"_s).isEmpty());
        target->hidePopup();
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
    }

private:
    std::unique_ptr<AppTheme> m_theme;
};

TAVOLUNE_TEST(TestUiLanguageSelector)
#include "tst_ui_language_selector.moc"
