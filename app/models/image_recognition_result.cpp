#include "models/image_recognition_result.h"

#include "models/engine_result.h"

static_assert(EngineResult<ImageRecognitionResult>);

Json ImageRecognitionResult::toJson() const
{
    Json object{{"text", json::str(text)}};
    models::appendResultStatus(object, errorCode, errorMsg, isPartial);
    return object;
}
