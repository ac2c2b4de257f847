/*
 * Holds a non-owning pointer to the current Speech, cleared when that object is destroyed.
 */
#include "widgets/speech.h"

namespace {
Speech *s_current = nullptr;
} // namespace

Speech::~Speech()
{
    if (s_current == this)
        s_current = nullptr;
}

Speech *Speech::current()
{
    return s_current;
}

void Speech::setCurrent(Speech *speech)
{
    s_current = speech;
}
