#include "models/learning_translation_result.h"

#include "models/json_fields.h"

static_assert(EngineResult<LearningTranslationResult>);

Result<ExampleSentence> ExampleSentence::fromJson(const Json &json)
{
    models::JsonFields reader(json, "ExampleSentence");
    ExampleSentence sentence{.source = reader.text("source"),
                             .translation = reader.text("translation")};
    return reader.finish(std::move(sentence));
}

Json ExampleSentence::toJson() const
{
    return Json{{"source", json::str(source)}, {"translation", json::str(translation)}};
}

Result<LearningTranslationResult> LearningTranslationResult::fromJson(const Json &json)
{
    models::JsonFields reader(json, "LearningTranslationResult");
    LearningTranslationResult result{
            .from = reader.text("from"),
            .to = reader.text("to"),
            .inputText = reader.text("input_text"),
            .basicTranslation = reader.text("basic_translation"),
            .phoneticUs = reader.text("phonetic_us"),
            .phoneticUk = reader.text("phonetic_uk"),
            .contextSummary = reader.text("context_summary"),
            .phonetic = reader.text("phonetic"),
            .usageContext = reader.optionalText("usage_context"),
    };
    reader.readResultStatus(result);
    const Json *details = reader.value("word_details");
    if (details && details->is_object()) {
        Result<WordDetail> read = WordDetail::fromJson(*details);
        if (read)
            result.wordDetails = std::move(read).value();
        else
            reader.setError(read.error());
    }
    const Json *words = reader.value("corresponding_words");
    if (words && words->is_array())
        result.correspondingWords = reader.optionalTextList("corresponding_words");
    const Json *sentences = reader.value("example_sentences");
    if (sentences && sentences->is_array())
        result.exampleSentences = reader.records<ExampleSentence>("example_sentences", *sentences);
    return reader.finish(std::move(result));
}

Json LearningTranslationResult::toJson() const
{
    Json object{{"id", json::str(id)},
                {"from", json::str(from)},
                {"to", json::str(to)},
                {"input_text", json::str(inputText)},
                {"basic_translation", json::str(basicTranslation)}};
    if (!phoneticUs.isEmpty())
        object["phonetic_us"] = json::str(phoneticUs);
    if (!phoneticUk.isEmpty())
        object["phonetic_uk"] = json::str(phoneticUk);
    if (!phonetic.isEmpty())
        object["phonetic"] = json::str(phonetic);
    if (wordDetails)
        object["word_details"] = wordDetails->toJson();
    object["context_summary"] = json::str(contextSummary);
    if (correspondingWords)
        object["corresponding_words"] = models::toJson(*correspondingWords);
    if (exampleSentences)
        object["example_sentences"] = models::recordsToJson(*exampleSentences);
    if (usageContext)
        object["usage_context"] = json::str(*usageContext);
    models::appendResultStatus(object, errorCode, errorMsg, isPartial);
    return object;
}
