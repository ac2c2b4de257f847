#include "providers/language_provider.h"

LanguageProvider &LanguageProvider::instance()
{
    static auto *provider = new LanguageProvider; // never released
    return *provider;
}
