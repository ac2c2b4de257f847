/*
 * Builds the learning mark in two sizes, both tinted pills in the highlight colour with one icon,
 * their text looked up once at construction.
 */
#include "widgets/learning_mode_badge.h"

#include "i18n/translation_lookup.h"
#include "theme/theme_tokens.h"

using namespace Qt::StringLiterals;

LearningModeBadge::LearningModeBadge(QWidget *parent)
    : Pill(localizedText(u"learning_mode_content"_s), theme::color(theme::colors::highlight),
           Look::Tinted, Size::Regular, parent)
{
    setObjectName(u"learningModeBadge"_s);
    setIconName(u"school"_s);
}

// Gives a plain Pill without an object name; callers set their own.
Pill *LearningModeBadge::small(QWidget *parent)
{
    auto *badge = new Pill(localizedText(u"learning"_s), theme::color(theme::colors::highlight),
                           Pill::Look::Tinted, Pill::Size::Small, parent);
    badge->setIconName(u"school"_s);
    return badge;
}
