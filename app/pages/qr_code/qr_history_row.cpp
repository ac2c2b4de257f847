/*
 * Builds the rows of the history lists and the hint for an empty list. The set of callbacks handed
 * to a row decides its layout: a button appears only for a callback that is set, and the download
 * callback also brings the thumbnail. The title is cut to the label's width when the row is built
 * and again on each resize, from the full text kept in the row's entry.
 */
#include "pages/qr_code/qr_history_row.h"

#include "i18n/translation_lookup.h"
#include "pages/qr_code/qr_code_view.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The text cut to `lines` lines of `width`, the last one ending in an ellipsis when cut.
QString elideLines(const QString &text, const QFont &font, int width, int lines)
{
    // Without a usable width there is nothing to break lines against, so the text is returned
    // whole.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString shown;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line takes all the text that is left, not just what the layout put on
        // it, so that elidedText can see the overflow and add the ellipsis. With 100 characters,
        // two lines and 40 fitting on the first, characters 0 to 39 are copied and the remaining
        // 60 are cut to the width.
        if (i == lines - 1 || line.textStart() + line.textLength() >= text.size()) {
            shown += QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight,
                                                   width);
            break;
        }
        // The explicit line break keeps the label at these break points, since its own word wrap
        // is off.
        shown += text.mid(line.textStart(), line.textLength()).trimmed() + u'\n';
    }
    layout.endLayout();
    return shown;
}

QToolButton *rowActionButton(const QString &icon, const QString &objectName, const QString &tooltip,
                             QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(MaterialIcon::icon(icon, theme::color(theme::colors::textSecondary)));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    return button;
}

} // namespace

QrHistoryRow::QrHistoryRow(const QrHistoryItem &item, Actions actions, QWidget *parent)
    : QFrame(parent)
    , m_item(item)
    , m_actions(std::move(actions))
    , m_title(new QLabel(this))
{
    setObjectName(u"qrHistoryRow"_s);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(theme::spacing::s, theme::spacing::s, theme::spacing::s,
                               theme::spacing::s);
    layout->setSpacing(theme::spacing::m);
    // From here on only m_actions may be read; the parameter was moved from in the initializer
    // list.
    if (m_actions.download) {
        // The thumbnail keeps the encoder's own look and level, not the page's style.
        QrStyle plain;
        plain.ecl = QrStyle::kDefaultLibraryLevel;
        auto *thumbnail = new QrCodeView(kThumbnailSide, this);
        thumbnail->setObjectName(u"qrThumbnail"_s);
        thumbnail->setCode(item.text, plain, {}, 0.0, false);
        layout->addWidget(thumbnail);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title->setObjectName(u"qrHistoryTitle"_s);
    // The text is user content: with automatic format detection, an entry containing markup would
    // be rendered as rich text instead of shown as it is.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(false);
    m_title->setMinimumWidth(40);
    // Ignored keeps the text's own width out of the layout, so a long entry cannot widen the row;
    // the label gets what the thumbnail and buttons leave, but at least 40 pixels.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AppTheme::setVariant(m_title, "role", u"link"_s);
    auto *date = new QLabel(formatTime(item.createdAt), this);
    date->setObjectName(u"qrHistoryDate"_s);
    AppTheme::setVariant(date, "role", u"caption"_s);
    texts->addWidget(m_title);
    texts->addWidget(date);
    layout->addLayout(texts, 1);
    if (m_actions.download) {
        auto *button = rowActionButton(u"download"_s, u"qrRowDownload"_s,
                                       localizedText(u"download_qr_code"_s), this);
        // Called without a check, because the button exists only when the callback is set; copy
        // and remove work the same way.
        connect(button, &QToolButton::clicked, this, [this] { m_actions.download(); });
        layout->addWidget(button);
    }
    if (m_actions.copy) {
        auto *button =
                rowActionButton(u"content_copy"_s, u"qrRowCopy"_s, localizedText(u"copy"_s), this);
        connect(button, &QToolButton::clicked, this, [this] { m_actions.copy(); });
        layout->addWidget(button);
    }
    if (m_actions.remove) {
        auto *button =
                rowActionButton(u"delete"_s, u"qrRowDelete"_s, localizedText(u"delete"_s), this);
        connect(button, &QToolButton::clicked, this, [this] { m_actions.remove(); });
        layout->addWidget(button);
    }
    elideTitle();
}

QString QrHistoryRow::formatTime(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    // The year is appended as a plain number, so it is not padded to four digits.
    return QString::number(local.date().year()) + local.toString(u"-MM-dd HH:mm"_s);
}

void QrHistoryRow::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Qt delivers the release to the widget that took the press even after the pointer has left
    // it, so the position test lets the user cancel a click by dragging off the row. The tap comes
    // last and nothing touches the row after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && m_actions.tap) {
        m_actions.tap();
    }
}

void QrHistoryRow::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    elideTitle();
}

void QrHistoryRow::elideTitle()
{
    m_title->setToolTip(QString());
    // Starts from the entry's full text, not from what the label shows, so a row that grows wider
    // gets back the words it had lost.
    m_title->setText(elideLines(m_item.text, m_title->font(), m_title->width(), 2));
}

QWidget *makeQrEmptyHint(const QString &text, QWidget *parent)
{
    auto *hint = new QWidget(parent);
    hint->setObjectName(u"qrEmptyHint"_s);
    auto *layout = new QVBoxLayout(hint);
    // Equal stretches above and below keep the icon and text in the vertical middle.
    layout->addStretch(1);
    auto *icon = new QLabel(hint);
    icon->setPixmap(MaterialIcon::pixmap(u"qr_code"_s, theme::color(theme::colors::textHint), 64,
                                         hint->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto *label = new QLabel(text, hint);
    label->setAlignment(Qt::AlignCenter);
    AppTheme::setVariant(label, "role", u"caption"_s);
    layout->addWidget(icon);
    layout->addWidget(label);
    layout->addStretch(1);
    return hint;
}
