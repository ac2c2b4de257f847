#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QHash>

enum class SearchEngineType {
    preset,
    custom
};

// The quick-search engine: a name and a URL template in which "@(q)" stands for the query.
// An immutable value compared over all three fields.
struct SearchEngineConfig
{
    SearchEngineType type = SearchEngineType::preset;
    QString name;
    QString urlTemplate;

    // The built-in preset used when nothing readable is stored.
    static SearchEngineConfig builtInPreset();

    Json toJson() const;
    QString toJsonString() const;
    // All three keys are required; a type index other than 0 or 1 fails.
    static Result<SearchEngineConfig> fromJson(const Json &json);
    static Result<SearchEngineConfig> fromJsonString(const QString &text);

    // Every "@(q)" replaced by the query encoded as a URI component.
    QString buildUrl(const QString &query) const;

    // Whether an address opens a web page: an http or https URL with a host. A search address
    // must be one, or the selected text could walk a path (file:) or start a program.
    static bool isWebAddress(const QString &address);

    bool operator==(const SearchEngineConfig &) const = default;
};

// "SearchEngineType." followed by the name, as a type reads when printed.
QString printed(SearchEngineType type);

size_t qHash(const SearchEngineConfig &config, size_t seed = 0) noexcept;
