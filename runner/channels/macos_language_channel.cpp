#include "channels/macos_language_channel.h"

#include "host_api/method_channel.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <optional>

// CLD2's headers use printf-family declarations without including <cstdio> themselves.
// clang-format off
#include <cstdio>
#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>
// clang-format on

using namespace Qt::StringLiterals;

namespace macos_language {

namespace {

// CLD2 reports at most three languages.
constexpr int kCld2Languages = 3;
// Below this many CJK characters CLD2 is no judge; the script decides.
constexpr int kShortCjkText = 12;

QString codeOf(CLD2::Language language)
{
    const QString code = QString::fromLatin1(CLD2::LanguageCode(language));
    if (code == u"zh"_s)
        return u"zh-Hans"_s;
    if (code == u"iw"_s)
        return u"he"_s;
    return code;
}

struct ScriptCounts
{
    int han = 0;
    int kana = 0;
    int hangul = 0;
    int otherLetters = 0;
    int cjk() const { return han + kana + hangul; }
};

ScriptCounts countScripts(const QString &text)
{
    ScriptCounts counts;
    for (const char32_t c : text.toUcs4()) {
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)
            || (c >= 0x20000 && c <= 0x2FA1F))
            ++counts.han;
        else if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF))
            ++counts.kana;
        else if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF)
                 || (c >= 0x3130 && c <= 0x318F))
            ++counts.hangul;
        else if (QChar::isLetter(c))
            ++counts.otherLetters;
    }
    return counts;
}

// Short CJK text: kana means Japanese, Hangul Korean, Han alone Chinese.
std::optional<Hypothesis> scriptPrior(const ScriptCounts &counts, bool reliable)
{
    const int cjk = counts.cjk();
    if (cjk == 0 || cjk < counts.otherLetters || (reliable && cjk >= kShortCjkText))
        return std::nullopt;
    const QString lang = counts.kana > 0 ? u"ja"_s : counts.hangul > 0 ? u"ko"_s : u"zh-Hans"_s;
    return Hypothesis{lang, double(cjk) / double(cjk + counts.otherLetters)};
}

// A hint is a prior: each probability is multiplied by its language's weight (languages without
// a hint get the smallest weight given), then the mass is spread back over the same total.
void weigh(QList<Hypothesis> &hypotheses, const QHash<QString, double> &hints)
{
    if (hints.isEmpty() || hypotheses.isEmpty())
        return;
    double floor = std::numeric_limits<double>::max();
    for (const double weight : hints)
        floor = std::min(floor, weight);
    floor = std::max(floor, 0.0);
    double total = 0.0;
    double weighted = 0.0;
    for (Hypothesis &h : hypotheses) {
        total += h.prob;
        h.prob *= std::max(hints.value(h.lang, floor), 0.0);
        weighted += h.prob;
    }
    if (weighted <= 0.0)
        return;
    for (Hypothesis &h : hypotheses)
        h.prob = h.prob * total / weighted;
    std::stable_sort(hypotheses.begin(), hypotheses.end(),
                     [](const Hypothesis &a, const Hypothesis &b) { return a.prob > b.prob; });
}

bool isIntegral(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant &value)
{
    return isIntegral(value) || value.typeId() == QMetaType::Double
            || value.typeId() == QMetaType::Float;
}

bool isStringKeyedNumberMap(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    return std::all_of(map.cbegin(), map.cend(), isNumber);
}

QVariantMap answer(const QVariantMap &arguments)
{
    const QString text = arguments.value(u"text"_s).toString().trimmed();

    QHash<QString, double> hints = builtInHints();
    const QVariant givenHints = arguments.value(u"hints"_s);
    if (isStringKeyedNumberMap(givenHints)) {
        hints.clear();
        const QVariantMap map = givenHints.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            hints.insert(it.key(), it.value().toDouble());
    }

    const QVariant givenMax = arguments.value(u"max"_s);
    const int max =
            isIntegral(givenMax) ? int(std::clamp<qlonglong>(givenMax.toLongLong(), -1, 1000)) : 6;

    std::optional<QStringList> restrictTo;
    const QVariant givenRestriction = arguments.value(u"restrictTo"_s);
    if (givenRestriction.typeId() == QMetaType::QVariantList) {
        const QVariantList list = givenRestriction.toList();
        if (std::all_of(list.cbegin(), list.cend(),
                        [](const QVariant &v) { return v.typeId() == QMetaType::QString; })) {
            restrictTo = QStringList();
            for (const QVariant &v : list)
                restrictTo->append(v.toString());
        }
    }

    const Detection detection = detect(text, hints, max);

    QList<Hypothesis> candidates;
    for (const Hypothesis &h : detection.hypotheses) {
        if (!restrictTo || restrictTo->isEmpty() || restrictTo->contains(h.lang))
            candidates.append(h);
    }
    QVariantList topN;
    for (const Hypothesis &h : candidates)
        topN.append(QVariantMap{{u"lang"_s, h.lang}, {u"prob"_s, h.prob}});

    const auto probOf = [&](const QString &lang) {
        const auto it = std::find_if(detection.hypotheses.cbegin(), detection.hypotheses.cend(),
                                     [&](const Hypothesis &h) { return h.lang == lang; });
        return it == detection.hypotheses.cend() ? 0.0 : it->prob;
    };

    QString lang;
    double prob = 0.0;
    if (probOf(u"en"_s) > 0.1) {
        // English wins whenever it is a real possibility, whatever else is more likely.
        lang = u"en"_s;
        prob = probOf(lang);
    } else if (!candidates.isEmpty()) {
        const Hypothesis *best = &candidates.first();
        for (const Hypothesis &h : candidates) {
            if (h.prob > best->prob)
                best = &h;
        }
        lang = best->lang;
        prob = best->prob;
    } else {
        lang = detection.dominant.isEmpty() ? u"en"_s : detection.dominant;
        prob = probOf(lang);
    }
    return {{u"lang"_s, lang}, {u"prob"_s, prob}, {u"topN"_s, topN}};
}

} // namespace

QHash<QString, double> builtInHints()
{
    return {{u"en"_s, 0.5},      {u"de"_s, 0.3}, {u"fr"_s, 0.3}, {u"es"_s, 0.3},
            {u"it"_s, 0.3},      {u"pt"_s, 0.3}, {u"nl"_s, 0.3}, {u"zh-Hans"_s, 0.4},
            {u"zh-Hant"_s, 0.3}, {u"ja"_s, 0.3}, {u"ko"_s, 0.3}};
}

Detection detect(const QString &text, const QHash<QString, double> &hints, int max)
{
    const QByteArray utf8 = text.toUtf8();
    CLD2::CLDHints cldHints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language languages[kCld2Languages];
    int percents[kCld2Languages];
    double scores[kCld2Languages];
    CLD2::ResultChunkVector chunks;
    int textBytes = 0;
    bool reliable = false;
    int validPrefix = 0;
    const CLD2::Language summary = CLD2::ExtDetectLanguageSummaryCheckUTF8(
            utf8.constData(), int(utf8.size()), true, &cldHints, 0, languages, percents, scores,
            &chunks, &textBytes, &reliable, &validPrefix);

    Detection detection;
    const std::optional<Hypothesis> prior = scriptPrior(countScripts(text), reliable);
    if (prior) {
        detection.hypotheses.append(*prior);
    } else {
        for (int i = 0; i < kCld2Languages; ++i) {
            if (languages[i] == CLD2::UNKNOWN_LANGUAGE || percents[i] <= 0)
                continue;
            const QString code = codeOf(languages[i]);
            if (std::none_of(detection.hypotheses.cbegin(), detection.hypotheses.cend(),
                             [&](const Hypothesis &h) { return h.lang == code; }))
                detection.hypotheses.append({code, percents[i] / 100.0});
        }
    }
    weigh(detection.hypotheses, hints);
    if (!detection.hypotheses.isEmpty())
        detection.dominant = detection.hypotheses.first().lang;
    else if (summary != CLD2::UNKNOWN_LANGUAGE && reliable)
        detection.dominant = codeOf(summary);
    detection.hypotheses =
            detection.hypotheses.first(std::clamp<qsizetype>(max, 0, detection.hypotheses.size()));
    return detection;
}

void registerChannel(BinaryMessenger &messenger)
{
    MethodChannel channel(messenger, QString::fromLatin1(kChannel));
    channel.setMethodCallHandler([](const MethodCall &call, MethodReply reply) {
        if (call.method != u"detectLanguage"_s) {
            reply.notImplemented();
            return;
        }
        const QVariantMap arguments = call.arguments.toMap();
        if (call.arguments.typeId() != QMetaType::QVariantMap
            || arguments.value(u"text"_s).typeId() != QMetaType::QString) {
            reply.error(u"bad_args"_s, u"missing text"_s);
            return;
        }
        reply.success(answer(arguments));
    });
}

} // namespace macos_language
