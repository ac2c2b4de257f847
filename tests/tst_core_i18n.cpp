#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

AppLocale parseLocale(const QString &name)
{
    const qsizetype split = name.indexOf(u'_');
    return split < 0 ? AppLocale{name, QString()}
                     : AppLocale{name.left(split), name.mid(split + 1)};
}

} // namespace

class TestI18n : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Other test classes of this executable start from an empty lookup.
        TranslationLookup::instance().install({}, std::nullopt);
    }

    void lookupFallsBack_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh_CN row") << u"zh_CN"_s << u"copy"_s << u"复制"_s;
        QTest::newRow("en_US row") << u"en_US"_s << u"copy"_s << u"Copy"_s;
        QTest::newRow("en_US lacks the key: zh_CN text") << u"en_US"_s << u"confirm"_s << u"确定"_s;
        QTest::newRow("en_US lacks another zh-only key")
                << u"en_US"_s << u"hotkey_already_exists"_s << u"快捷键已存在"_s;
        QTest::newRow("en-only key read in en_US")
                << u"en_US"_s << u"save_image"_s << u"Save Image"_s;
        QTest::newRow("en-only key read in zh_CN: the key")
                << u"zh_CN"_s << u"save_image"_s << u"save_image"_s;
        QTest::newRow("unknown key in zh_CN") << u"zh_CN"_s << u"no_such_key"_s << u"no_such_key"_s;
        QTest::newRow("unknown key in en_US") << u"en_US"_s << u"no_such_key"_s << u"no_such_key"_s;
        QTest::newRow("en_GB reads en_US") << u"en_GB"_s << u"copy"_s << u"Copy"_s;
        QTest::newRow("en_GB falls back past en_US") << u"en_GB"_s << u"confirm"_s << u"确定"_s;
        QTest::newRow("empty country reads its language") << u"en_"_s << u"copy"_s << u"Copy"_s;
        QTest::newRow("zh_TW reads zh_CN") << u"zh_TW"_s << u"settings"_s << u"设置"_s;
        QTest::newRow("fr_FR has no table: zh_CN") << u"fr_FR"_s << u"copy"_s << u"复制"_s;
        QTest::newRow("fr_FR, en-only key: the key")
                << u"fr_FR"_s << u"save_image"_s << u"save_image"_s;
        QTest::newRow("trailing blank kept")
                << u"en_US"_s << u"detected_as"_s << u"Detected as: "_s;
        QTest::newRow("no trailing blank in Chinese")
                << u"zh_CN"_s << u"detected_as"_s << u"检测为："_s;
        QTest::newRow("quotes kept") << u"zh_CN"_s << u"select_engine_hint"_s
                                     << u"从左侧列表中选择引擎，或点击\"新建\"创建专属引擎"_s;
        QTest::newRow("line break kept") << u"en_US"_s << u"export_success"_s
                                         << u"Export successful!\nFile saved to: @path"_s;
    }
    void lookupFallsBack()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TranslationLookup::instance().install(AppTranslations().keys(), parseLocale(locale));
        QCOMPARE(localizedText(key), expected);
    }

    void withoutLocaleTheKeyIsTheText()
    {
        TranslationLookup lookup;
        lookup.install(AppTranslations().keys(), std::nullopt);
        QCOMPARE(lookup.text(u"copy"_s), u"copy"_s);
        lookup.setCurrentLocale(TranslationLookup::chineseLocale());
        QCOMPARE(lookup.text(u"copy"_s), u"复制"_s);
    }

    void lastTableOfALanguageStandsForIt()
    {
        // en_GB comes before en_US in the map, so en_US answers for other English locales and
        // en_GB's own rows are reached only by its full name.
        TranslationLookup lookup;
        lookup.install({{u"en_GB"_s, {{u"colour"_s, u"Colour"_s}, {u"gb_only"_s, u"GB"_s}}},
                        {u"en_US"_s, {{u"colour"_s, u"Color"_s}}},
                        {u"zh_CN"_s, {{u"colour"_s, u"颜色"_s}}}},
                       parseLocale(u"en_AU"_s));
        QCOMPARE(lookup.text(u"colour"_s), u"Color"_s);
        QCOMPARE(lookup.text(u"gb_only"_s), u"gb_only"_s);
        lookup.setCurrentLocale(parseLocale(u"en_GB"_s));
        QCOMPARE(lookup.text(u"colour"_s), u"Colour"_s);
        QCOMPARE(lookup.text(u"gb_only"_s), u"GB"_s);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<PlaceholderValues>("values");
        QTest::addColumn<QString>("expected");
        const PlaceholderValues page{{u"total"_s, u"57"_s}, {u"perPage"_s, u"20"_s}};
        QTest::newRow("nth zh") << u"zh_CN"_s << u"nth_decode"_s
                                << PlaceholderValues{{u"n"_s, u"2"_s}} << u"第2次解码"_s;
        QTest::newRow("@n inside @nth") << u"en_US"_s << u"nth_decode"_s
                                        << PlaceholderValues{{u"n"_s, u"2"_s}} << u"2th Decode"_s;
        QTest::newRow("two names zh")
                << u"zh_CN"_s << u"total_items_per_page"_s << page << u"共 57 条 · 每页 20 条"_s;
        QTest::newRow("two names en")
                << u"en_US"_s << u"total_items_per_page"_s << page << u"Total 57 · 20 per page"_s;
        QTest::newRow("a later pair fills an earlier value")
                << u"en_US"_s << u"total_items_per_page"_s
                << PlaceholderValues{{u"total"_s, u"@perPage"_s}, {u"perPage"_s, u"20"_s}}
                << u"Total 20 · 20 per page"_s;
        QTest::newRow("text without placeholder")
                << u"en_US"_s << u"translation_results"_s << PlaceholderValues{{u"count"_s, u"3"_s}}
                << u"Translation Results"_s;
        QTest::newRow("value not passed stays")
                << u"zh_CN"_s << u"export_success"_s << PlaceholderValues{{u"error"_s, u"x"_s}}
                << u"导出成功！\n文件已保存到: @path"_s;
        QTest::newRow("no values")
                << u"en_US"_s << u"images_count"_s << PlaceholderValues{} << u"Images (@count)"_s;
        QTest::newRow("extra values ignored")
                << u"en_US"_s << u"images_count"_s
                << PlaceholderValues{{u"count"_s, u"3"_s}, {u"total"_s, u"9"_s}} << u"Images (3)"_s;
        QTest::newRow("value inserted as plain text")
                << u"zh_CN"_s << u"confirm_delete_engine"_s
                << PlaceholderValues{{u"name"_s, u"$1 \\1 @"_s}}
                << u"确定要删除引擎 \"$1 \\1 @\" 吗？此操作不可撤销。"_s;
        QTest::newRow("unknown key is returned as is")
                << u"en_US"_s << u"no_such_key"_s << PlaceholderValues{{u"no"_s, u"X"_s}}
                << u"no_such_key"_s;
    }
    void placeholders()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(PlaceholderValues, values);
        QFETCH(QString, expected);
        TranslationLookup::instance().install(AppTranslations().keys(), parseLocale(locale));
        QCOMPARE(localizedTextWith(key, values), expected);
    }

    void repeatedPlaceholderFilledEverywhere()
    {
        // The en_US table lacks the row: the zh_CN text it falls back to is filled as well.
        TranslationLookup lookup;
        lookup.install({{u"en_US"_s, {}}, {u"zh_CN"_s, {{u"twice"_s, u"@a-@a @ab"_s}}}},
                       parseLocale(u"en_US"_s));
        QCOMPARE(lookup.textWith(u"twice"_s, {{u"a"_s, u"1"_s}}), u"1-1 1b"_s);
    }

    void markersNoLookupFills()
    {
        TranslationLookup::instance().install(AppTranslations().keys(), parseLocale(u"en_US"_s));
        const QString hint = localizedTextWith(u"search_engine_url_template_hint"_s,
                                               {{u"q"_s, u"X"_s}, {u"count"_s, u"3"_s}});
        QVERIFY(hint.startsWith(
                u"Enter URL template, use @(q) to represent search text, e.g.: "_s));
        QVERIFY(hint.endsWith(u"@(q)"_s));
        QCOMPARE(localizedTextWith(u"unread_messages"_s, {{u"count"_s, u"3"_s}}),
                 u"Unread messages: %count%"_s);
    }

    void switchingLocaleRebuildsBeforeReturning()
    {
        TranslationLookup &lookup = TranslationLookup::instance();
        lookup.install(AppTranslations().keys(), TranslationLookup::chineseLocale());
        QCOMPARE(localizedText(u"settings"_s), u"设置"_s);

        QStringList seenByScreens;
        const auto connection =
                connect(&lookup, &TranslationLookup::localeChanged, this,
                        [&seenByScreens] { seenByScreens << localizedText(u"settings"_s); });
        lookup.setCurrentLocale(parseLocale(u"en_US"_s));
        QCOMPARE(seenByScreens, QStringList{u"Settings"_s});
        QCOMPARE(localizedText(u"settings"_s), u"Settings"_s);
        QCOMPARE(lookup.currentLocale(), std::optional(parseLocale(u"en_US"_s)));

        lookup.setCurrentLocale(parseLocale(u"en_US"_s)); // unchanged: nothing to rebuild
        QCOMPARE(seenByScreens.size(), 1);

        lookup.setCurrentLocale(TranslationLookup::chineseLocale());
        QCOMPARE(seenByScreens, (QStringList{u"Settings"_s, u"设置"_s}));
        disconnect(connection);
    }

    void singleTableKeys()
    {
        const TranslationTables tables = AppTranslations().keys();
        QCOMPARE(tables.keys(), (QStringList{u"en_US"_s, u"zh_CN"_s}));
        const TranslationTable zh = tables.value(u"zh_CN"_s);
        const TranslationTable en = tables.value(u"en_US"_s);
        for (const QString &key : {u"confirm"_s, u"refresh_failed"_s, u"hotkey_already_exists"_s,
                                   u"device_info_description"_s, u"cpu_usage"_s, u"memory_usage"_s,
                                   u"storage_usage"_s, u"welcome_to_use"_s, u"url_encode"_s,
                                   u"url_decode"_s, u"no_translation_result_to_favorite"_s}) {
            QVERIFY2(zh.contains(key) && !en.contains(key), qPrintable(key));
        }
        for (const QString &key :
             {u"download_qr_code"_s, u"save_image"_s, u"image_text_recognition_screenshot"_s}) {
            QVERIFY2(en.contains(key) && !zh.contains(key), qPrintable(key));
        }
    }
};

TAVOLUNE_TEST(TestI18n)
#include "tst_core_i18n.moc"
