#include "core/notifier.h"

namespace {
Notifier *s_current = nullptr;
}

Notifier::~Notifier()
{
    if (s_current == this)
        s_current = nullptr;
}

Notifier *Notifier::current()
{
    return s_current;
}

void Notifier::setCurrent(Notifier *notifier)
{
    s_current = notifier;
}

void Notifier::toast(const QString &text)
{
    if (s_current)
        s_current->showToast(text);
}

void Notifier::toast(const QString &text, std::chrono::milliseconds duration)
{
    if (s_current)
        s_current->showToastFor(text, duration);
}

void Notifier::showToastFor(const QString &text, std::chrono::milliseconds)
{
    showToast(text);
}
