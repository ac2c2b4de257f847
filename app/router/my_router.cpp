#include "router/my_router.h"

using namespace Qt::StringLiterals;

QList<RoutePage> MyRouter::getPages()
{
    // Each page's builder is added here together with its page.
    return {
            {u"/home"_s, true, {}},           {u"/translate"_s, true, {}},
            {u"/polish"_s, true, {}},         {u"/image-text-recognition"_s, true, {}},
            {u"/json-formatter"_s, true, {}}, {u"/content-compare"_s, true, {}},
            {u"/image-compress"_s, true, {}}, {u"/clipboard-history"_s, true, {}},
            {u"/user-info"_s, true, {}},      {u"/translate-settings"_s, true, {}},
            {u"/favorites"_s, true, {}},      {u"/translation-history"_s, true, {}},
            {u"/polish-history"_s, true, {}}, {u"/device-info"_s, true, {}},
            {u"/settings"_s, false, {}},      {u"/login"_s, false, {}},
            {u"/notice"_s, false, {}},        {u"/feature-selector"_s, false, {}},
            {u"/qr-code"_s, true, {}},        {u"/url-encode-decode"_s, true, {}},
    };
}
