#include "models/language_data.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// 1-based position of an entry in the list; 0 when absent. Entries are pairwise distinct
// (checked in listShape), so equality identifies the position.
int positionOf(const Language &language)
{
    const auto list = LanguageData::languages();
    const auto it = std::ranges::find(list, language);
    return it == list.end() ? 0 : int(it - list.begin()) + 1;
}

int positionOf(const std::optional<Language> &language)
{
    return language ? positionOf(*language) : 0;
}

QList<int> positionsOf(const QList<Language> &languages)
{
    QList<int> positions;
    for (const Language &language : languages)
        positions.append(positionOf(language));
    return positions;
}

QList<int> range(int first, int last)
{
    QList<int> values;
    for (int i = first; i <= last; ++i)
        values.append(i);
    return values;
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listShape()
    {
        const auto list = LanguageData::languages();
        QCOMPARE(list.size(), std::size_t(209));
        for (std::size_t i = 0; i < list.size(); ++i) {
            const QStringView letter = list[i].firstLetter();
            QVERIFY2(letter.size() == 1 && letter[0] >= u'A' && letter[0] <= u'Z',
                     qPrintable(list[i].name().toString()));
            QVERIFY(!list[i].name().isEmpty() && !list[i].code().isEmpty()
                    && !list[i].isoCode().isEmpty() && !list[i].englishName().isEmpty());
            for (std::size_t j = i + 1; j < list.size(); ++j)
                QVERIFY2(!(list[i] == list[j]), qPrintable(list[i].name().toString()));
        }
    }

    void entriesKeepTheirTexts()
    {
        const auto list = LanguageData::languages();
        const Language &first = list[0];
        QCOMPARE(first.name(), u"中文(简体)");
        QCOMPARE(first.code(), u"zh");
        QCOMPARE(first.isoCode(), u"zh");
        QCOMPARE(first.firstLetter(), u"Z");
        QVERIFY(first.isCommon());
        QCOMPARE(first.englishName(), u"Chinese");

        const Language &brazilian = list[50];
        QCOMPARE(brazilian.name(), u"巴西葡萄牙语");
        QCOMPARE(brazilian.code(), u"pot");
        QCOMPARE(brazilian.isoCode(), u"pt-BR");
        QCOMPARE(brazilian.firstLetter(), u"B");
        QVERIFY(!brazilian.isCommon());
        QCOMPARE(brazilian.englishName(), u"Brazilian Portuguese");

        // Full-width parentheses, unlike the Chinese entries.
        QCOMPARE(list[157].name(), u"塞尔维亚语（西里尔）");
        QCOMPARE(list[153].englishName(), u"Norwegian Bokmål");
        QCOMPARE(list[185].englishName(), u"N'Ko");
        QCOMPARE(list[208].name(), u"爪哇语");
        QCOMPARE(list[208].englishName(), u"Javanese");
    }

    void commonEntriesInListOrder()
    {
        QList<Language> common;
        for (const Language &language : LanguageData::languages()) {
            if (language.isCommon())
                common.append(language);
        }
        QCOMPARE(positionsOf(common), QList<int>{1} + range(5, 31));
    }

    void byIsoCode_data()
    {
        QTest::addColumn<QString>("isoCode");
        QTest::addColumn<int>("position");
        QTest::newRow("zh") << u"zh"_s << 1;
        QTest::newRow("zh-cn is simplified") << u"zh-cn"_s << 2;
        QTest::newRow("zh-Hans is simplified") << u"zh-Hans"_s << 3;
        QTest::newRow("zh-Hant is simplified too") << u"zh-Hant"_s << 4;
        QTest::newRow("zh-tw is traditional") << u"zh-tw"_s << 30;
        QTest::newRow("ja common, not 145") << u"ja"_s << 8;
        QTest::newRow("es common, not 176") << u"es"_s << 11;
        QTest::newRow("th common, not 161") << u"th"_s << 12;
        QTest::newRow("it common, not 194") << u"it"_s << 17;
        QTest::newRow("el common, not 178") << u"el"_s << 18;
        QTest::newRow("bg common, not 55") << u"bg"_s << 21;
        QTest::newRow("cs common, not 89") << u"cs"_s << 25;
        QTest::newRow("sl common, not 156") << u"sl"_s << 27;
        QTest::newRow("sv common, not 146") << u"sv"_s << 28;
        QTest::newRow("hu common, not 179") << u"hu"_s << 29;
        QTest::newRow("vi common, not 195") << u"vi"_s << 31;
        QTest::newRow("zh-yue common, not 205") << u"zh-yue"_s << 6;
        QTest::newRow("ln is Kongo at 72, not 110") << u"ln"_s << 72;
        QTest::newRow("ro is Romanian") << u"ro"_s << 26;
        QTest::newRow("rom is Romani") << u"rom"_s << 117;
        QTest::newRow("ar-DZ") << u"ar-DZ"_s << 35;
        QTest::newRow("sr-Cyrl") << u"sr-Cyrl"_s << 158;
        QTest::newRow("pt-BR") << u"pt-BR"_s << 51;
        QTest::newRow("last entry") << u"jv"_s << 209;
        QTest::newRow("upper case ZH") << u"ZH"_s << 0;
        QTest::newRow("lower case zh-hans") << u"zh-hans"_s << 0;
        QTest::newRow("lower case sr-cyrl") << u"sr-cyrl"_s << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("padded") << u" zh"_s << 0;
        QTest::newRow("engine code jp") << u"jp"_s << 0;
    }
    void byIsoCode()
    {
        QFETCH(QString, isoCode);
        QFETCH(int, position);
        QCOMPARE(positionOf(LanguageData::getLanguagesByISOCode(isoCode)), position);
    }

    void isoCodeByCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("isoCode"); // null: the lookup fails
        QTest::newRow("zh") << u"zh"_s << u"zh"_s;
        QTest::newRow("jp") << u"jp"_s << u"ja"_s;
        QTest::newRow("rom is Romanian") << u"rom"_s << u"ro"_s;
        QTest::newRow("ro is Romani") << u"ro"_s << u"rom"_s;
        QTest::newRow("cht") << u"cht"_s << u"zh-tw"_s;
        QTest::newRow("yue") << u"yue"_s << u"zh-yue"_s;
        QTest::newRow("pot") << u"pot"_s << u"pt-BR"_s;
        QTest::newRow("src") << u"src"_s << u"sr-Cyrl"_s;
        QTest::newRow("last entry") << u"jav"_s << u"jv"_s;
        QTest::newRow("unknown") << u"xx"_s << QString();
        QTest::newRow("upper case JP") << u"JP"_s << QString();
        QTest::newRow("ISO code ja") << u"ja"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void isoCodeByCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, isoCode);
        const Result<QStringView> result = LanguageData::getISOCodeByCode(code);
        QCOMPARE(result.has_value(), !isoCode.isNull());
        if (result)
            QCOMPARE(*result, isoCode);
        else
            QCOMPARE(result.error().kind, ErrorKind::Failed);
    }

    void byName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("position"); // 0: the lookup fails
        QTest::newRow("simplified Chinese") << u"中文(简体)"_s << 1;
        QTest::newRow("English") << u"英语"_s << 5;
        QTest::newRow("Japanese common") << u"日语"_s << 8;
        QTest::newRow("Cantonese common") << u"中文(粤语)"_s << 6;
        QTest::newRow("Spanish common") << u"西班牙语"_s << 11;
        QTest::newRow("Czech common") << u"捷克语"_s << 25;
        QTest::newRow("Vietnamese common") << u"越南语"_s << 31;
        QTest::newRow("Kongo") << u"刚果语"_s << 72;
        QTest::newRow("Serbian Cyrillic") << u"塞尔维亚语（西里尔）"_s << 158;
        QTest::newRow("English name") << u"English"_s << 0;
        QTest::newRow("half-width parentheses") << u"塞尔维亚语(西里尔)"_s << 0;
        QTest::newRow("trailing space") << u"日语 "_s << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void byName()
    {
        QFETCH(QString, name);
        QFETCH(int, position);
        const Result<Language> result = LanguageData::getLanguagesByName(name);
        QCOMPARE(result.has_value(), position != 0);
        if (result) {
            QCOMPARE(positionOf(*result), position);
            QCOMPARE(result->name(), name);
        } else {
            QCOMPARE(result.error().kind, ErrorKind::Failed);
        }
    }

    void repeatedLanguagesResolveToTheirCommonEntry()
    {
        // Whichever entry a name comes from, the lookup gives the first entry with that name:
        // the common one for positions 2 to 4 and for the twelve languages listed twice.
        int redirected = 0;
        for (const Language &language : LanguageData::languages()) {
            const Result<Language> found = LanguageData::getLanguagesByName(language.name());
            QVERIFY(found);
            if (*found == language)
                continue;
            ++redirected;
            QVERIFY2(found->isCommon() && !language.isCommon(),
                     qPrintable(language.name().toString()));
            QVERIFY(positionOf(*found) < positionOf(language));
            QCOMPARE(found->code(), language.code());
            QCOMPARE(found->firstLetter(), language.firstLetter());
            QCOMPARE(found->englishName(), language.englishName());
        }
        QCOMPARE(redirected, 3 + 12);
    }

    void firstLetters()
    {
        const QStringList expected{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"G"_s, u"H"_s,
                                   u"J"_s, u"K"_s, u"L"_s, u"M"_s, u"N"_s, u"P"_s, u"Q"_s, u"R"_s,
                                   u"S"_s, u"T"_s, u"W"_s, u"X"_s, u"Y"_s, u"Z"_s};
        QCOMPARE(LanguageData::getFirstLetters(), expected);
    }

    void commonByFirstLetter_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("Z") << u"Z"_s << QList<int>{1, 6, 7, 30};
        QTest::newRow("X") << u"X"_s << QList<int>{11, 18, 29};
        QTest::newRow("Y") << u"Y"_s << QList<int>{5, 17, 31};
        QTest::newRow("R") << u"R"_s << QList<int>{8, 28};
        QTest::newRow("B") << u"B"_s << QList<int>{20, 21};
        for (const char16_t *letter : {u"C", u"G", u"K", u"M", u"N", u"Q", u"W"})
            QTest::newRow(qPrintable(QString::fromUtf16(letter)))
                    << QString::fromUtf16(letter) << QList<int>();
        QTest::newRow("lower case z") << u"z"_s << QList<int>();
        QTest::newRow("empty") << QString() << QList<int>();
    }
    void commonByFirstLetter()
    {
        QFETCH(QString, letter);
        QFETCH(QList<int>, positions);
        QCOMPARE(positionsOf(LanguageData::getCommonLanguagesByFirstLetter(letter)), positions);
    }

    void selectorHeadingsCoverEveryCommonEntry()
    {
        // How the selectors build their menus: a heading per letter with common languages.
        QStringList headings;
        int entries = 0;
        for (const QString &letter : LanguageData::getFirstLetters()) {
            const QList<Language> common = LanguageData::getCommonLanguagesByFirstLetter(letter);
            if (!common.isEmpty())
                headings.append(letter);
            entries += int(common.size());
        }
        QCOMPARE(headings.join(u' '), u"A B D E F H J L P R S T X Y Z"_s);
        QCOMPARE(entries, 28);
    }

    void ttsLanguageCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        QTest::newRow("pt-BR") << u"pt-BR"_s << u"pt-BR"_s;
        QTest::newRow("pt") << u"pt"_s << u"pt-BR"_s;
        QTest::newRow("zh-tw") << u"zh-tw"_s << u"zh-CN"_s;
        QTest::newRow("zh-yue") << u"zh-yue"_s << u"zh-CN"_s;
        QTest::newRow("ja") << u"ja"_s << u"ja-JP"_s;
        QTest::newRow("kok by prefix") << u"kok"_s << u"ko-KR"_s;
        QTest::newRow("frm by prefix") << u"frm"_s << u"fr-FR"_s;
        QTest::newRow("es") << u"es"_s << u"es-ES"_s;
        QTest::newRow("no") << u"no"_s << u"no-NO"_s;
        QTest::newRow("fi last but one") << u"fi"_s << u"fi-FI"_s;
        QTest::newRow("nn") << u"nn"_s << u"en-US"_s;
        QTest::newRow("nb") << u"nb"_s << u"en-US"_s;
        QTest::newRow("en") << u"en"_s << u"en-US"_s;
        QTest::newRow("empty") << QString() << u"en-US"_s;
        QTest::newRow("shorter than a prefix") << u"z"_s << u"en-US"_s;
        QTest::newRow("upper case") << u"ZH"_s << u"en-US"_s;
    }
    void ttsLanguageCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, locale);
        QCOMPARE(LanguageData::getTtsLanguageCode(code), locale);
    }
};
TAVOLUNE_TEST(TestLanguage)

#include "tst_core_language.moc"
