/*
 * Shows the system notices as a list of cards and their pictures enlarged in a dialog. The page
 * mirrors the provider: its `changed` signal leads to `rebuild()`, which picks the loading, error,
 * empty or list view, while clicks go back to the provider as detached tasks. Tiles and dialog
 * share the page's one image loader, which keeps results by address, so a picture fetched for a
 * tile is at hand when enlarged. A user of the loader first asks for the image, then for a
 * failure, and otherwise calls `load()` and waits for `loaded`.
 */
#include "pages/notice/notice_page.h"

#include "core/detach.h"
#include "i18n/translation_lookup.h"
#include "models/notice.h"
#include "providers/notice_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/own_window.h"
#include "widgets/page_window.h"
#include "widgets/plain_label.h"
#include "widgets/release_later.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The values are the page indexes of `m_body`, so they must keep the order in which the
// constructor adds the spinner, error, empty and list widgets. A new state needs its widget added
// at the same position.
enum BodyState {
    Loading,
    Failed,
    Empty,
    List
};

QString css(const theme::ColorToken &token)
{
    return theme::cssColor(theme::color(token));
}

} // namespace

// Images

NoticeImageLoader::NoticeImageLoader(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{}

bool NoticeImageLoader::isFetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http"_s || scheme == u"https"_s);
}

// None does not say why: the picture may be unrequested, still running or failed, so callers ask
// `hasFailed()` next. The key is the address exactly as written, without any normalising.
std::optional<QPixmap> NoticeImageLoader::image(const QString &url) const
{
    const auto it = m_images.constFind(url);
    return it == m_images.cend() ? std::nullopt : std::optional(*it);
}

// An address is in at most one of the three containers: running first, then either loaded or
// failed. Asking again for a known one does nothing and emits nothing, so a failed address is not
// tried again and two tiles with the same address share one download.
void NoticeImageLoader::load(const QString &url)
{
    if (m_images.contains(url) || m_failed.contains(url) || m_running.contains(url))
        return;
    const QUrl address(url, QUrl::StrictMode);
    if (!isFetchable(address)) {
        m_failed.insert(url);
        // Reported from the event loop rather than from inside `load()`, so that a refused address
        // behaves like a failed download and the caller has finished its own work when the signal
        // comes. With `this` as context the call is dropped if the loader is gone.
        QTimer::singleShot(0, this, [this, url] { Q_EMIT loaded(url); });
        return;
    }
    m_running.insert(url);
    QNetworkReply *reply = m_network->get(QNetworkRequest(address));
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, url](qint64 received, qint64 total) { Q_EMIT progress(url, received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        // Deleted later because this code runs inside the reply's own signal.
        reply->deleteLater();
        m_running.remove(url);
        QPixmap pixmap;
        // A reply that arrives well but cannot be decoded as a picture counts as failed too.
        if (reply->error() == QNetworkReply::NoError && pixmap.loadFromData(reply->readAll()))
            m_images.insert(url, pixmap);
        else
            m_failed.insert(url);
        // Comes last, after the containers are updated: listeners respond by asking `image()` and
        // `hasFailed()`, and must find the outcome there.
        Q_EMIT loaded(url);
    });
}

NoticeImageView::NoticeImageView(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(200, 150);
    // All the room the dialog has; the image is fitted to it, never the other way round.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Every new picture starts fitted and centred, whatever zoom and offset the one before was left
// with.
void NoticeImageView::setImage(const QPixmap &image)
{
    m_image = image;
    m_message.clear();
    m_zoom = 1.0;
    m_offset = {};
    unsetCursor();
    update();
}

void NoticeImageView::setMessage(const QString &text)
{
    // Dropping the picture is what makes `paintEvent()` draw the text; it also turns off wheel,
    // drag and double-click, which check for a null image.
    m_image = QPixmap();
    m_message = text;
    m_zoom = 1.0;
    m_offset = {};
    unsetCursor();
    update();
}

// The picture's size at zoom 1, as large as fits with its proportions kept. A 400x200 picture in
// an 800x600 view becomes 800x400, so small pictures are enlarged too.
QSizeF NoticeImageView::fittedSize() const
{
    if (m_image.isNull())
        return {};
    const QSizeF source = m_image.deviceIndependentSize();
    return source.scaled(QSizeF(size()), Qt::KeepAspectRatio);
}

// `m_offset` is measured from the view's centre to the picture's. With the 800x400 fit above, zoom
// 2 and no offset, the size is 1600x800 and the top left corner lies at (-400, -100), outside the
// 800x600 view.
QRectF NoticeImageView::imageRect() const
{
    const QSizeF shown = fittedSize() * m_zoom;
    const QPointF centre = QRectF(rect()).center() + m_offset;
    return {centre - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

void NoticeImageView::setZoom(double zoom, const QPointF &anchor)
{
    if (m_image.isNull())
        return;
    // Limited before the offset is worked out, since the ratio below must use the zoom that will
    // really apply. `m_zoom` is at least 1 while a picture is shown, so dividing by it is fine.
    zoom = std::clamp(zoom, 1.0, kMaxZoom);
    // The point under `anchor` stays under it.
    const QPointF centre = QRectF(rect()).center();
    // The vector from the picture's centre to the anchor grows with the zoom, and the centre moves
    // back to make up for it. In an 800x600 view, going from 1 to 2 at (600, 300) turns (200, 0)
    // into (400, 0), so the offset becomes (-200, 0).
    const QPointF fromCentre = anchor - centre - m_offset;
    m_offset = anchor - centre - fromCentre * (zoom / m_zoom);
    m_zoom = zoom;
    // Takes precedence over the anchor: near an edge, or when zooming out, the picture may shift
    // under the pointer so that no needless gap opens.
    clampOffset();
    setCursor(m_zoom > 1.0 ? Qt::OpenHandCursor : Qt::ArrowCursor);
    update();
}

// Half of what sticks out is how far the picture may move either way. At 1600x800 in an 800x600
// view that is 400 sideways and 100 up or down. A side that fits gets 0 and is centred, so
// returning to zoom 1 also undoes any drag.
void NoticeImageView::clampOffset()
{
    const QSizeF shown = fittedSize() * m_zoom;
    const double spareX = std::max(0.0, (shown.width() - width()) / 2);
    const double spareY = std::max(0.0, (shown.height() - height()) / 2);
    m_offset.setX(std::clamp(m_offset.x(), -spareX, spareX));
    m_offset.setY(std::clamp(m_offset.y(), -spareY, spareY));
}

void NoticeImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The source rectangle is in the pixmap's real pixels, hence `size()` here, while the target
    // was worked out from the device independent size. Mixing the two would crop pictures with a
    // pixel ratio other than 1.
    painter.drawPixmap(imageRect(), m_image, QRectF(QPointF(), QSizeF(m_image.size())));
}

void NoticeImageView::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 for one step of an ordinary wheel, and finer devices send fractions: 60 is
    // half a notch and multiplies the zoom by the square root of `kWheelStep`. As a power, a notch
    // up and a notch down cancel out within the zoom's limits.
    const double notches = event->angleDelta().y() / 120.0;
    if (m_image.isNull() || notches == 0) {
        // Ignored events go on to the parent, so a purely sideways wheel is not swallowed.
        event->ignore();
        return;
    }
    setZoom(m_zoom * std::pow(kWheelStep, notches), event->position());
    event->accept();
}

void NoticeImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_image.isNull()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Two positions are kept: `m_dragFrom` advances with each move of a zoomed picture, while
    // `m_pressAt` stays for measuring the swipe at release.
    m_dragFrom = event->position();
    m_pressAt = event->position();
    if (m_zoom > 1.0)
        setCursor(Qt::ClosedHandCursor);
}

void NoticeImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || m_zoom <= 1.0)
        return;
    // Adds only the distance since the last move, then limits the sum, so the picture stops at its
    // edge and follows again as soon as the pointer turns back.
    m_offset += event->position() - *m_dragFrom;
    m_dragFrom = event->position();
    clampOffset();
    update();
}

void NoticeImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragFrom || event->button() != Qt::LeftButton)
        return;
    m_dragFrom.reset();
    if (m_zoom > 1.0) {
        setCursor(Qt::OpenHandCursor);
        return;
    }
    // The fitted image does not move: a sideways drag turns the page.
    const QPointF moved = event->position() - m_pressAt;
    // Far enough, and more sideways than up or down. Moving 200 to the left and 50 down gives
    // (-200, 50) and, if 200 reaches `kSwipeDistance`, emits 1 for the next picture; moving right
    // emits -1.
    if (std::abs(moved.x()) >= kSwipeDistance && std::abs(moved.x()) > std::abs(moved.y()))
        Q_EMIT swiped(moved.x() < 0 ? 1 : -1);
}

void NoticeImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_image.isNull())
        return;
    // Any zoom above 1 goes back to the fitted view, otherwise the clicked spot is doubled. Qt
    // sends this event in place of the second press, so `m_dragFrom` stays unset and the release
    // that follows cannot count as a swipe.
    setZoom(m_zoom > 1.0 ? 1.0 : 2.0, event->position());
}

void NoticeImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The fitted size follows the view's size, so an offset that was allowed before may now leave
    // a gap.
    clampOffset();
}

// `urls` must hold at least one address, as `std::clamp` needs an upper limit no lower than 0. The
// index is worked out from `m_urls`, so that member must be declared before `m_index`. The loader
// is held by reference and has to outlive the dialog.
NoticeImageDialog::NoticeImageDialog(QStringList urls, int index, NoticeImageLoader &loader,
                                     QWidget *parent)
    : QDialog(parent)
    , m_urls(std::move(urls))
    , m_index(std::clamp(index, 0, int(m_urls.size()) - 1))
    , m_loader(loader)
{
    setObjectName(u"noticeImageDialog"_s);
    setModal(true);
    setStyleSheet(u"#noticeImageDialog { background: #1E1F22; } QLabel { color: white; }"_s);
    // Four fifths of the window the parent sits in: 1000x700 gives 800x560.
    if (parent)
        resize(parent->window()->size() * 0.8);
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout();
    m_position = widgets::plainLabel(QString(), u"font-size: 16px; color: white;"_s, this);
    m_position->setObjectName(u"imagePosition"_s);
    m_position->setWordWrap(false);
    header->addWidget(m_position, 1);
    auto *close = new QPushButton(this);
    close->setObjectName(u"closeImageButton"_s);
    close->setFlat(true);
    close->setIcon(MaterialIcon::icon(u"close"_s, Qt::white));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    layout->addLayout(header);

    // Side arrows turn the pages; so do the arrow keys.
    auto *row = new QHBoxLayout();
    // Adds its button to the row at once, so the calls around the picture decide the order on
    // screen. With a single picture the arrows are hidden; at the ends they stay, and
    // `setCurrentIndex()` ignores the step.
    const auto arrow = [this, row](const QString &icon, int step) {
        auto *button = new QPushButton(this);
        button->setFlat(true);
        button->setIcon(MaterialIcon::icon(icon, Qt::white));
        button->setVisible(m_urls.size() > 1);
        connect(button, &QPushButton::clicked, this,
                [this, step] { setCurrentIndex(m_index + step); });
        row->addWidget(button);
    };
    arrow(u"chevron_left"_s, -1);
    m_image = new NoticeImageView(this);
    m_image->setObjectName(u"enlargedImage"_s);
    connect(m_image, &NoticeImageView::swiped, this,
            [this](int step) { setCurrentIndex(m_index + step); });
    row->addWidget(m_image, 1);
    arrow(u"chevron_right"_s, 1);
    layout->addLayout(row, 1);
    // For a single picture `m_dots` is not made, which is why `updateImage()` tests it.
    if (m_urls.size() > 1) {
        m_dots = widgets::plainLabel(QString(), u"font-size: 14px;"_s, this);
        m_dots->setObjectName(u"imageDots"_s);
        m_dots->setWordWrap(false);
        m_dots->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_dots->setTextFormat(Qt::RichText);
        m_dots->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_dots);
    }
    // The loader also reports pictures of the page's tiles and of positions already left. Those
    // are skipped here; turning back to one finds it in the loader through `updateImage()`.
    connect(&m_loader, &NoticeImageLoader::loaded, this, [this](const QString &url) {
        if (url == m_urls.value(m_index))
            updateImage();
    });
    connect(&m_loader, &NoticeImageLoader::progress, this,
            [this](const QString &url, qint64 received, qint64 total) {
                // Qt gives -1 as the total when the server does not tell the size; the check keeps
                // that, and 0, out of the division. 512 of 2048 bytes shows 25%.
                if (url == m_urls.value(m_index) && total > 0 && !m_image->hasImage())
                    m_image->setMessage(localizedText(u"loading"_s) + u" "_s
                                        + QString::number(received * 100 / total) + u"%"_s);
            });
    updateImage();
}

void NoticeImageDialog::setCurrentIndex(int index)
{
    // The one gate for arrows, keys and swipes: steps past either end are dropped, without
    // wrapping round.
    if (index < 0 || index >= m_urls.size() || index == m_index)
        return;
    m_index = index;
    updateImage();
}

// Keys other than the two arrows go to QDialog, which closes the dialog on Escape.
void NoticeImageDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left)
        setCurrentIndex(m_index - 1);
    else if (event->key() == Qt::Key_Right)
        setCurrentIndex(m_index + 1);
    else
        QDialog::keyPressEvent(event);
}

void NoticeImageDialog::updateImage()
{
    m_position->setText(u"%1 / %2"_s.arg(m_index + 1).arg(m_urls.size()));
    if (m_dots) {
        QStringList dots;
        for (int i = 0; i < m_urls.size(); ++i)
            dots.append(i == m_index ? u"<span style='color:#FFFFFF'>●</span>"_s
                                     : u"<span style='color:#5A5D63'>●</span>"_s);
        m_dots->setText(dots.join(u' '));
    }
    const QString url = m_urls.value(m_index);
    if (const std::optional<QPixmap> image = m_loader.image(url)) {
        m_image->setImage(*image);
    } else if (m_loader.hasFailed(url)) {
        m_image->setMessage(localizedText(u"image_load_failed"_s));
    } else {
        m_image->setMessage(localizedText(u"loading"_s));
        // Harmless when a tile has already started this download: the loader then ignores the call
        // and its `loaded` signal serves both.
        m_loader.load(url);
    }
}

// The page

NoticePage::NoticePage(NoticeProvider &notices, std::function<void()> goBack, QWidget *parent)
    : QWidget(parent)
    , m_notices(notices)
    , m_goBack(std::move(goBack))
{
    setObjectName(u"noticePage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto *bar = new QHBoxLayout();
    bar->addStretch();
    m_markAll = new QPushButton(this);
    m_markAll->setObjectName(u"markAllReadButton"_s);
    m_markAll->setFlat(true);
    m_markAll->setIcon(MaterialIcon::icon(u"done_all"_s, theme::color(theme::colors::primary)));
    connect(m_markAll, &QPushButton::clicked, this,
            [this] { core::detach(m_notices.markAllAsRead()); });
    bar->addWidget(m_markAll);
    layout->addLayout(bar);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);
    // Loading.
    auto *spinner = widgets::plainLabel(
            localizedText(u"loading"_s),
            u"color: %1; font-size: 14px;"_s.arg(css(theme::colors::textSecondary)), m_body);
    spinner->setAlignment(Qt::AlignCenter);
    m_body->addWidget(spinner);
    // Error and empty states: icon, text, button.
    const auto state = [this](const QString &icon, const QColor &colour, QLabel *&text,
                              const QString &buttonKey, const char *name) {
        // `text` is handed back through the reference, because the two states fill it differently:
        // the error label gets its words in `rebuild()`, the empty one once, just below.
        auto *page = new QWidget(m_body);
        auto *column = new QVBoxLayout(page);
        column->addStretch();
        auto *iconLabel = new QLabel(page);
        iconLabel->setPixmap(MaterialIcon::pixmap(icon, colour, 56));
        iconLabel->setAlignment(Qt::AlignCenter);
        column->addWidget(iconLabel);
        text = widgets::plainLabel(
                QString(), u"color: %1; font-size: 15px;"_s.arg(theme::cssColor(colour)), page);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        auto *button = new QPushButton(localizedText(buttonKey), page);
        button->setObjectName(QLatin1StringView(name));
        connect(button, &QPushButton::clicked, this,
                [this] { core::detach(m_notices.fetchNotices()); });
        column->addWidget(button, 0, Qt::AlignHCenter);
        column->addStretch();
        m_body->addWidget(page);
    };
    state(u"error_outline"_s, theme::color(theme::colors::error), m_error, u"retry"_s,
          "retryButton");
    QLabel *empty = nullptr;
    state(u"notifications_none"_s, theme::color(theme::colors::textHint), empty, u"refresh"_s,
          "refreshButton");
    empty->setText(localizedText(u"no_system_notifications"_s));
    // The list.
    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listWidget = new QWidget(scroll);
    m_list = new QVBoxLayout(listWidget);
    m_list->setSpacing(kCardSpacing);
    m_list->setContentsMargins(0, 0, 0, 0);
    // The stretch stays the last item and pushes the cards to the top; `rebuild()` counts on it
    // being there when inserting.
    m_list->addStretch();
    scroll->setWidget(listWidget);
    m_body->addWidget(scroll);

    connect(&m_notices, &NoticeProvider::changed, this, &NoticePage::rebuild);
    // Shows what the provider holds already, so that the page is not blank until the fetch below
    // reports a change.
    rebuild();
    // Opening the page reloads the notices, after the first frame.
    QTimer::singleShot(0, this, [this] { core::detach(m_notices.fetchNotices()); });

    PageWindow::of(this).hideAfterClose = true;
    m_window = new OwnWindow(this, {kWindowSize, {}, {}, /*preventClose=*/true}, [this] {
        m_window->stopListening();
        // Going back may destroy this page; the window hides afterwards (`hideAfterClose`).
        const std::function<void()> goBack = m_goBack;
        // Called through the local copy because `m_goBack` would be destroyed together with the
        // page while still running. Nothing may touch `this` after the call.
        if (goBack)
            goBack();
    });
}

NoticePage::~NoticePage() = default;

// Takes milliseconds since 1970 in UTC and shows them in the user's time zone; 0 reads "1970-01-01
// 00:00" where that zone is UTC.
QString NoticePage::formatCreatedAt(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds)
            .toLocalTime()
            .toString(u"yyyy-MM-dd HH:mm"_s);
}

// Brings the page in line with the provider. Loading wins over an error, and an error over the
// list. The first two return before the cards are touched, so the old cards stay behind the other
// view until a result replaces them all.
void NoticePage::rebuild()
{
    const int unread = m_notices.getCurrentUnreadCount();
    m_markAll->setVisible(unread > 0);
    m_markAll->setText(localizedText(u"mark_all_as_read"_s) + u" ("_s + QString::number(unread)
                       + u")"_s);
    if (m_notices.isLoading()) {
        m_body->setCurrentIndex(Loading);
        return;
    }
    if (m_notices.error()) {
        m_error->setText(*m_notices.error());
        m_body->setCurrentIndex(Failed);
        return;
    }
    // A card may be inside its own click when the holder notifies.
    for (QWidget *card : std::as_const(m_cards))
        widgets::releaseLater(card);
    // Emptied at once, so that the next rebuild does not release the same cards a second time.
    m_cards.clear();
    if (m_notices.notices().isEmpty()) {
        m_body->setCurrentIndex(Empty);
        return;
    }
    for (const Notice &notice : m_notices.notices()) {
        QWidget *card = buildCard(notice);
        // Inserted just before the closing stretch, which keeps the provider's order: with two
        // cards and the stretch the count is 3, and the third card goes to index 2.
        m_list->insertWidget(m_list->count() - 1, card);
        m_cards.append(card);
    }
    m_body->setCurrentIndex(List);
}

// Makes a card without a parent; the list's layout adopts it when `rebuild()` inserts it. The card
// is a snapshot: a change of the read state shows only once a rebuild makes a new one.
QWidget *NoticePage::buildCard(const Notice &notice)
{
    auto *card = new QFrame();
    card->setObjectName(u"noticeCard"_s);
    // This property is how `eventFilter()` knows which notice was clicked.
    card->setProperty("noticeId", notice.id);
    card->setProperty("read", notice.isRead);
    card->setCursor(Qt::PointingHandCursor);
    const QString border =
            notice.isImportant ? css(theme::colors::error) : css(theme::colors::border);
    // Selected by object name so that the border does not spread to the labels inside. An
    // important unread notice gets the light blue background and a 2px border in the error colour,
    // a plain read one white and 1px.
    card->setStyleSheet(
            u"#noticeCard { background: %1; border: %2px solid %3; border-radius: 12px; }"_s
                    .arg(notice.isRead ? u"#FFFFFF"_s : u"#EFF6FF"_s)
                    .arg(notice.isImportant ? 2 : 1)
                    .arg(border));
    card->installEventFilter(this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout();
    if (!notice.isRead) {
        auto *dot = new QLabel(card);
        dot->setObjectName(u"unreadDot"_s);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(u"background: %1; border-radius: 4px; border: none;"_s.arg(
                css(theme::colors::error)));
        titleRow->addWidget(dot);
    }
    auto *title = widgets::plainLabel(
            notice.title,
            u"font-size: 16px; border: none; background: transparent; %1"_s.arg(
                    notice.isImportant ? u"font-weight: 700; color: #B71C1C;"_s
                                       : u"font-weight: 700; color: #424242;"_s),
            card);
    title->setObjectName(u"noticeTitle"_s);
    titleRow->addWidget(title, 1);
    if (notice.isImportant) {
        auto *badge = widgets::plainLabel(
                localizedText(u"important"_s),
                u"color: white; background: %1; border-radius: 4px; padding: 2px 8px; font-size: 12px;"_s
                        .arg(css(theme::colors::error)),
                card);
        badge->setObjectName(u"importantBadge"_s);
        badge->setWordWrap(false);
        titleRow->addWidget(badge);
    }
    column->addLayout(titleRow);
    column->addWidget(widgets::plainLabel(
            notice.content,
            u"font-size: 14px; color: %1; border: none; background: transparent;"_s.arg(
                    css(theme::colors::textSecondary)),
            card));

    const QStringList urls = notice.imageUrls();
    if (!urls.isEmpty()) {
        auto *imagesRow = new QHBoxLayout();
        auto *icon = new QLabel(card);
        icon->setPixmap(
                MaterialIcon::pixmap(u"image"_s, theme::color(theme::colors::textSecondary), 16));
        icon->setStyleSheet(u"border: none; background: transparent;"_s);
        imagesRow->addWidget(icon);
        imagesRow->addWidget(
                widgets::plainLabel(localizedTextWith(u"images_count"_s,
                                                      {{u"count"_s, QString::number(urls.size())}}),
                                    u"font-size: 12px; border: none; background: transparent;"_s,
                                    card),
                1);
        column->addLayout(imagesRow);
        column->addWidget(buildImageGrid(urls, card));
    }

    auto *footer = new QHBoxLayout();
    auto *clock = new QLabel(card);
    clock->setPixmap(
            MaterialIcon::pixmap(u"schedule"_s, theme::color(theme::colors::textHint), 14));
    clock->setStyleSheet(u"border: none; background: transparent;"_s);
    footer->addWidget(clock);
    auto *time = widgets::plainLabel(
            formatCreatedAt(notice.createdAt),
            u"font-size: 12px; color: %1; border: none; background: transparent;"_s.arg(
                    css(theme::colors::textHint)),
            card);
    time->setObjectName(u"noticeTime"_s);
    footer->addWidget(time, 1);
    if (notice.isRead) {
        auto *read = widgets::plainLabel(
                localizedText(u"read"_s),
                u"color: white; background: %1; border-radius: 4px; padding: 1px 6px; font-size: 11px;"_s
                        .arg(css(theme::colors::success)),
                card);
        read->setObjectName(u"readBadge"_s);
        read->setWordWrap(false);
        footer->addWidget(read);
    }
    column->addLayout(footer);
    return card;
}

QWidget *NoticePage::buildImageGrid(const QStringList &urls, QWidget *parent)
{
    auto *grid = new QWidget(parent);
    grid->setObjectName(u"imageGrid"_s);
    grid->setStyleSheet(u"#imageGrid { border: none; background: transparent; }"_s);
    // Every row of tiles gets its full height: the grid grows with its rows, so tiles never
    // overlap and a click lands on the tile under it.
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGridSpacing);
    // One picture takes the whole width, several go three to a row. The fifth, with i = 4, lands
    // in row 4 / 3 = 1 and column 4 % 3 = 1.
    const int columns = urls.size() == 1 ? 1 : 3;
    for (int i = 0; i < urls.size(); ++i) {
        const QString url = urls[i];
        auto *tile = new QPushButton(grid);
        tile->setObjectName(u"imageTile"_s);
        tile->setProperty("url", url);
        tile->setFixedHeight(kTileHeight);
        tile->setMinimumWidth(int(kTileHeight * 1.2));
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setStyleSheet(
                u"QPushButton { background: %1; border: none; border-radius: 8px; color: %2; }"_s
                        .arg(css(theme::colors::surfaceMuted), css(theme::colors::textSecondary)));
        if (urls.size() > 1) {
            auto *badge = widgets::plainLabel(
                    u"%1/%2"_s.arg(i + 1).arg(urls.size()),
                    u"color: white; background: rgba(0,0,0,0.55); border-radius: 4px; padding: 1px 4px; font-size: 10px;"_s,
                    tile);
            badge->setObjectName(u"positionBadge"_s);
            badge->setWordWrap(false);
            // The badge lies over the tile outside any layout, so it has to be sized and placed by
            // hand.
            badge->adjustSize();
            badge->move(4, 4);
        }
        // Brings the tile in line with the loader's state. Its captures are copies, because the
        // connection below keeps it after this function has returned.
        const auto show = [this, tile, url] {
            if (const std::optional<QPixmap> image = m_loader.image(url)) {
                tile->setText(QString());
                const QSize room(std::max(tile->width(), 1) - 4, tile->height() - 4);
                tile->setIcon(
                        QIcon(image->scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                tile->setIconSize(room);
                tile->setProperty("state", u"loaded"_s);
            } else if (m_loader.hasFailed(url)) {
                tile->setIcon(MaterialIcon::icon(u"broken_image"_s,
                                                 theme::color(theme::colors::textHint)));
                tile->setText(localizedText(u"image_load_failed"_s));
                tile->setProperty("state", u"failed"_s);
            } else {
                tile->setText(localizedText(u"loading"_s));
                tile->setProperty("state", u"loading"_s);
            }
        };
        // The tile is the connection's context: when a rebuild destroys the card, the connection
        // goes too, and the longer-lived loader cannot call into a deleted tile.
        connect(&m_loader, &NoticeImageLoader::loaded, tile, [show, url](const QString &done) {
            if (done == url)
                show();
        });
        connect(&m_loader, &NoticeImageLoader::progress, tile,
                [tile, url](const QString &loading, qint64 received, qint64 total) {
                    if (loading == url && total > 0)
                        tile->setText(QString::number(received * 100 / total) + u"%"_s);
                });
        connect(tile, &QPushButton::clicked, this, [this, urls, i] { openImage(urls, i); });
        // Shows a stored picture or failure straight away. For those `load()` emits nothing, so
        // without this call the tile would stay blank.
        show();
        m_loader.load(url);
        layout->addWidget(tile, i / columns, i % columns);
    }
    return grid;
}

// `open()` returns at once and the dialog deletes itself when closed, so the returned pointer is
// good only while it is open.
NoticeImageDialog *NoticePage::openImage(const QStringList &urls, int index)
{
    auto *dialog = new NoticeImageDialog(urls, index, m_loader, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Marks a notice as read when the left button is released on its card. Picture tiles are buttons
// and take their own clicks, so enlarging a picture does not come through here. The event is
// passed on, not consumed.
bool NoticePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant id = watched->property("noticeId");
        if (id.isValid() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            core::detach(m_notices.markAsRead(id.toString()));
    }
    return QWidget::eventFilter(watched, event);
}
