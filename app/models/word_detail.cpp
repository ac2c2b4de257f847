#include "models/word_detail.h"

#include "models/json_fields.h"

#include <array>
#include <utility>

Result<WordMeaning> WordMeaning::fromJson(const Json &json)
{
    models::JsonFields reader(json, "WordMeaning");
    WordMeaning meaning{
            .partOfSpeech = reader.text("part_of_speech"),
            .usages = reader.value("usages") ? reader.textList("usages")
                                             : reader.textList("definitions"),
            .examples = reader.textList("examples"),
    };
    return reader.finish(std::move(meaning));
}

Json WordMeaning::toJson() const
{
    return Json{{"part_of_speech", json::str(partOfSpeech)},
                {"usages", models::toJson(usages)},
                {"examples", models::toJson(examples)}};
}

namespace {
// The forms in their JSON order.
constexpr std::array<std::pair<const char *, std::optional<QString> WordForms::*>, 7> kForms{{
        {"plural", &WordForms::plural},
        {"third_person", &WordForms::thirdPerson},
        {"past_tense", &WordForms::pastTense},
        {"past_participle", &WordForms::pastParticiple},
        {"present_participle", &WordForms::presentParticiple},
        {"comparative", &WordForms::comparative},
        {"superlative", &WordForms::superlative},
}};
} // namespace

Result<WordForms> WordForms::fromJson(const Json &json)
{
    if (json.is_null())
        return WordForms{};
    models::JsonFields reader(json, "WordForms");
    WordForms forms;
    for (const auto &[key, member] : kForms)
        forms.*member = reader.optionalText(key);
    return reader.finish(std::move(forms));
}

Json WordForms::toJson() const
{
    Json object = Json::object();
    for (const auto &[key, member] : kForms) {
        if (const std::optional<QString> &form = this->*member)
            object[key] = json::str(*form);
    }
    return object;
}

Result<WordDetail> WordDetail::fromJson(const Json &json)
{
    models::JsonFields reader(json, "WordDetail");
    WordDetail detail{.word = reader.text("word")};
    if (const Json *meanings = reader.value("meanings"))
        detail.meanings = reader.records<WordMeaning>("meanings", *meanings);
    if (const Json *forms = reader.value("word_forms")) {
        Result<WordForms> read = WordForms::fromJson(*forms);
        if (read)
            detail.wordForms = std::move(read).value();
        else
            reader.setError(read.error());
    }
    return reader.finish(std::move(detail));
}

Json WordDetail::toJson() const
{
    return Json{{"word", json::str(word)},
                {"meanings", models::recordsToJson(meanings)},
                {"word_forms", wordForms.toJson()}};
}
