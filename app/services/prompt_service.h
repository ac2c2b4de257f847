#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/prompt_set.h"

#include <QtGlobal>
#include <qcorotask.h>

#include <optional>

class ApiClient;

// Holds the prompt set in force for the engines called directly: the service's set once a fetch
// has brought one, the built-in set before that and after any failed fetch. One process-wide
// instance, made by start-up and alive until exit; UI thread only. A fetch that ends replaces the set for every
// later request; messages already built keep their texts.
class PromptService
{
public:
    PromptService();
    ~PromptService();
    Q_DISABLE_COPY_MOVE(PromptService)

    // The one instance of the process (`promptService`), made by start-up; glue code only.
    static PromptService &instance();

    // The set made current by the last finished fetch; absent until the first one has finished.
    const std::optional<Json> &prompts() const { return m_prompts; }
    // What a request reads: the current set, or the built-in set while there is none.
    PromptSet promptSet() const;

    // Takes the outcome of the prompt-set request (its unwrapped "data", or its failure) and
    // returns the set now in force: an object becomes the set as it is (even an empty one);
    // a failure, a missing "data" or any other value puts the built-in set in force.
    Json applyFetchedPrompts(const Result<Json> &answer);

    // Asks the service for its prompt set and puts the outcome in force; never fails (a failed
    // call has shown the client's toast and leaves the built-in set in force).
    QCoro::Task<Json> fetchPrompts(ApiClient &client);

private:
    std::optional<Json> m_prompts;
    static inline PromptService *s_instance = nullptr;
};
