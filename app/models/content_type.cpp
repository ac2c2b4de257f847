#include "models/content_type.h"

using namespace Qt::StringLiterals;

namespace content_type {

QString name(ContentType type)
{
    switch (type) {
    case ContentType::text:
        return u"text"_s;
    case ContentType::code:
        return u"code"_s;
    case ContentType::link:
        return u"link"_s;
    case ContentType::image:
        return u"image"_s;
    case ContentType::file:
        return u"file"_s;
    }
    return u"text"_s;
}

} // namespace content_type
