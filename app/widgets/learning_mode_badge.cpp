#include "widgets/learning_mode_badge.h"

#include "i18n/translation_lookup.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

LearningModeBadge::LearningModeBadge(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"learningModeBadge"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QColor purple = theme::color(theme::colors::highlight);
    const QString ink = theme::cssColor(purple);
    purple.setAlphaF(0.1);
    const QString ground = theme::cssColor(purple);
    purple.setAlphaF(0.3);
    const QString border = theme::cssColor(purple);
    setStyleSheet(u"QFrame#learningModeBadge { background: %1; border: 1px solid %2;"
                  " border-radius: 11px; }"
                  " QLabel#learningModeText { color: %3; font-size: 12px; font-weight: 600;"
                  " background: transparent; border: none; }"_s.arg(ground, border, ink));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 3, 10, 3);
    layout->setSpacing(4);
    layout->addWidget(
            MaterialIcon::label(u"school"_s, theme::color(theme::colors::highlight), 14, this));
    auto *text = new QLabel(localizedText(u"learning_mode_content"_s), this);
    text->setObjectName(u"learningModeText"_s);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
}
