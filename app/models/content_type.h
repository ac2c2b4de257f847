#pragma once

#include <QString>

// The kind of a clipboard item or stored clipboard entry. The order is fixed: the index is
// stored, and each name is stored as a word.
enum class ContentType {
    text,
    code,
    link,
    image,
    file
};

namespace content_type {

QString name(ContentType type); // "text"

} // namespace content_type
