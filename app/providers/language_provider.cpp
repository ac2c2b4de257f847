/*
 * Registers each new instance as the shared one; the destructor clears that pointer only if it
 * still names the dying object.
 */
#include "providers/language_provider.h"

LanguageProvider::LanguageProvider(QObject *parent)
    : QObject(parent)
{
    s_instance = this;
}

LanguageProvider::~LanguageProvider()
{
    if (s_instance == this)
        s_instance = nullptr;
}

LanguageProvider &LanguageProvider::instance()
{
    Q_ASSERT_X(s_instance, "LanguageProvider", "created by the root");
    return *s_instance;
}
