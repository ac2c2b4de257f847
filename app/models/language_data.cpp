#include "models/language_data.h"

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// The order is part of the data: lookups take the first match. Positions 2 to 4 map further
// detection results to Simplified Chinese, and twelve languages stand a second time, not common,
// in the alphabetical run; first match makes every lookup find the common entry.
constexpr Language kLanguages[] = {
        {u"中文(简体)", u"zh", u"zh", u"Z", true, u"Chinese"},
        {u"中文(简体)", u"zh", u"zh-cn", u"Z", false, u"Chinese"},
        {u"中文(简体)", u"zh", u"zh-Hans", u"Z", false, u"Chinese"},
        {u"中文(简体)", u"zh", u"zh-Hant", u"Z", false, u"Chinese"},
        {u"英语", u"en", u"en", u"Y", true, u"English"},
        {u"中文(粤语)", u"yue", u"zh-yue", u"Z", true, u"Chinese (Cantonese)"},
        {u"中文(文言文)", u"wyw", u"zh-classical", u"Z", true, u"Chinese (Classical)"},
        {u"日语", u"jp", u"ja", u"R", true, u"Japanese"},
        {u"韩语", u"kor", u"ko", u"H", true, u"Korean"},
        {u"法语", u"fra", u"fr", u"F", true, u"French"},
        {u"西班牙语", u"spa", u"es", u"X", true, u"Spanish"},
        {u"泰语", u"th", u"th", u"T", true, u"Thai"},
        {u"阿拉伯语", u"ara", u"ar", u"A", true, u"Arabic"},
        {u"俄语", u"ru", u"ru", u"E", true, u"Russian"},
        {u"葡萄牙语", u"pt", u"pt", u"P", true, u"Portuguese"},
        {u"德语", u"de", u"de", u"D", true, u"German"},
        {u"意大利语", u"it", u"it", u"Y", true, u"Italian"},
        {u"希腊语", u"el", u"el", u"X", true, u"Greek"},
        {u"荷兰语", u"nl", u"nl", u"H", true, u"Dutch"},
        {u"波兰语", u"pl", u"pl", u"B", true, u"Polish"},
        {u"保加利亚语", u"bul", u"bg", u"B", true, u"Bulgarian"},
        {u"爱沙尼亚语", u"est", u"et", u"A", true, u"Estonian"},
        {u"丹麦语", u"dan", u"da", u"D", true, u"Danish"},
        {u"芬兰语", u"fin", u"fi", u"F", true, u"Finnish"},
        {u"捷克语", u"cs", u"cs", u"J", true, u"Czech"},
        {u"罗马尼亚语", u"rom", u"ro", u"L", true, u"Romanian"},
        {u"斯洛文尼亚语", u"slo", u"sl", u"S", true, u"Slovenian"},
        {u"瑞典语", u"swe", u"sv", u"R", true, u"Swedish"},
        {u"匈牙利语", u"hu", u"hu", u"X", true, u"Hungarian"},
        {u"中文(繁体)", u"cht", u"zh-tw", u"Z", true, u"Chinese (Traditional)"},
        {u"越南语", u"vie", u"vi", u"Y", true, u"Vietnamese"},
        {u"爱尔兰语", u"gle", u"ga", u"A", false, u"Irish"},
        {u"奥克语", u"oci", u"oc", u"A", false, u"Occitan"},
        {u"阿尔巴尼亚语", u"alb", u"sq", u"A", false, u"Albanian"},
        {u"阿尔及利亚阿拉伯语", u"arq", u"ar-DZ", u"A", false, u"Algerian Arabic"},
        {u"阿肯语", u"aka", u"ak", u"A", false, u"Akan"},
        {u"阿拉贡语", u"arg", u"an", u"A", false, u"Aragonese"},
        {u"阿姆哈拉语", u"amh", u"am", u"A", false, u"Amharic"},
        {u"阿萨姆语", u"asm", u"as", u"A", false, u"Assamese"},
        {u"艾马拉语", u"aym", u"ay", u"A", false, u"Aymara"},
        {u"阿塞拜疆语", u"aze", u"az", u"A", false, u"Azerbaijani"},
        {u"阿斯图里亚斯语", u"ast", u"ast", u"A", false, u"Asturian"},
        {u"奥塞梯语", u"oss", u"os", u"A", false, u"Ossetian"},
        {u"奥杰布瓦语", u"oji", u"oj", u"A", false, u"Ojibwe"},
        {u"奥里亚语", u"ori", u"or", u"A", false, u"Odia"},
        {u"奥罗莫语", u"orm", u"om", u"A", false, u"Oromo"},
        {u"波斯语", u"per", u"fa", u"B", false, u"Persian"},
        {u"布列塔尼语", u"bre", u"br", u"B", false, u"Breton"},
        {u"巴什基尔语", u"bak", u"ba", u"B", false, u"Bashkir"},
        {u"巴斯克语", u"baq", u"eu", u"B", false, u"Basque"},
        {u"巴西葡萄牙语", u"pot", u"pt-BR", u"B", false, u"Brazilian Portuguese"},
        {u"白俄罗斯语", u"bel", u"be", u"B", false, u"Belarusian"},
        {u"柏柏尔语", u"ber", u"ber", u"B", false, u"Berber"},
        {u"邦板牙语", u"pam", u"pam", u"B", false, u"Kapampangan"},
        {u"保加利亚语", u"bul", u"bg", u"B", false, u"Bulgarian"},
        {u"北方萨米语", u"sme", u"se", u"B", false, u"Northern Sami"},
        {u"北索托语", u"ped", u"nso", u"B", false, u"Northern Sotho"},
        {u"本巴语", u"bem", u"bem", u"B", false, u"Bemba"},
        {u"比林语", u"bli", u"bli", u"B", false, u"Blin"},
        {u"比斯拉马语", u"bis", u"bi", u"B", false, u"Bislama"},
        {u"俾路支语", u"bal", u"bal", u"B", false, u"Balochi"},
        {u"冰岛语", u"ice", u"is", u"B", false, u"Icelandic"},
        {u"波斯尼亚语", u"bos", u"bs", u"B", false, u"Bosnian"},
        {u"博杰普尔语", u"bho", u"bho", u"B", false, u"Bhojpuri"},
        {u"楚瓦什语", u"chv", u"cv", u"C", false, u"Chuvash"},
        {u"聪加语", u"tso", u"ts", u"C", false, u"Tsonga"},
        {u"德顿语", u"tet", u"tet", u"D", false, u"Tetum"},
        {u"迪维希语", u"div", u"dv", u"D", false, u"Divehi"},
        {u"低地德语", u"log", u"nds", u"D", false, u"Low German"},
        {u"法罗语", u"fao", u"fo", u"F", false, u"Faroese"},
        {u"盖尔语", u"gla", u"gd", u"G", false, u"Scottish Gaelic"},
        {u"刚果语", u"kon", u"ln", u"G", false, u"Lingala"},
        {u"高地索布语", u"ups", u"hsb", u"G", false, u"Upper Sorbian"},
        {u"高棉语", u"hkm", u"km", u"G", false, u"Khmer"},
        {u"格陵兰语", u"kal", u"kl", u"G", false, u"Greenlandic"},
        {u"格鲁吉亚语", u"geo", u"ka", u"G", false, u"Georgian"},
        {u"古吉拉特语", u"guj", u"gu", u"G", false, u"Gujarati"},
        {u"古希腊语", u"gra", u"grc", u"G", false, u"Ancient Greek"},
        {u"古英语", u"eno", u"ang", u"G", false, u"Old English"},
        {u"瓜拉尼语", u"grn", u"gn", u"G", false, u"Guarani"},
        {u"胡帕语", u"hup", u"hup", u"H", false, u"Hupa"},
        {u"哈卡钦语", u"hak", u"hak", u"H", false, u"Hakka Chinese"},
        {u"海地语", u"ht", u"ht", u"H", false, u"Haitian Creole"},
        {u"黑山语", u"mot", u"me", u"H", false, u"Montenegrin"},
        {u"豪萨语", u"hau", u"ha", u"H", false, u"Hausa"},
        {u"吉尔吉斯语", u"kir", u"ky", u"J", false, u"Kyrgyz"},
        {u"加利西亚语", u"glg", u"gl", u"J", false, u"Galician"},
        {u"加泰罗尼亚语", u"cat", u"ca", u"J", false, u"Catalan"},
        {u"捷克语", u"cs", u"cs", u"J", false, u"Czech"},
        {u"卡拜尔语", u"kab", u"kab", u"K", false, u"Kabyle"},
        {u"卡纳达语", u"kan", u"kn", u"K", false, u"Kannada"},
        {u"卡努里语", u"kau", u"kr", u"K", false, u"Kanuri"},
        {u"卡舒比语", u"kah", u"csb", u"K", false, u"Kashubian"},
        {u"康瓦尔语", u"cor", u"kw", u"K", false, u"Cornish"},
        {u"科萨语", u"xho", u"xh", u"K", false, u"Xhosa"},
        {u"科西嘉语", u"cos", u"co", u"K", false, u"Corsican"},
        {u"克里克语", u"cre", u"cr", u"K", false, u"Cree"},
        {u"克里米亚鞑靼语", u"cri", u"crh", u"K", false, u"Crimean Tatar"},
        {u"克林贡语", u"kli", u"tlh", u"K", false, u"Klingon"},
        {u"克罗地亚语", u"hrv", u"hr", u"K", false, u"Croatian"},
        {u"克丘亚语", u"que", u"qu", u"K", false, u"Quechua"},
        {u"克什米尔语", u"kas", u"ks", u"K", false, u"Kashmiri"},
        {u"孔卡尼语", u"kok", u"kok", u"K", false, u"Konkani"},
        {u"库尔德语", u"kur", u"ku", u"K", false, u"Kurdish"},
        {u"拉丁语", u"lat", u"la", u"L", false, u"Latin"},
        {u"老挝语", u"lao", u"lo", u"L", false, u"Lao"},
        {u"拉特加莱语", u"lag", u"lag", u"L", false, u"Latgalian"},
        {u"拉脱维亚语", u"lav", u"lv", u"L", false, u"Latvian"},
        {u"林堡语", u"lim", u"li", u"L", false, u"Limburgish"},
        {u"林加拉语", u"lin", u"ln", u"L", false, u"Lingala"},
        {u"卢干达语", u"lug", u"lg", u"L", false, u"Luganda"},
        {u"卢森堡语", u"ltz", u"lb", u"L", false, u"Luxembourgish"},
        {u"卢森尼亚语", u"ruy", u"rue", u"L", false, u"Rusyn"},
        {u"卢旺达语", u"kin", u"rw", u"L", false, u"Kinyarwanda"},
        {u"立陶宛语", u"lit", u"lt", u"L", false, u"Lithuanian"},
        {u"罗曼什语", u"roh", u"rm", u"L", false, u"Romansh"},
        {u"罗姆语", u"ro", u"rom", u"L", false, u"Romani"},
        {u"逻辑语", u"loj", u"jbo", u"L", false, u"Lojban"},
        {u"马来语", u"may", u"ms", u"M", false, u"Malay"},
        {u"缅甸语", u"bur", u"my", u"M", false, u"Burmese"},
        {u"马拉地语", u"mar", u"mr", u"M", false, u"Marathi"},
        {u"马拉加斯语", u"mg", u"mg", u"M", false, u"Malagasy"},
        {u"马拉雅拉姆语", u"mal", u"ml", u"M", false, u"Malayalam"},
        {u"马其顿语", u"mac", u"mk", u"M", false, u"Macedonian"},
        {u"马绍尔语", u"mah", u"mh", u"M", false, u"Marshallese"},
        {u"迈蒂利语", u"mai", u"mai", u"M", false, u"Maithili"},
        {u"曼克斯语", u"glv", u"gv", u"M", false, u"Manx"},
        {u"毛里求斯克里奥尔语", u"mau", u"mfe", u"M", false, u"Mauritian Creole"},
        {u"毛利语", u"mao", u"mi", u"M", false, u"Maori"},
        {u"孟加拉语", u"ben", u"bn", u"M", false, u"Bengali"},
        {u"马耳他语", u"mlt", u"mt", u"M", false, u"Maltese"},
        {u"苗语", u"hmn", u"hmn", u"M", false, u"Hmong"},
        {u"挪威语", u"nor", u"no", u"N", false, u"Norwegian"},
        {u"那不勒斯语", u"nea", u"nap", u"N", false, u"Neapolitan"},
        {u"南恩德贝莱语", u"nbl", u"nr", u"N", false, u"Southern Ndebele"},
        {u"南非荷兰语", u"afr", u"af", u"N", false, u"Afrikaans"},
        {u"南索托语", u"sot", u"st", u"N", false, u"Southern Sotho"},
        {u"尼泊尔语", u"nep", u"ne", u"N", false, u"Nepali"},
        {u"旁遮普语", u"pan", u"pa", u"P", false, u"Punjabi"},
        {u"帕皮阿门托语", u"pap", u"pap", u"P", false, u"Papiamento"},
        {u"普什图语", u"pus", u"ps", u"P", false, u"Pashto"},
        {u"齐切瓦语", u"nya", u"ny", u"Q", false, u"Chichewa"},
        {u"契维语", u"twi", u"tw", u"Q", false, u"Twi"},
        {u"切罗基语", u"chr", u"chr", u"Q", false, u"Cherokee"},
        {u"日语", u"jp", u"ja", u"R", false, u"Japanese"},
        {u"瑞典语", u"swe", u"sv", u"R", false, u"Swedish"},
        {u"萨丁尼亚语", u"srd", u"sc", u"S", false, u"Sardinian"},
        {u"萨摩亚语", u"sm", u"sm", u"S", false, u"Samoan"},
        {u"塞尔维亚-克罗地亚语", u"sec", u"sh", u"S", false, u"Serbo-Croatian"},
        {u"塞尔维亚语", u"srp", u"sr", u"S", false, u"Serbian"},
        {u"桑海语", u"sol", u"sol", u"S", false, u"Songhai"},
        {u"僧伽罗语", u"sin", u"si", u"S", false, u"Sinhala"},
        {u"世界语", u"epo", u"eo", u"S", false, u"Esperanto"},
        {u"书面挪威语", u"nob", u"nb", u"S", false, u"Norwegian Bokmål"},
        {u"斯洛伐克语", u"sk", u"sk", u"S", false, u"Slovak"},
        {u"斯洛文尼亚语", u"slo", u"sl", u"S", false, u"Slovenian"},
        {u"斯瓦希里语", u"swa", u"sw", u"S", false, u"Swahili"},
        {u"塞尔维亚语（西里尔）", u"src", u"sr-Cyrl", u"S", false, u"Serbian (Cyrillic)"},
        {u"索马里语", u"som", u"so", u"S", false, u"Somali"},
        {u"苏格兰语", u"sco", u"sco", u"S", false, u"Scots"},
        {u"泰语", u"th", u"th", u"T", false, u"Thai"},
        {u"土耳其语", u"tr", u"tr", u"T", false, u"Turkish"},
        {u"塔吉克语", u"tgk", u"tg", u"T", false, u"Tajik"},
        {u"泰米尔语", u"tam", u"ta", u"T", false, u"Tamil"},
        {u"他加禄语", u"tgl", u"tl", u"T", false, u"Tagalog"},
        {u"提格利尼亚语", u"tir", u"ti", u"T", false, u"Tigrinya"},
        {u"泰卢固语", u"tel", u"te", u"T", false, u"Telugu"},
        {u"突尼斯阿拉伯语", u"tua", u"ar-TN", u"T", false, u"Tunisian Arabic"},
        {u"土库曼语", u"tuk", u"tk", u"T", false, u"Turkmen"},
        {u"乌克兰语", u"ukr", u"uk", u"W", false, u"Ukrainian"},
        {u"瓦隆语", u"wln", u"wa", u"W", false, u"Walloon"},
        {u"威尔士语", u"wel", u"cy", u"W", false, u"Welsh"},
        {u"文达语", u"ven", u"ve", u"W", false, u"Venda"},
        {u"沃洛夫语", u"wol", u"wo", u"W", false, u"Wolof"},
        {u"乌尔都语", u"urd", u"ur", u"W", false, u"Urdu"},
        {u"西班牙语", u"spa", u"es", u"X", false, u"Spanish"},
        {u"希伯来语", u"heb", u"he", u"X", false, u"Hebrew"},
        {u"希腊语", u"el", u"el", u"X", false, u"Greek"},
        {u"匈牙利语", u"hu", u"hu", u"X", false, u"Hungarian"},
        {u"西弗里斯语", u"fry", u"fy", u"X", false, u"Western Frisian"},
        {u"西里西亚语", u"sil", u"szl", u"X", false, u"Silesian"},
        {u"希利盖农语", u"hil", u"hil", u"X", false, u"Hiligaynon"},
        {u"下索布语", u"los", u"dsb", u"X", false, u"Lower Sorbian"},
        {u"夏威夷语", u"haw", u"haw", u"X", false, u"Hawaiian"},
        {u"新挪威语", u"nno", u"nn", u"X", false, u"Norwegian Nynorsk"},
        {u"西非书面语", u"nqo", u"nqo", u"X", false, u"N'Ko"},
        {u"信德语", u"snd", u"sd", u"X", false, u"Sindhi"},
        {u"修纳语", u"sna", u"sn", u"X", false, u"Shona"},
        {u"宿务语", u"ceb", u"ceb", u"X", false, u"Cebuano"},
        {u"叙利亚语", u"syr", u"syr", u"X", false, u"Syriac"},
        {u"巽他语", u"sun", u"su", u"X", false, u"Sundanese"},
        {u"印地语", u"hi", u"hi", u"Y", false, u"Hindi"},
        {u"印尼语", u"id", u"id", u"Y", false, u"Indonesian"},
        {u"意大利语", u"it", u"it", u"Y", false, u"Italian"},
        {u"越南语", u"vie", u"vi", u"Y", false, u"Vietnamese"},
        {u"意第绪语", u"yid", u"yi", u"Y", false, u"Yiddish"},
        {u"因特语", u"ina", u"ia", u"Y", false, u"Interlingua"},
        {u"亚齐语", u"ach", u"ace", u"Y", false, u"Acehnese"},
        {u"印古什语", u"ing", u"inh", u"Y", false, u"Ingush"},
        {u"伊博语", u"ibo", u"ig", u"Y", false, u"Igbo"},
        {u"伊多语", u"ido", u"io", u"Y", false, u"Ido"},
        {u"约鲁巴语", u"yor", u"yo", u"Y", false, u"Yoruba"},
        {u"亚美尼亚语", u"arm", u"hy", u"Y", false, u"Armenian"},
        {u"伊努克提图特语", u"iku", u"iu", u"Y", false, u"Inuktitut"},
        {u"中文(粤语)", u"yue", u"zh-yue", u"Z", false, u"Chinese (Cantonese)"},
        {u"扎扎其语", u"zaz", u"zza", u"Z", false, u"Zaza"},
        {u"中古法语", u"frm", u"frm", u"Z", false, u"Middle French"},
        {u"祖鲁语", u"zul", u"zu", u"Z", false, u"Zulu"},
        {u"爪哇语", u"jav", u"jv", u"Z", false, u"Javanese"},
};
static_assert(std::size(kLanguages) == 209);

struct TtsPrefix
{
    QStringView prefix;
    QStringView locale;
};

// Tested in this order; a plain prefix test, so "zh-yue" speaks as "zh-CN" and "kok" as "ko-KR".
constexpr TtsPrefix kTtsPrefixes[] = {
        {u"zh", u"zh-CN"}, {u"ja", u"ja-JP"}, {u"ko", u"ko-KR"}, {u"fr", u"fr-FR"},
        {u"de", u"de-DE"}, {u"es", u"es-ES"}, {u"ru", u"ru-RU"}, {u"it", u"it-IT"},
        {u"pt", u"pt-BR"}, {u"nl", u"nl-NL"}, {u"tr", u"tr-TR"}, {u"pl", u"pl-PL"},
        {u"cs", u"cs-CZ"}, {u"sv", u"sv-SE"}, {u"da", u"da-DK"}, {u"fi", u"fi-FI"},
        {u"no", u"no-NO"},
};
constexpr QStringView kDefaultTtsLocale = u"en-US";

template <typename Field>
const Language *findFirst(Field field, QStringView value)
{
    const auto it = std::ranges::find(kLanguages, value, field);
    return it == std::end(kLanguages) ? nullptr : &*it;
}

} // namespace

std::span<const Language> LanguageData::languages()
{
    return kLanguages;
}

Result<QStringView> LanguageData::getISOCodeByCode(QStringView code)
{
    if (const Language *language = findFirst(&Language::code, code))
        return language->isoCode();
    return fail(ErrorKind::Failed, u"no language has the code "_s % code);
}

std::optional<Language> LanguageData::getLanguagesByISOCode(QStringView isoCode)
{
    if (isoCode.isEmpty())
        return std::nullopt;
    if (const Language *language = findFirst(&Language::isoCode, isoCode))
        return *language;
    return std::nullopt;
}

Result<Language> LanguageData::getLanguagesByName(QStringView name)
{
    if (const Language *language = findFirst(&Language::name, name))
        return *language;
    return fail(ErrorKind::Failed, u"no language has the name "_s % name);
}

QStringList LanguageData::getFirstLetters()
{
    QStringList letters;
    for (const Language &language : kLanguages) {
        if (!letters.contains(language.firstLetter()))
            letters.append(language.firstLetter().toString());
    }
    letters.sort(Qt::CaseSensitive);
    return letters;
}

QList<Language> LanguageData::getCommonLanguagesByFirstLetter(QStringView letter)
{
    QList<Language> result;
    for (const Language &language : kLanguages) {
        if (language.isCommon() && language.firstLetter() == letter)
            result.append(language);
    }
    return result;
}

QStringView LanguageData::getTtsLanguageCode(QStringView code)
{
    for (const TtsPrefix &entry : kTtsPrefixes) {
        if (code.startsWith(entry.prefix))
            return entry.locale;
    }
    return kDefaultTtsLocale;
}
