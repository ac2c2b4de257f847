/*
 * Builds one history row as a vertical stack: a head line, the elided text and, when the row has
 * them, a caption and chips. The constructor creates the child widgets once from the row, but the
 * two elided labels stay blank because no width is known yet. fitTo() hands them the width inside
 * the margins, fixes the card's width and then measures the height, so it must run before the text
 * can show and again when the width changes. setSelected() only switches style variants and does
 * not touch the texts.
 */
#include "widgets/history_row_card.h"

#include "theme/app_theme.h"
#include "theme/theme_tokens.h"
#include "widgets/flow_layout.h"
#include "widgets/history_details_kit.h"
#include "widgets/history_list_page.h"
#include "widgets/learning_mode_badge.h"
#include "widgets/pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// A label that shows its text in at most `lines` lines of the width it is given, the last one
// ending with "…" when the text is longer: it never asks for more width than it has.
class HistoryRowCard::ElidedLabel final : public QLabel
{
public:
    ElidedLabel(QString full, int lines, const QString &role, QWidget *parent)
        : QLabel(parent)
        , m_full(std::move(full))
        , m_lines(lines)
    {
        setProperty("role", role);
        // Without this, QLabel's automatic detection would render a text that looks like markup as
        // rich text.
        setTextFormat(Qt::PlainText);
        // Ignored keeps the text's own width out of the layout's minimum; the height is fixed
        // later, once the lines are counted.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(m_full);
    }

    void setAvailableWidth(int width)
    {
        // m_width starts at 0, so the first positive width gets through; after that an unchanged
        // width costs no new text layout.
        if (width <= 0 || width == m_width)
            return;
        m_width = width;
        const QString shown = elideLines(m_full, font(), width, m_lines);
        setText(shown);
        // elideLines() leaves no line feeds but its own, so feeds plus one is the number of lines:
        // with a line spacing of 16, two lines give 34 px.
        setFixedHeight(fontMetrics().lineSpacing() * int(shown.count(u'\n') + 1) + 2);
    }

private:
    // The text cut to `lines` lines of `width` px, the last one ending with an ellipsis when cut.
    static QString elideLines(const QString &text, const QFont &font, int width, int lines)
    {
        // Each line feed becomes one blank, so lines break only for width and offsets in the
        // layout match those in flat.
        const QString flat = QString(text).replace(u'\n', u' ');
        QTextLayout layout(flat, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); // a long word breaks too
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList out;
        for (int i = 0; i < lines; ++i) {
            QTextLine line = layout.createLine();
            // A short text runs out before the limit and gives fewer lines.
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            const int start = line.textStart();
            // The last allowed line takes all the remaining text, not just what the layout fitted
            // in it; otherwise elidedText() could not tell that more follows. A rest that fits
            // comes back unchanged.
            if (i == lines - 1) {
                const QFontMetrics metrics(font);
                out << metrics.elidedText(flat.mid(start), Qt::ElideRight, width);
            } else {
                out << flat.mid(start, line.textLength()).trimmed();
            }
        }
        layout.endLayout();
        return out.join(u'\n');
    }

    QString m_full;
    int m_lines;
    int m_width = 0;
};

HistoryRowCard::HistoryRowCard(const HistoryListRow &row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
{
    using namespace theme;
    setObjectName(u"row_"_s + row.id);
    // A QWidget subclass needs this for a style sheet's background to be painted.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::m, spacing::s, spacing::m, spacing::s);
    column->setSpacing(spacing::xs);
    auto *head = new QHBoxLayout;
    QLabel *time = historykit::label(u"caption"_s, this, u"rowTime"_s);
    time->setText(HistoryListPage::rowTime(row.time));
    head->addWidget(time);
    if (row.learning) {
        Pill *badge = LearningModeBadge::small(this);
        badge->setObjectName(u"learningBadge"_s);
        head->addWidget(badge);
    }
    // The stretch holds the time and learning badge at the left and pushes the row's badge to the
    // right edge.
    head->addStretch();
    if (!row.badge.isEmpty()) {
        auto *badge = new Pill(row.badge, color(colors::primary), Pill::Look::Tinted,
                               Pill::Size::Small, this);
        badge->setObjectName(u"rowBadge"_s);
        head->addWidget(badge);
    }
    column->addLayout(head);
    m_text = new ElidedLabel(row.text, row.textLines, u"link"_s, this);
    m_text->setObjectName(u"rowText"_s);
    column->addWidget(m_text);
    if (!row.caption.isEmpty()) {
        m_caption = new ElidedLabel(row.caption, 1, u"caption"_s, this);
        m_caption->setObjectName(u"rowCaption"_s);
        column->addWidget(m_caption);
    }
    if (!row.chips.isEmpty()) {
        auto *chips = new QWidget(this);
        chips->setObjectName(u"rowChips"_s);
        auto *flow = new FlowLayout(chips, 0, spacing::xs, spacing::xs);
        for (const QString &engine : row.chips)
            flow->addWidget(new Pill(engine, color(colors::success), Pill::Look::Tinted,
                                     Pill::Size::Small, chips));
        column->addWidget(chips);
    }
    setSelected(false);
}

void HistoryRowCard::setSelected(bool selected)
{
    // m_selectedSet lets the constructor's setSelected(false) through although m_selected is
    // already false; otherwise a new card would get no surface variant.
    if (m_selectedSet && selected == m_selected)
        return;
    m_selectedSet = true;
    m_selected = selected;
    setProperty("selected", selected);
    // Tint and surface exclude each other: setting one clears the other.
    AppTheme::setVariant(this, "tint", selected ? u"info"_s : QString());
    AppTheme::setVariant(this, "surface", selected ? QString() : u"card"_s);
}

int HistoryRowCard::fitTo(int width)
{
    // The labels go first, because their fixed heights enter the height measured below. With
    // margins of 12 on both sides, a width of 300 leaves them 276.
    const QMargins margins = layout()->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    m_text->setAvailableWidth(inner);
    if (m_caption)
        m_caption->setAvailableWidth(inner);
    setFixedWidth(width);
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                         : sizeHint().height();
}
