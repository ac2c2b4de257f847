/*
 * Provides the labels, the divider and the style sheet of the study widgets. The rules select by
 * object name, so they reach a widget only when its name matches exactly: divider() sets its own,
 * while selectableLabel() takes the name from its caller.
 */
#include "widgets/study_labels.h"

#include "theme/theme_tokens.h"

#include <QFrame>
#include <QLabel>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace study {

QLabel *selectableLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Fixes the format so that text resembling markup is shown literally instead of being detected
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(u"studyDivider"_s);
    line->setFrameShape(QFrame::HLine);
    return line;
}

// The theme's colours are read at the call and written into the string, so after a theme change
// the sheet must be built and set again.
QString styleSheet()
{
    using namespace theme;
    const QString surface = cssColor(color(colors::surface));
    const QString muted = cssColor(color(colors::surfaceMuted));
    const QString border = cssColor(color(colors::border));
    const QString primary = cssColor(color(colors::primary));
    const QString secondary = cssColor(color(colors::textSecondary));
    const QString info = cssColor(color(colors::infoTint));
    // The teal pair is written out here and does not follow the theme. The tint is the same colour
    // in decimal, 0D = 13, 94 = 148 and 88 = 136, at 8 % opacity; the section border repeats it at
    // 25 %.
    const QString teal = u"#0D9488"_s;
    const QString tealTint = u"rgba(13, 148, 136, 0.08)"_s;
    // Each rule fills its own placeholders before the join, so %1 stands for a different colour
    // from rule to rule.
    return QStringList{
            u"QFrame#wordDetailsSection, QFrame#otherLanguageSection { background: %1;"
            " border: 1px solid rgba(13, 148, 136, 0.25); border-radius: 8px; }"_s.arg(tealTint),
            u"QLabel#studyHeader { color: %1; font-weight: 700; }"_s.arg(teal),
            u"QFrame#wordDetailCard, QFrame#exampleSentenceCard { background: %1;"
            " border: 1px solid %2; border-radius: 6px; }"_s.arg(surface, border),
            u"QFrame#studyDivider { border: none; background: %1; max-height: 1px;"
            " min-height: 1px; }"_s.arg(border),
            u"QLabel#studyWord { font-size: 20px; font-weight: 700; }"_s,
            u"QLabel#meaningLine { font-size: 13px; }"_s,
            u"QLabel#exampleLine, QLabel#exampleTranslation, QLabel#studyLabel"
            " { color: %1; font-size: 12px; }"_s.arg(secondary),
            u"QLabel#formChip { background: %1; border-radius: 4px; padding: 2px 6px;"
            " font-size: 11px; }"_s.arg(muted),
            u"QLabel#wordChip { background: %1; color: %2; border-radius: 4px; padding: 2px 6px; }"_s
                    .arg(info, primary),
            u"QLabel#exampleNumber { background: %1; color: %2; border-radius: 4px;"
            " font-size: 11px; }"_s.arg(info, primary),
            u"QLabel#usageContext { border: 1px solid %1; border-radius: 6px; padding: 6px; }"_s
                    .arg(border),
    }
            .join(u'\n');
}

} // namespace study
