/*
 * Shows an image chooser and a result card, both redrawn from the recognition holder, which keeps
 * the image, the text, the error and the running state. The buttons start detached work on the
 * holder, and its changed() signal leads back to render(). Dropped pictures are read or encoded
 * aside and then reach the holder through recognizeDropped(). Previews are decoded on the work
 * pool, and a run number discards those overtaken by a newer image. A timer turns the button's
 * icon while recognition runs, and the destructor clears the holder for the next visit.
 */
#include "pages/image_recognition/image_text_recognition_page.h"

#include "core/detach.h"
#include "core/notifier.h"
#include "core/thread_work.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "providers/image_recognition_provider.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "utils/picture_file.h"
#include "widgets/flow_layout.h"
#include "widgets/page_window.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <qcorotimer.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kButtonIconSize = 18;
constexpr int kHeaderIconSize = 20;
// The pause between hiding the window and capturing, since a hidden window may not leave the
// screen at once.
constexpr auto kHideDelay = 50ms;

QPushButton *actionButton(const QString &name, const QString &icon, const QString &type,
                          QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    AppTheme::setVariant(button, "buttonType", type);
    // The icon is drawn in a fixed colour, so the colour has to be chosen here to suit the
    // button's type.
    const QColor color = type == u"primary"_s ? theme::color(theme::colors::primaryText)
                                              : theme::color(theme::colors::textPrimary);
    button->setIcon(MaterialIcon::icon(icon, color));
    button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    return button;
}

QToolButton *panelButton(const QString &name, const QString &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(MaterialIcon::icon(icon, theme::color(theme::colors::textSecondary)));
    button->setIconSize(QSize(kHeaderIconSize, kHeaderIconSize));
    return button;
}

// The screenshot path: the window goes away first so that it is not captured, and comes back
// whatever the capture gave. Holds no page: the holder and the hooks outlive it.
QCoro::Task<> takePhotoTask(ImageRecognitionProvider *holder, QPointer<PageWindow> window)
{
    // The window is tested before and after the awaits: it may be destroyed in between, and the
    // QPointer is then null.
    if (window)
        window->hideWindow();
    co_await QCoro::sleepFor(kHideDelay);
    auto capturing = holder->startOCRWithScreenShot();
    co_await std::move(capturing);
    if (window)
        window->showWindow();
}

// The local image file a drop carries, known by its header; empty when none.
QString droppedImageFile(const QMimeData *mime)
{
    if (!mime)
        return {};
    for (const QUrl &url : mime->urls()) {
        // The file's content decides, not its suffix: a text file named .png is passed over. The
        // first image found wins, and any further files in the same drop are ignored.
        if (url.isLocalFile() && !QImageReader::imageFormat(url.toLocalFile()).isEmpty())
            return url.toLocalFile();
    }
    return {};
}

bool carriesImage(const QMimeData *mime)
{
    // Image data without a file also counts, as when a picture is dragged straight out of another
    // application.
    return !droppedImageFile(mime).isEmpty() || (mime && mime->hasImage());
}

// Image data as PNG; empty when it cannot be written. Slow for a large picture.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Any failure gives an empty array, which recognizeDropped() ignores. The bytes are returned
    // only after a complete save, so a half-written PNG is never passed on.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// What the preview shows of a picture: at most what it can draw on a screen of twice the
// density, with the picture's own size for the layout. A photo of megabytes is decoded aside
// once; only this small copy is kept.
picture_file::ScaledPicture previewOf(const QByteArray &bytes)
{
    // The box is eight preview heights wide and two high. The factor 2 is for the screen density;
    // the factor 4 leaves a picture up to four times as wide as it is high enough pixels to fill
    // the whole preview height.
    return picture_file::decodeScaledDown(bytes,
                                          QSize(4 * ImageTextRecognitionPage::kPreviewHeight * 2,
                                                ImageTextRecognitionPage::kPreviewHeight * 2));
}

} // namespace

// The picture under recognition, scaled down to fit the width it is given and kPreviewHeight,
// with rounded corners: it never makes the page wider than its window.
class RecognitionImagePreview final : public QWidget
{
public:
    explicit RecognitionImagePreview(QWidget *parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on the width the layout gives: a narrower column needs less height
        // for the same proportions.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // `natural`: the size of the picture that `picture` may stand for, smaller.
    void setPicture(QPixmap picture, QSize natural)
    {
        m_picture = std::move(picture);
        m_natural = natural;
        // paintEvent() recognises its cached copy by size alone, so without this reset a new
        // picture of the same shown size would be drawn as the old one.
        m_scaled = QPixmap();
        // The size hints follow from the picture, so the layout has to ask for them again.
        updateGeometry();
        update();
    }

    // With practically no limit on the width, only the preview height bounds the preferred size.
    QSize sizeHint() const override { return fitted(QWIDGETSIZE_MAX); }
    // Zero lets the layout shrink the preview below its size hint, which can be very wide for a
    // panorama.
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return fitted(width).height(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QSize size = fitted(width());
        if (size.isEmpty())
            return;
        const qreal ratio = devicePixelRatioF();
        // The cache is kept in device pixels: a shown size of 300 by 200 at ratio 2 needs a copy
        // of 600 by 400. It is made again only when the shown size or the ratio changes, not at
        // each repaint.
        if (m_scaled.isNull() || m_scaled.size() != size * ratio) {
            // fitted() has already kept the proportions. Keeping them again here could round to a
            // size one pixel off, and the test above would then rescale at every paint.
            m_scaled =
                    m_picture.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // With the ratio set, the copy is drawn at its logical size and not enlarged by the
            // ratio.
            m_scaled.setDevicePixelRatio(ratio);
        }
        // Centred across and held to the top: a picture 300 wide in a widget of 500 starts at x =
        // 100.
        const QRect target(QPoint((width() - size.width()) / 2, 0), size);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(target, kRadius, kRadius);
        painter.setClipPath(corners);
        painter.drawPixmap(target.topLeft(), m_scaled);
    }

private:
    static constexpr int kRadius = 8;

    // The picture's size within `width` and the preview height, never enlarged.
    QSize fitted(int width) const
    {
        // Without a picture the size is empty, so the layout reserves no height and paintEvent()
        // draws nothing.
        if (m_picture.isNull())
            return QSize(0, 0);
        const QSize natural = m_natural;
        // Reckons with the original's size, as m_picture may be a smaller copy. If the preview
        // height were 300, a picture of 1600 by 800 in a width of 400 would be bounded to 400 by
        // 300 and then scaled to 400 by 200. One of 100 by 50 is bounded to itself and keeps its
        // size.
        return natural.scaled(
                natural.boundedTo(QSize(width, ImageTextRecognitionPage::kPreviewHeight)),
                Qt::KeepAspectRatio);
    }

    // Possibly the reduced copy; m_natural holds the size that the layout reckons with.
    QPixmap m_picture;
    QSize m_natural;
    // The copy last painted, in device pixels; null until the next paint after a new picture.
    QPixmap m_scaled;
};

// The two selection widgets and the result card are made without a parent, because the containers
// they belong in are only built in the body, which then adopts them. Their buttons and labels can
// already be made on them here.
ImageTextRecognitionPage::ImageTextRecognitionPage(ImageRecognitionProvider &holder,
                                                   ImageTextRecognitionHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_holder(holder)
    , m_hooks(std::move(hooks))
    , m_panel(new QFrame(this))
    , m_settingsButton(panelButton(u"settingsButton"_s, u"settings"_s, m_panel))
    , m_closeButton(panelButton(u"closeButton"_s, u"close"_s, m_panel))
    , m_emptySelection(new QWidget)
    , m_selectHint(new QLabel(m_emptySelection))
    , m_pickButton(actionButton(u"pickButton"_s, u"folder_open"_s, u"primary"_s, m_emptySelection))
    , m_screenshotButton(actionButton(u"screenshotButton"_s, u"screenshot"_s, u"secondary"_s,
                                      m_emptySelection))
    , m_imageSelection(new QWidget)
    , m_preview(new RecognitionImagePreview(m_imageSelection))
    , m_recognizeButton(
              actionButton(u"recognizeButton"_s, u"search"_s, u"primary"_s, m_imageSelection))
    , m_pickAgainButton(actionButton(u"pickAgainButton"_s, u"folder_open"_s, u"secondary"_s,
                                     m_imageSelection))
    , m_screenshotAgainButton(actionButton(u"screenshotAgainButton"_s, u"screenshot"_s,
                                           u"secondary"_s, m_imageSelection))
    , m_clearButton(actionButton(u"clearButton"_s, u"clear"_s, u"secondary"_s, m_imageSelection))
    , m_resultCard(new QFrame)
    , m_engineLabel(new QPushButton(m_resultCard))
    , m_statusIcon(new QLabel(m_resultCard))
    , m_copyButton(panelButton(u"copyButton"_s, u"content_copy"_s, m_resultCard))
    , m_resultBody(new QLabel(m_resultCard))
{
    setObjectName(u"imageTextRecognitionPage"_s);
    setAcceptDrops(true);
    AppTheme::setVariant(this, "surface", u"muted"_s);
    setAttribute(Qt::WA_StyledBackground);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page may be squeezed below its content: then it shows nothing at all.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->addWidget(m_panel);

    m_panel->setObjectName(u"recognitionPanel"_s);
    // The rule names the panel by its object name. A bare QFrame rule would also reach the frames
    // and labels inside, since QLabel is a QFrame, and give them the same background and corners.
    m_panel->setStyleSheet(u"QFrame#recognitionPanel { background: "_s
                           + theme::cssColor(theme::color(theme::colors::surface))
                           + u"; border-radius: 12px; }"_s);
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setColor(AppColors::shadow());
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    m_panel->setGraphicsEffect(shadow);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(theme::spacing::l, theme::spacing::s, theme::spacing::l,
                                    theme::spacing::l);
    panelLayout->setSpacing(theme::spacing::s);

    // Top action bar, on the right.
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(m_settingsButton);
    bar->addWidget(m_closeButton);
    panelLayout->addLayout(bar);

    auto *scroll = new QScrollArea(m_panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area, its viewport and the content are made transparent so that the panel's own
    // surface shows through.
    scroll->setStyleSheet(
            u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::spacing::l);
    scroll->setWidget(content);
    panelLayout->addWidget(scroll, 1);

    // Selection area.
    auto *selection = new QFrame(content);
    selection->setObjectName(u"selectionArea"_s);
    AppTheme::setVariant(selection, "surface", u"muted"_s);
    auto *selectionLayout = new QVBoxLayout(selection);
    selectionLayout->setContentsMargins(theme::spacing::xl, theme::spacing::xl, theme::spacing::xl,
                                        theme::spacing::xl);
    m_emptySelection->setParent(selection);
    m_imageSelection->setParent(selection);
    // Both stand in the same layout, and render() shows exactly one of them, depending on whether
    // the holder has an image.
    selectionLayout->addWidget(m_emptySelection);
    selectionLayout->addWidget(m_imageSelection);
    column->addWidget(selection);

    auto *emptyLayout = new QVBoxLayout(m_emptySelection);
    emptyLayout->setSpacing(theme::spacing::m);
    auto *imageIcon = new QLabel(m_emptySelection);
    imageIcon->setPixmap(MaterialIcon::pixmap(u"image"_s, theme::color(theme::colors::textHint), 48,
                                              devicePixelRatioF()));
    imageIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(imageIcon);
    m_selectHint->setAlignment(Qt::AlignCenter);
    AppTheme::setVariant(m_selectHint, "role", u"body"_s);
    emptyLayout->addWidget(m_selectHint);
    // The buttons stand in one centred row, in two where the window is too narrow for one.
    const auto buttonRow = [](QWidget *parent, const QList<QPushButton *> &buttons) {
        auto *row = new QWidget(parent);
        auto *flow = new FlowLayout(row, 0, theme::spacing::s, theme::spacing::s);
        flow->setAlignment(Qt::AlignHCenter);
        for (QPushButton *button : buttons)
            flow->addWidget(button);
        return row;
    };
    emptyLayout->addWidget(buttonRow(m_emptySelection, {m_pickButton, m_screenshotButton}));

    auto *imageLayout = new QVBoxLayout(m_imageSelection);
    imageLayout->setSpacing(theme::spacing::m);
    m_preview->setObjectName(u"preview"_s);
    imageLayout->addWidget(m_preview);
    imageLayout->addWidget(buttonRow(
            m_imageSelection,
            {m_recognizeButton, m_pickAgainButton, m_screenshotAgainButton, m_clearButton}));

    // Result card.
    m_resultCard->setParent(content);
    m_resultCard->setObjectName(u"resultCard"_s);
    AppTheme::setVariant(m_resultCard, "surface", u"card"_s);
    auto *resultLayout = new QVBoxLayout(m_resultCard);
    resultLayout->setContentsMargins(theme::spacing::l, theme::spacing::m, theme::spacing::l,
                                     theme::spacing::l);
    auto *header = new QHBoxLayout;
    auto *rocket = new QLabel(m_resultCard);
    rocket->setPixmap(MaterialIcon::pixmap(u"rocket_launch"_s, theme::color(theme::colors::primary),
                                           kHeaderIconSize, devicePixelRatioF()));
    header->addWidget(rocket);
    m_engineLabel->setObjectName(u"engineLabel"_s);
    m_engineLabel->setCursor(Qt::PointingHandCursor);
    // Looks like a plain label but is a button: a click on the engine's name opens the engine
    // settings.
    m_engineLabel->setFlat(true);
    m_engineLabel->setStyleSheet(
            u"QPushButton { border: none; padding: 0; font-weight: 700; color: "_s
            + theme::cssColor(theme::color(theme::colors::textPrimary)) + u"; }"_s);
    header->addWidget(m_engineLabel);
    header->addStretch(1);
    m_statusIcon->setObjectName(u"statusIcon"_s);
    header->addWidget(m_statusIcon);
    header->addWidget(m_copyButton);
    resultLayout->addLayout(header);
    m_resultBody->setObjectName(u"resultBody"_s);
    m_resultBody->setWordWrap(true);
    // Recognised text is shown as it is. With automatic detection, a text containing something
    // like "<b>" could be taken for markup and lose those characters.
    m_resultBody->setTextFormat(Qt::PlainText);
    m_resultBody->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_resultBody->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_resultBody->setContextMenuPolicy(Qt::DefaultContextMenu);
    resultLayout->addWidget(m_resultBody);
    column->addWidget(m_resultCard);
    // Takes up the spare height, so that the selection area and the result card stay at the top.
    column->addStretch(1);

    const auto openSettings = [this] {
        openEngineSettings();
    };
    connect(m_settingsButton, &QToolButton::clicked, this, openSettings);
    connect(m_engineLabel, &QPushButton::clicked, this, openSettings);
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        // Hidden before the route is replaced, so that the change to "/home" is not seen. Without
        // the hook the window is only hidden.
        PageWindow::of(this).hideWindow();
        if (m_hooks.replace)
            m_hooks.replace(u"/home"_s);
    });
    connect(m_pickButton, &QPushButton::clicked, this, &ImageTextRecognitionPage::pickImage);
    connect(m_pickAgainButton, &QPushButton::clicked, this, &ImageTextRecognitionPage::pickImage);
    connect(m_screenshotButton, &QPushButton::clicked, this, &ImageTextRecognitionPage::takePhoto);
    connect(m_screenshotAgainButton, &QPushButton::clicked, this,
            &ImageTextRecognitionPage::takePhoto);
    connect(m_recognizeButton, &QPushButton::clicked, this, &ImageTextRecognitionPage::recognize);
    // Passes true where the destructor passes false: here the page is still in use and has to be
    // redrawn without the image.
    connect(m_clearButton, &QPushButton::clicked, this, [this] { m_holder.clearAll(true); });
    connect(m_copyButton, &QToolButton::clicked, this,
            &ImageTextRecognitionPage::copyRecognizedText);

    // With spinIndicator() turning 30 degrees a tick, a full turn takes 12 ticks of 80 ms, a
    // little under a second.
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, &ImageTextRecognitionPage::spinIndicator);

    connect(&m_holder, &ImageRecognitionProvider::changed, this, &ImageTextRecognitionPage::render);
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &ImageTextRecognitionPage::retranslate);
    if (m_hooks.onPageActivated)
        m_hooks.onPageActivated();
    // This is also the first render: retranslate() ends with it, and by now all widgets and
    // connections are in place.
    retranslate();
}

ImageTextRecognitionPage::~ImageTextRecognitionPage()
{
    // The next visit starts without the image and its text; nobody is told.
    m_holder.clearAll(false);
}

// Gives what the card shows, which may also be the error message or the "no text" hint;
// m_resultKind tells which of them it is.
QString ImageTextRecognitionPage::resultText() const
{
    return m_resultBody->text();
}

// Sets only the texts that do not depend on the holder's state. The recognise button, the engine
// name and the result get theirs from the render() at the end, so a change of language reaches
// them too.
void ImageTextRecognitionPage::retranslate()
{
    m_selectHint->setText(localizedText(u"select_image_to_recognize"_s));
    m_pickButton->setText(localizedText(u"select_from_files"_s));
    m_pickAgainButton->setText(localizedText(u"select_from_files"_s));
    m_screenshotButton->setText(localizedText(u"screenshot"_s));
    m_screenshotAgainButton->setText(localizedText(u"screenshot"_s));
    m_clearButton->setText(localizedText(u"clear_all"_s));
    render();
}

// Draws from the holder's present state without knowing what changed, so it may be called at any
// time and repeatedly. Only the preview and the spinner compare with what they already have,
// because starting them afresh has a cost or a visible effect.
void ImageTextRecognitionPage::render()
{
    const std::optional<QByteArray> &image = m_holder.imageBytes();
    m_emptySelection->setVisible(!image);
    m_imageSelection->setVisible(image.has_value());
    m_resultCard->setVisible(image.has_value());

    // The same bytes are shared with the holder's: no comparison of megabytes at each render.
    if (image.has_value() != m_previewBytes.has_value()
        || (image && !image->isSharedWith(*m_previewBytes))) {
        // Keeping a shared copy also keeps the old buffer alive, so a new image cannot land at the
        // same address and pass for the old one. Equal bytes in a different buffer count as a new
        // image and are decoded again.
        m_previewBytes = image;
        // Each change of image gets its own number, and so does clearing. If image A starts run 1
        // and image B run 2 before A is decoded, A's result arrives with 1, no longer matches and
        // is dropped; nor can a late preview return after the image was cleared.
        const quint64 run = ++m_previewRun;
        // Blanked at once, so that the previous picture does not stand beside the new image's
        // state while decoding runs.
        m_preview->setPicture(QPixmap(), QSize());
        if (image) {
            // The worker captures the bytes by value and so holds its own reference, whatever the
            // holder does meanwhile. It returns a QImage; the QPixmap is made only on delivery,
            // since pixmaps belong to the interface thread.
            core::deliverOnObject(
                    core::runOnWorkPool([bytes = *image] { return previewOf(bytes); }), this,
                    [this, run](const picture_file::ScaledPicture &picture) {
                        if (run == m_previewRun)
                            m_preview->setPicture(QPixmap::fromImage(picture.image),
                                                  picture.natural);
                    });
        }
    }

    const bool recognizing = m_holder.isRecognizing();
    m_recognizeButton->setText(localizedText(recognizing ? u"recognizing"_s : u"recognize_text"_s));
    // A timer already running is left alone: start() would begin its interval again, and frequent
    // renders could hold the icon still.
    if (recognizing && !m_spinner.isActive()) {
        m_spinner.start();
        // Draws the first step now instead of after the first interval.
        spinIndicator();
    } else if (!recognizing) {
        m_spinner.stop();
        m_recognizeButton->setIcon(
                MaterialIcon::icon(u"search"_s, theme::color(theme::colors::primaryText)));
    }

    const std::optional<Engine> &engine = m_holder.selectedImageRecognitionEngine();
    // Without a chosen engine, or with one that has no name, the label names the built-in
    // recognition.
    m_engineLabel->setText(engine && !engine->name.isEmpty() ? engine->name
                                                             : localizedText(u"built_in_ocr"_s));

    const std::optional<QString> &error = m_holder.errorMessage();
    const std::optional<QString> &text = m_holder.recognizedText();
    // An error goes before completion, here and in the text below, so a failed run never shows the
    // success icon.
    if (error) {
        m_statusIcon->setPixmap(MaterialIcon::pixmap(u"error"_s, theme::color(theme::colors::error),
                                                     kHeaderIconSize, devicePixelRatioF()));
        m_statusIcon->show();
    } else if (m_holder.isCompleted()) {
        m_statusIcon->setPixmap(MaterialIcon::pixmap(u"check_circle"_s,
                                                     theme::color(theme::colors::success),
                                                     kHeaderIconSize, devicePixelRatioF()));
        m_statusIcon->show();
    } else {
        m_statusIcon->hide();
    }
    m_copyButton->setVisible(text && !text->isEmpty());

    QString color = theme::cssColor(theme::color(theme::colors::textPrimary));
    // The order of the cases matters. An error wins over any text. The "no text" hint appears for
    // an empty result, or for none at all once nothing is running. Text already present is shown
    // even while recognition runs. What remains is a run without text so far, and the body stays
    // blank then, so that the hint does not claim a result too early.
    if (error) {
        m_resultKind = u"error"_s;
        m_resultBody->setText(*error);
        color = theme::cssColor(theme::color(theme::colors::error));
    } else if ((text && text->isEmpty()) || (!text && !recognizing)) {
        m_resultKind = u"empty"_s;
        m_resultBody->setText(localizedText(u"no_text_recognized"_s));
        color = theme::cssColor(theme::color(theme::colors::textHint));
    } else if (text) {
        m_resultKind = u"text"_s;
        m_resultBody->setText(*text);
    } else {
        m_resultKind = u"none"_s;
        m_resultBody->clear();
    }
    // Set at each render, as the colour follows the case chosen above: an error's colour must not
    // stay on the next text.
    m_resultBody->setStyleSheet(u"QLabel { font-size: 14px; color: "_s + color + u"; }"_s);
}

void ImageTextRecognitionPage::spinIndicator()
{
    // Wraps round after a full turn: 330 + 30 gives 0.
    m_spinAngle = (m_spinAngle + 30) % 360;
    const qreal ratio = devicePixelRatioF();
    const QPixmap base = MaterialIcon::pixmap(
            u"autorenew"_s, theme::color(theme::colors::primaryText), kButtonIconSize, ratio);
    QPixmap turned(base.size());
    // Set before painting starts, so that the painter works in logical units: the icon's centre is
    // at 18 / 2 = 9 whatever the screen density.
    turned.setDevicePixelRatio(ratio);
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal half = kButtonIconSize / 2.0;
    // Moves the origin to the icon's centre, turns, and moves it back. Without the two shifts the
    // icon would swing round its top left corner.
    painter.translate(half, half);
    painter.rotate(m_spinAngle);
    painter.translate(-half, -half);
    painter.drawPixmap(0, 0, base);
    // The painter has to let go of the pixmap before it is copied into the icon.
    painter.end();
    m_recognizeButton->setIcon(QIcon(turned));
}

void ImageTextRecognitionPage::recognize()
{
    const std::optional<QByteArray> &image = m_holder.imageBytes();
    // The button stays enabled during a run and only changes its text and icon, so a second click
    // has to be stopped here.
    if (m_holder.isRecognizing() || !image)
        return;
    core::detach(m_holder.recognizeWithImage(*image)); // the holder lives until exit
}

void ImageTextRecognitionPage::pickImage()
{
    core::detach(m_holder.pickImage()); // the holder lives until exit
}

void ImageTextRecognitionPage::takePhoto()
{
    core::detach(takePhotoTask(&m_holder, &PageWindow::of(this)));
}

void ImageTextRecognitionPage::copyRecognizedText()
{
    const std::optional<QString> &text = m_holder.recognizedText();
    // The copy button is hidden without text, but the text is read afresh here and may have gone
    // since the last render. The toast is skipped when there is no notifier.
    if (!text || text->isEmpty()) {
        if (Notifier *notifier = Notifier::current())
            notifier->showToast(localizedText(u"no_text_to_copy"_s));
        return;
    }
    Helper::copyToClipboard(*text);
}

void ImageTextRecognitionPage::openEngineSettings()
{
    // Without the hook, a click on the settings button or the engine name does nothing.
    if (m_hooks.push)
        m_hooks.push(u"/translate-settings"_s, QVariantMap{{u"settingType"_s, 2}});
}

void ImageTextRecognitionPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A window squeezed to almost nothing shows nothing.
    m_panel->setVisible(height() >= kMinimumHeight);
}

void ImageTextRecognitionPage::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends a drop only to a widget that accepted the drag, so whatever is passed over here
    // never reaches dropEvent().
    if (carriesImage(event->mimeData()))
        event->acceptProposedAction();
}

void ImageTextRecognitionPage::dropEvent(QDropEvent *event)
{
    // The mime data is only good for the length of this event, so the path or the image is taken
    // out of it before any work goes aside.
    const QMimeData *mime = event->mimeData();
    if (!carriesImage(mime))
        return;
    event->acceptProposedAction();
    // Read, or written as PNG, aside: a picture of megabytes never holds up the interface. A
    // file keeps the pictures' limit, as a picked one does.
    if (const QString path = droppedImageFile(mime); !path.isEmpty()) {
        // The reading ends in one of three ways: a refusal shown in its own words, an error shown
        // behind a prefix, or the bytes, which go on to recognition. The page is the context, so
        // nothing is called on it once it is gone.
        QCoro::connect(picture_file::read(path), this, [this](picture_file::Picture picture) {
            if (!picture.refusal.isEmpty())
                Notifier::toast(picture.refusal);
            else if (!picture.error.isEmpty())
                Notifier::toast(u"选择图片失败: "_s + picture.error);
            else
                recognizeDropped(std::move(picture.bytes));
        });
        return;
    }
    // Reached only when the drop names no local image file. The worker gets its own QImage, which
    // shares the pixels without copying them and may be used off the interface thread.
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    core::deliverOnObject(core::runOnWorkPool([image] { return pngOf(image); }), this,
                          [this](QByteArray bytes) { recognizeDropped(std::move(bytes)); });
}

// Empty bytes, as from a failed PNG encoding, end here without a message. Whether a recognition is
// running is tested now and not at the drop, because one may have started while the picture was
// being read; the dropped image is then ignored.
void ImageTextRecognitionPage::recognizeDropped(QByteArray image)
{
    // A dropped image is recognised at once, like a captured one.
    if (!image.isEmpty() && !m_holder.isRecognizing())
        core::detach(m_holder.recognizeWithImage(std::move(image))); // the holder lives until exit
}
