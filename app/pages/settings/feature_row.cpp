/*
 * Assembles the shared pieces of the feature pages: a horizontal row whose text column stretches
 * between fixed items, and a label carrying its own style sheet. Neither connects any signal, so
 * reacting to the toggle is left to the caller, which holds the pointers it passed in.
 */
#include "pages/settings/feature_row.h"

#include "models/feature.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QFrame *buildFeatureRow(const QString &variant, const Feature &feature, const QString &title,
                        QLabel *description, QWidget *toggle, QWidget *badge, qreal pixelRatio)
{
    // Created without a parent, so the caller owns the row until it places it in a layout or under
    // a parent.
    auto *row = new QFrame;
    AppTheme::setVariant(row, "settings", variant);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 12, 16, 12);
    line->setSpacing(12);
    auto *handle = new QLabel(row);
    handle->setPixmap(MaterialIcon::pixmap(u"drag_indicator"_s, theme::colors::textHint.light, 20,
                                           pixelRatio));
    line->addWidget(handle);
    if (badge)
        line->addWidget(badge);
    auto *tile = new QLabel(row);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcon::pixmap(feature.icon, theme::colors::settingsAccent.light, 22,
                                         pixelRatio));
    AppTheme::setVariant(tile, "settings", u"iconBox"_s);
    line->addWidget(tile);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(title, row);
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    AppTheme::setVariant(name, "settings", u"itemTitle"_s);
    texts->addWidget(name);
    AppTheme::setVariant(description, "settings", u"itemSubtitle"_s);
    texts->addWidget(description);
    // Adding this nested layout makes the row the parent of `description`. The stretch of 1 gives
    // the texts the spare width, which keeps `toggle` at the end.
    line->addLayout(texts, 1);
    line->addWidget(toggle);
    return row;
}

QLabel *featureTextLabel(const QString &text, int pixelSize, const QColor &color, bool bold,
                         QWidget *parent, bool wordWrap)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wordWrap);
    // Without `bold` the third argument is empty and the sheet sets no weight; size 14 with `bold`
    // gives font-size 14px and font-weight 700.
    label->setStyleSheet(u"QLabel { color: %1; font-size: %2px; %3 background: transparent; }"_s
                                 .arg(theme::cssColor(color))
                                 .arg(pixelSize)
                                 .arg(bold ? u"font-weight: 700;"_s : QString()));
    return label;
}
