// The entry card's previews by kind (text and code, image, file) and their floating buttons.
#include "i18n/translation_lookup.h"
#include "pages/clipboard_history/clipboard_card_parts.h"
#include "pages/clipboard_history/clipboard_entry_card.h"
#include "pages/clipboard_history/clipboard_history_page.h"
#include "pages/clipboard_history/clipboard_image_loader.h"
#include "pages/clipboard_history/clipboard_preview_rules.h"
#include "pages/clipboard_history/selectable_highlight_view.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcorotask.h>

using namespace Qt::StringLiterals;
using namespace clipboard_history;

namespace {

// Builds the widget tree that shows an entry inside its card, one builder per kind of content. A
// builder fills m_shownText and returns the widget; the text and image builders also set
// m_previewBox first and then ask for the floating buttons, which are created as children of that
// box. Hover, tap and resize callbacks read m_item when they fire, not when the preview is built.
// A floating button carries just a string key, which triggerFloatingButton turns into a call on
// the page. The page holds the expanded and decoded-link state that the builders read.
const QColor kTextColor(0x212121);
constexpr int kPreviewRadius = 8;
constexpr int kFloatingSize = 22;
// Added as spacing after the content inside the scroll area, so it is scrolled past and not always
// on screen.
constexpr int kBottomSpace = 40; // under an expanded text, so the buttons cover nothing
constexpr int kImageHeight = 180; // an image preview's height at most
// Large enough that the height of 180 nearly always decides the scale; only extremely wide
// pictures meet this limit.
constexpr int kImageBound = 10'000; // its width is bounded by the card alone

// One floating button before it is drawn. The key does three jobs: it is translated for the
// tooltip, names the widget, and selects the action in triggerFloatingButton, so a new key needs a
// branch there too.
struct FloatingAction
{
    QString key; // tooltip key, also the button's object name
    QString icon;
    QColor color;
};

} // namespace

// Builds a plain label or a highlighted code view, placed straight in the box or in a scroll area
// when the entry is expanded and long. m_textLabel is set only for non-code content and
// m_expandedArea only in the scrolling form, so other code has to accept null for either.
QWidget *ClipboardEntryCard::buildTextPreview()
{
    const bool expanded = m_page.isExpanded(m_item.id);
    m_shownText = previewText(m_item, expanded, m_page.decodedLinks());
    auto *box = new RoundedBox(kPreviewFill, kPreviewRadius, this);
    box->setObjectName(u"textPreview"_s);
    m_previewBox = box;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(theme::spacing::m, theme::spacing::s, theme::spacing::m,
                               theme::spacing::s);
    // The entry shown at the time: the preview stays when the card shows another one.
    box->onHover = [this](bool hovered) {
        m_page.setHovered(m_item.id, hovered);
    };
    box->onTap = [this] {
        // Passes a separate QString, so the argument stays valid during the call even if m_item is
        // changed or the card goes away.
        m_page.copyItem(QString(m_item.id));
    };
    // A new width wraps the text differently, so the length is judged again before the buttons are
    // placed.
    box->onResize = [this] {
        updateLong();
        placeFloating();
    };

    // Code counts as long by length alone; text is measured at the box's width once laid out.
    m_long = isLongPreview(m_shownText, m_item.contentType, pixelFont(theme::fontSize::body),
                           textWidth());
    const bool code = m_item.contentType == ContentType::code;
    // Captures locals by reference, so it may only be called while this function runs. The parent
    // is a parameter because the content sits either in the box itself or in the scroll area's
    // inner widget.
    auto contentWidget = [&](QWidget *parent) -> QWidget * {
        if (code) {
            CodeTheme codeTheme = SelectableHighlightView::defaultTheme();
            // Replaces the theme's own background so the code view blends into the grey box around
            // it.
            codeTheme[u"root"_s].background = kPreviewFill;
            return new SelectableHighlightView(m_shownText, codeTheme, parent);
        }
        QLabel *label = selectableText(m_shownText, theme::fontSize::body, kTextColor, parent);
        label->setObjectName(u"previewText"_s);
        m_textLabel = label;
        return label;
    };

    // Both conditions count: an entry the page marks as expanded but whose text is short gets the
    // plain layout, with no scroll area.
    if (expanded && m_long) {
        m_expandedArea = new QScrollArea(box);
        m_expandedArea->setObjectName(u"expandedArea"_s);
        m_expandedArea->setFrameShape(QFrame::NoFrame);
        m_expandedArea->setWidgetResizable(true);
        m_expandedArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The area shows on the preview box's own grey.
        QPalette fill = m_expandedArea->palette();
        fill.setColor(QPalette::Window, kPreviewFill);
        fill.setColor(QPalette::Base, kPreviewFill);
        m_expandedArea->setPalette(fill);
        m_expandedArea->viewport()->setPalette(fill);
        m_expandedArea->viewport()->setAutoFillBackground(true);
        auto *inner = new QWidget;
        inner->setPalette(fill);
        inner->setAutoFillBackground(true);
        auto *innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(0, 0, 0, 0);
        innerLayout->setSpacing(0);
        innerLayout->addWidget(contentWidget(inner));
        innerLayout->addSpacing(kBottomSpace);
        // The scroll area takes ownership of the inner widget here, which is why that was created
        // without a parent. Its layout is already filled, so the size hint read below covers the
        // text and the bottom space.
        m_expandedArea->setWidget(inner);
        m_expandedArea->setMaximumHeight(kExpandedMaxHeight);
        // The minimum follows the content up to the limit: content of 300 px gives a minimum of
        // 300, while 900 px gives 500, equal to the maximum, which fixes the height.
        const int wanted = inner->sizeHint().height();
        m_expandedArea->setMinimumHeight(std::min(wanted, kExpandedMaxHeight));
        layout->addWidget(m_expandedArea);
        connect(m_expandedArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { updateBar(); });
        // The range can change without the value moving, for example when the text wraps anew
        // after a resize, so both signals are needed to keep the bar current.
        connect(m_expandedArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this] { updateBar(); });
        m_floating = buildFloatingButtons(true);
    } else {
        layout->addWidget(contentWidget(box));
        // A collapsed text offers the expand button only when it is long.
        m_floating = buildFloatingButtons(m_long);
    }
    return box;
}

// Estimates the wrapping width from the page, since the card may have no useful width yet. The
// last term matches the left and right margins of the text box; a page narrower than the paddings
// gives 0, not a negative width.
int ClipboardEntryCard::textWidth() const
{
    // The text's width in a card of the page's width, before the card is laid out.
    return std::max(0, m_page.width() - 2 * 20 - 2 * theme::spacing::l - 2 * theme::spacing::m);
}

// Shows the file name, if there is one, above a box with the picture. The picture comes from the
// cache or arrives later from the loader; an unreadable header, a null cached image and a null
// loaded image all end in the same failure text.
QWidget *ClipboardEntryCard::buildImagePreview()
{
    auto *column = new QWidget(this);
    column->setObjectName(u"imagePreview"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme::spacing::s);
    const QString path = m_item.filePath.value_or(QString());
    const QString name = decodedFileName(path);
    m_shownText = name;
    if (!name.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::spacing::s);
        row->addWidget(
                MaterialIcon::label(u"image"_s, theme::color(theme::colors::primary), 18, column));
        QLabel *title = selectableText(name, 13, kTextColor, column, true);
        title->setWordWrap(false);
        title->setObjectName(u"fileName"_s);
        row->addWidget(title, 1);
        layout->addLayout(row);
    }
    auto *box = new RoundedBox(kPreviewFill, kPreviewRadius, column);
    box->setObjectName(u"imageBox"_s);
    m_previewBox = box;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(theme::spacing::m, 10, theme::spacing::m, 10);
    auto *image = new QLabel(box);
    image->setObjectName(u"image"_s);
    image->setAlignment(Qt::AlignCenter);
    image->setFont(pixelFont(theme::fontSize::body));
    const QString local = safeDecodeComponent(path);
    // Only the header is read here, for the room the picture takes; the picture itself is
    // decoded off the interface thread.
    QImageReader reader(local);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Also replaces m_shownText, so shownText() reports the failure message in place of the file
    // name. The label is a parameter because the late callback must pass its guarded pointer.
    const auto failed = [this](QLabel *label) {
        label->setText(localizedText(u"image_load_failed"_s));
        m_shownText = localizedText(u"image_load_failed"_s);
    };
    if (!full.isValid()) {
        failed(image);
    } else {
        // A 4000x3000 picture becomes 240x180. A 30000x300 one would be 18000 wide at that height,
        // so the width limit wins and it becomes 10000x100. Pictures up to 180 px high keep their
        // size.
        const QSize shown = full.height() > kImageHeight
                ? full.scaled(QSize(kImageBound, kImageHeight), Qt::KeepAspectRatio)
                : full;
        // Reserves the final height before the pixels arrive, so the card does not jump when a
        // picture is loaded later: 180 for the 4000x3000 picture, 50 for one of 100x50.
        image->setMinimumHeight(std::min(shown.height(), kImageHeight));
        image->setMaximumHeight(kImageHeight);
        const QSize bound(kImageBound, kImageHeight);
        // An empty optional means nothing is cached and a load is started; a cached null image
        // shows the failure without loading again.
        if (const std::optional<QImage> kept = cachedScaledImage(local, bound); kept) {
            if (kept->isNull())
                failed(image);
            else
                image->setPixmap(QPixmap::fromImage(*kept));
        } else {
            // Both pointers become null when their widgets are deleted. The comparison with
            // m_preview in the callback also covers a replaced preview that still exists, so a
            // late result cannot overwrite m_shownText of the newer one.
            QPointer<QLabel> target(image);
            QPointer<QWidget> preview(column);
            QCoro::connect(loadScaledImage(local, bound), image,
                           [this, target, preview, failed](QImage picture) {
                               // A preview built again since has a label of its own. A picture
                               // read at once comes while this one is still being built.
                               if (!target || !preview || (m_preview && m_preview != preview))
                                   return;
                               if (picture.isNull())
                                   failed(target);
                               else
                                   target->setPixmap(QPixmap::fromImage(picture));
                           });
        }
    }
    boxLayout->addWidget(image);
    // The picture's 180 px plus the 10 px margins above and below.
    box->setMaximumHeight(200);
    box->setCursor(Qt::PointingHandCursor);
    box->onHover = [this](bool hovered) {
        m_page.setHovered(m_item.id, hovered);
    };
    box->onResize = [this] {
        placeFloating();
    };
    layout->addWidget(box);
    // Must come after m_previewBox is set, otherwise no buttons are made. Pictures are never
    // expandable, hence false.
    m_floating = buildFloatingButtons(false);
    return column;
}

// Shows the file name, its full path and one bottom row. Unlike the other builders it sets neither
// m_previewBox nor m_floating: its action is an ordinary button in the layout, visible without
// hovering.
QWidget *ClipboardEntryCard::buildFilePreview()
{
    auto *box = new RoundedBox(kPreviewFill, kPreviewRadius, this);
    box->setObjectName(u"filePreview"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(theme::spacing::m, 10, theme::spacing::m, 10);
    layout->setSpacing(theme::spacing::s);
    const QString path = m_item.filePath.value_or(QString());
    auto *row = new QHBoxLayout;
    row->setSpacing(theme::spacing::s);
    row->addWidget(
            MaterialIcon::label(u"description"_s, theme::color(theme::colors::primary), 24, box));
    QLabel *name =
            selectableText(decodedFileName(path), theme::fontSize::body, kTextColor, box, true);
    name->setWordWrap(false);
    name->setObjectName(u"fileName"_s);
    row->addWidget(name, 1);
    layout->addLayout(row);
    QLabel *full = selectableText(safeDecodeComponent(path), theme::fontSize::caption,
                                  theme::color(theme::colors::textSecondary), box);
    full->setObjectName(u"filePath"_s);
    // At most two lines.
    full->setMaximumHeight(QFontMetrics(full->font()).lineSpacing() * 2 + 2);
    layout->addWidget(full);
    m_shownText = decodedFileName(path);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    // The file's existence is checked once, while building; the row then holds either the button
    // or the error label until the preview is built again.
    if (m_item.fileExists()) {
        auto *reveal = new QToolButton(box);
        reveal->setObjectName(u"showInFolder"_s);
        reveal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        reveal->setAutoRaise(true);
        reveal->setCursor(Qt::PointingHandCursor);
        reveal->setIcon(MaterialIcon::icon(u"folder_open"_s, theme::color(theme::colors::primary)));
        reveal->setIconSize(QSize(16, 16));
        reveal->setText(localizedText(u"show_in_folder"_s));
        QPalette colors = reveal->palette();
        colors.setColor(QPalette::ButtonText, theme::color(theme::colors::primary));
        reveal->setPalette(colors);
        // The click handler keeps its own copy of the entry and a page pointer, so it reads no
        // member of the card when it runs.
        const ClipboardHistoryItem item = m_item;
        ClipboardHistoryPage *page = &m_page;
        connect(reveal, &QToolButton::clicked, this,
                [page, item] { page->openFileLocation(item); });
        bottom->addWidget(reveal);
    } else {
        QLabel *missing = plainLabel(localizedText(u"file_not_exist"_s), theme::fontSize::caption,
                                     theme::color(theme::colors::error), box);
        missing->setObjectName(u"fileNotExist"_s);
        bottom->addWidget(missing);
    }
    layout->addLayout(bottom);
    return box;
}

// Collects the actions that fit the entry, then draws them as a row over the preview box. Returns
// null when there are no actions or no box. Keys are appended to m_floatingKeys, not replaced, so
// the list has to be empty before a new preview is built.
QWidget *ClipboardEntryCard::buildFloatingButtons(bool canExpand)
{
    QList<FloatingAction> actions;
    const bool link = m_item.contentType == ContentType::link;
    const bool image = m_item.contentType == ContentType::image && m_item.filePath;
    if (link) {
        actions.append({u"open_in_browser"_s, u"open_in_new"_s, QColor(0x4FC3F7)});
        const bool decoded = m_page.decodedLinks();
        // The key names what a click will do, not the present state: while links are shown
        // decoded, the button offers the encoded form.
        actions.append({decoded ? u"show_encoded_link"_s : u"show_decoded_link"_s,
                        decoded ? u"link"_s : u"link_off"_s, QColor(0x9575CD)});
    }
    if (image) {
        actions.append({u"preview_image"_s, u"zoom_in"_s, QColor(0x9C27B0)});
        actions.append({u"open_location"_s, u"folder_open"_s, QColor(0x4DB6AC)});
    }
    // Comes after the link actions, so an expandable link gets three buttons: open, encoded or
    // decoded, and expand or collapse.
    if (canExpand && m_item.textContent) {
        const bool expanded = m_page.isExpanded(m_item.id);
        actions.append({expanded ? u"collapse"_s : u"expand"_s,
                        expanded ? u"unfold_less"_s : u"unfold_more"_s, QColor(0x4DB6AC)});
    }
    if (actions.isEmpty() || !m_previewBox)
        return nullptr;

    // A child of the box but not part of its layout, so it floats over the content and takes no
    // room; placeFloating() has to position it.
    auto *bar = new RoundedBox(Qt::transparent, 20, m_previewBox);
    bar->setObjectName(u"floatingButtons"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const FloatingAction &action : actions) {
        auto *button = new QToolButton(bar);
        button->setObjectName(action.key);
        button->setToolTip(localizedText(action.key));
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoRaise(true);
        button->setFixedSize(kFloatingSize, kFloatingSize);
        // A white 12 px icon on a disc of the button's colour.
        QPixmap disc(kFloatingSize * devicePixelRatioF(), kFloatingSize * devicePixelRatioF());
        disc.setDevicePixelRatio(devicePixelRatioF());
        disc.fill(Qt::transparent);
        {
            // The scope ends the painter before the pixmap is turned into an icon.
            QPainter painter(&disc);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            QColor shadow = action.color;
            shadow.setAlphaF(0.3);
            painter.setBrush(shadow);
            painter.drawEllipse(QRectF(0, 1, kFloatingSize, kFloatingSize - 1));
            painter.setBrush(action.color);
            // The disc covers x 1 to 21 and y 0 to 20, leaving the fainter ellipse visible as a
            // shadow at its lower edge. Its centre is (11, 10), so the 12 px icon starts at (5,
            // 4).
            painter.drawEllipse(QRectF(1, 0, kFloatingSize - 2, kFloatingSize - 2));
            painter.drawPixmap(
                    5, 4, MaterialIcon::pixmap(action.icon, Qt::white, 12, devicePixelRatioF()));
        }
        button->setIcon(QIcon(disc));
        button->setIconSize(QSize(kFloatingSize, kFloatingSize));
        // The handler needs its own copy, because the action belongs to a local list that is gone
        // when the click comes.
        const QString key = action.key;
        connect(button, &QToolButton::clicked, this, [this, key] { triggerFloatingButton(key); });
        row->addWidget(button);
        m_floatingKeys.append(action.key);
    }
    // No layout sizes the bar, so it takes its own size here. It starts hidden, and
    // floatingButtons() returns an empty list until it is shown.
    bar->adjustSize();
    bar->hide();
    return bar;
}

// Maps a button's key to the page call; an unknown key does nothing. The expand and collapse keys
// share one toggle, as do the two link keys, so the page's current state decides the result.
void ClipboardEntryCard::triggerFloatingButton(const QString &key)
{
    // Copied because a page call may rebuild this card or change m_item while the entry is still
    // in use as an argument.
    const ClipboardHistoryItem item = m_item;
    ClipboardHistoryPage &page = m_page;
    if (key == u"open_in_browser"_s)
        page.openLink(item);
    else if (key == u"show_encoded_link"_s || key == u"show_decoded_link"_s)
        page.toggleDecodedLinks(); // rebuilds this card too: nothing of it is used afterwards
    else if (key == u"preview_image"_s)
        page.showImageDialog(item);
    else if (key == u"open_location"_s)
        page.openFileLocation(item);
    else if (key == u"expand"_s || key == u"collapse"_s)
        page.toggleExpanded(item.id);
}

QStringList ClipboardEntryCard::floatingButtons() const
{
    // isVisibleTo asks whether the bar would show if the card were shown, so the answer does not
    // depend on the window being on screen.
    return m_floating && m_floating->isVisibleTo(const_cast<ClipboardEntryCard *>(this))
            ? m_floatingKeys
            : QStringList();
}

QString ClipboardEntryCard::shownText() const
{
    return m_shownText;
}
