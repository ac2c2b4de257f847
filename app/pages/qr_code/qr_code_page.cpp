/*
 * Builds the QR page from two panel pairs, a generator and a recognizer, and keeps exactly one
 * pair visible. Text, current tab, scan result and history live in the QrCodeProvider, and user
 * actions mostly write there; its changed signal then runs render(), which redraws from that
 * state. The page itself holds the style, the logo and the flag that says whether the input is
 * being edited. The style is loaded from the store before the first render and written back when
 * it changes. Picking, saving and copying go through optional hooks whose answers may arrive
 * later.
 */
#include "pages/qr_code/qr_code_page.h"

#include "core/detach.h"
#include "core/thread_work.h"
#include "db/base_db.h"
#include "i18n/translation_lookup.h"
#include "pages/qr_code/qr_code_view.h"
#include "pages/qr_code/qr_history_row.h"
#include "pages/qr_code/qr_history_sheet.h"
#include "pages/qr_code/qr_renderer.h"
#include "pages/qr_code/qr_style_sheet.h"
#include "providers/qr_code_provider.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/custom_button.h"
#include "widgets/exact_text_edit.h"
#include "widgets/page_window.h"
#include "widgets/release_later.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// QSlider holds whole numbers only, so a ratio of 0.2 sits at step 200, and step 200 divided by
// 1000 gives 0.2 back.
constexpr int kRatioScale = 1000; // slider steps per unit of logo ratio

QWidget *card(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    AppTheme::setVariant(frame, "surface", u"card"_s);
    return frame;
}

// The icon does not follow the style by itself, so its colour is chosen here from `type`:
// "primary" gets the primary text colour, every other type the normal one. Code that swaps the
// icon later must pick a colour that suits the type again, as renderPreview() does for the logo
// button.
QPushButton *iconPushButton(const QString &icon, const QString &text, const QString &name,
                            const QString &type, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    const QColor color = type == u"primary"_s ? theme::color(theme::colors::primaryText)
                                              : theme::color(theme::colors::textPrimary);
    button->setIcon(MaterialIcon::icon(icon, color));
    button->setMinimumHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    AppTheme::setVariant(button, "buttonType", type);
    return button;
}

QToolButton *toolIcon(const QString &icon, const QString &name, const QString &tooltip,
                      QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(MaterialIcon::icon(icon, theme::color(theme::colors::textSecondary)));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// When `row` is given, it receives the header's layout. The stretch is already in it, so a widget
// the caller adds afterwards lands at the right end. Pass nullptr when nothing is to be added.
QWidget *header(const QString &icon, const QString &text, QWidget *parent, QHBoxLayout **row)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *iconLabel = new QLabel(widget);
    iconLabel->setPixmap(MaterialIcon::pixmap(icon, theme::color(theme::colors::primary), 20,
                                              widget->devicePixelRatioF()));
    auto *title = new QLabel(text, widget);
    AppTheme::setVariant(title, "role", u"heading"_s);
    layout->addWidget(iconLabel);
    layout->addWidget(title);
    layout->addStretch(1);
    if (row)
        *row = layout;
    return widget;
}

// Takes every row out of `rows` now and deletes it later: a row may be running the click that
// led here.
void clearRows(QVBoxLayout *rows)
{
    // Taking index 0 moves the remaining items down, and takeAt() returns null once the layout is
    // empty, which ends the loop.
    while (QLayoutItem *item = rows->takeAt(0)) {
        widgets::releaseLater(item->widget());
        // The layout item is only the layout's wrapper: deleting it leaves the widget alive until
        // releaseLater() gets to it.
        delete item;
    }
}

QFrame *qrDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(u"qrDivider"_s);
    line->setStyleSheet(u"color: "_s + theme::cssColor(theme::color(theme::colors::border)));
    return line;
}

// Keys by which the history lists tell whether their rows are out of date. Each joins the udid and
// the creation time to the millisecond, so an entry that keeps its udid but gets a new time still
// causes a rebuild. No other field counts, the text included.
QStringList udidsOf(const QList<QrHistoryItem> &items)
{
    QStringList udids;
    for (const QrHistoryItem &item : items)
        udids.append(item.udid + item.createdAt.toString(Qt::ISODateWithMs));
    return udids;
}

} // namespace

// The order matters: the build methods create the widgets that the later steps fill, and the
// stored style is loaded before the closing render(), so the first preview already shows it.
QrCodePage::QrCodePage(QrCodeProvider &qr, BaseDb &styleStore, QrCodePageHooks hooks,
                       QWidget *parent)
    : QWidget(parent)
    , m_qr(qr)
    , m_styleStore(styleStore)
    , m_hooks(std::move(hooks))
{
    setObjectName(u"qrCodePage"_s);
    AppTheme::setVariant(this, "surface", u"page"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme::spacing::l, theme::spacing::m, theme::spacing::l,
                               theme::spacing::l);
    layout->setSpacing(theme::spacing::m);

    auto *top = new QHBoxLayout;
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    const QString tabNames[] = {u"generate_qr_code"_s, u"recognize_qr_code"_s};
    for (int i = 0; i < 2; ++i) {
        auto *tab = new QPushButton(localizedText(tabNames[i]), this);
        tab->setObjectName(i == 0 ? u"qrTabGenerate"_s : u"qrTabRecognize"_s);
        tab->setCheckable(true);
        tab->setMinimumHeight(32);
        tab->setCursor(Qt::PointingHandCursor);
        AppTheme::setVariant(tab, "buttonType", u"chip"_s);
        // The button ids 0 and 1 double as the provider's tab numbers: the click handler passes
        // them to setCurrentTab(), and render() looks the buttons up by kGenerateTab and
        // kRecognizeTab.
        m_tabs->addButton(tab, i);
        top->addWidget(tab);
    }
    // idClicked comes from clicks and not from setChecked(), so render() can check a tab without
    // ending up here.
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) {
        qDebug().noquote() << u"二维码页面标签: "_s + QString::number(id);
        // A click on the tab that is already checked still emits idClicked; the test keeps it from
        // setting the same tab again.
        if (id != m_qr.currentTab())
            m_qr.setCurrentTab(id);
    });
    top->addStretch(1);
    auto *close = toolIcon(u"close"_s, u"qrClose"_s, QString(), this);
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_hooks.close)
            m_hooks.close();
    });
    top->addWidget(close);
    layout->addLayout(top);

    auto *body = new QHBoxLayout;
    body->setSpacing(theme::spacing::l);
    m_generatorMain = card(u"qrGeneratorMain"_s, this);
    m_generatorSide = card(u"qrGeneratorSide"_s, this);
    m_recognizerMain = card(u"qrRecognizerMain"_s, this);
    m_recognizerSide = card(u"qrRecognizerSide"_s, this);
    for (QWidget *side : {m_generatorSide, m_recognizerSide})
        side->setFixedWidth(kSidePanelWidth);
    // Both pairs share one row. Since render() hides one of them, the visible main panel takes all
    // the width its fixed side panel leaves.
    body->addWidget(m_generatorMain, 1);
    body->addWidget(m_recognizerMain, 1);
    body->addWidget(m_generatorSide);
    body->addWidget(m_recognizerSide);
    layout->addLayout(body, 1);
    buildGenerator(m_generatorMain, m_generatorSide);
    buildRecognizer(m_recognizerMain, m_recognizerSide);

    // setExactText() emits nothing, so filling the input does not write the text back to the
    // provider it came from.
    m_input->setExactText(m_qr.generatorText());
    loadStyle();
    connect(&m_qr, &QrCodeProvider::changed, this, &QrCodePage::render);
    connect(&m_qr, &QrCodeProvider::generatorTextHanded, this, &QrCodePage::takeHandedText);
    render();
}

// The sheets are children of the window and could outlive the page, while their actions capture
// `this`. They have to go first.
QrCodePage::~QrCodePage()
{
    closeSheets();
}

// The text in the input can differ from the provider's generator text, for example after a tap on
// a scan record, which fills the input alone.
QString QrCodePage::inputText() const
{
    return m_input->exactText();
}

void QrCodePage::closeSheets()
{
    // The sheets sit on the window, above the page: they belong to the page all the same.
    delete m_styleSheet.data();
    delete m_historySheet.data();
}

// Three tests single out the page being hidden inside its window. A spontaneous event comes from
// the window system, as when the window is minimized; a page that is its own window is left out;
// and isVisibleTo() stays true when only the window was hidden.
void QrCodePage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Covered by another route or left: the sheets go with the page. A hidden window keeps them.
    if (!event->spontaneous() && window() != this && !isVisibleTo(window()))
        closeSheets();
}

// Does not render by itself: the editing flag reaches the input's read-only state and the button's
// label with the next render().
void QrCodePage::takeHandedText(const QString &text)
{
    // The feature action hands the text to a page that may already be open: a new input.
    m_isEditing = true;
    m_input->setExactText(text);
}

// The generate and logo buttons are created without a text because render() and renderPreview()
// choose it from the current state.
void QrCodePage::buildGenerator(QWidget *main, QWidget *side)
{
    auto *layout = new QVBoxLayout(main);
    layout->setContentsMargins(theme::spacing::l, theme::spacing::l, theme::spacing::l,
                               theme::spacing::l);
    layout->setSpacing(theme::spacing::m);
    m_input = new ExactTextEdit(main);
    m_input->setObjectName(u"qrTextInput"_s);
    // Typing goes to the input the moment the page opens.
    PageWindow::of(this).focusOnOpening = m_input;
    m_input->setPlaceholderText(localizedText(u"please_enter_text_to_generate_qr_code"_s));
    AppTheme::setVariant(m_input, "field", u"custom"_s);
    // Only edits come through here. Text placed with setExactText() stays out of the provider
    // unless the caller sets it there too.
    connect(m_input, &ExactTextEdit::exactTextChanged, this,
            [this](const QString &text) { m_qr.setGeneratorText(text); });
    layout->addWidget(m_input, 1);

    m_generate = new CustomButton(
            QString(), [this] { onGenerate(); }, ButtonType::primary, false, main);
    m_generate->setObjectName(u"qrGenerateButton"_s);
    m_generate->setMinimumWidth(240);
    layout->addWidget(m_generate, 0, Qt::AlignHCenter);

    m_recentCard = new QFrame(main);
    m_recentCard->setObjectName(u"qrRecentCard"_s);
    AppTheme::setVariant(m_recentCard, "surface", u"muted"_s);
    auto *recent = new QVBoxLayout(m_recentCard);
    recent->setContentsMargins(theme::spacing::m, theme::spacing::s, theme::spacing::m,
                               theme::spacing::s);
    recent->setSpacing(0);
    // Filled by header() below, so the "more" button can be added only after that call.
    QHBoxLayout *recentHeader = nullptr;
    recent->addWidget(
            header(u"history"_s, localizedText(u"recent_history"_s), m_recentCard, &recentHeader));
    m_more = new QPushButton(localizedText(u"more"_s), m_recentCard);
    m_more->setObjectName(u"qrMoreHistory"_s);
    AppTheme::setVariant(m_more, "buttonType", u"text"_s);
    connect(m_more, &QPushButton::clicked, this, &QrCodePage::openAllHistory);
    recentHeader->addWidget(m_more);
    m_recentRows = new QVBoxLayout;
    m_recentRows->setSpacing(0);
    recent->addLayout(m_recentRows);
    layout->addWidget(m_recentCard);

    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(theme::spacing::l, theme::spacing::l, theme::spacing::l,
                                   theme::spacing::l);
    sideLayout->setSpacing(theme::spacing::m);
    m_previewFrame = new QFrame(side);
    m_previewFrame->setObjectName(u"qrPreviewFrame"_s);
    // The 32 extra pixels are the layout's margins, 16 on each side, which leaves exactly
    // kPreviewSide for the code in both directions.
    m_previewFrame->setFixedSize(kPreviewSide + 32, kPreviewSide + 32);
    auto *frameLayout = new QVBoxLayout(m_previewFrame);
    frameLayout->setContentsMargins(16, 16, 16, 16);
    m_preview = new QrCodeView(kPreviewSide, m_previewFrame);
    m_preview->setObjectName(u"qrPreview"_s);
    frameLayout->addWidget(m_preview);
    sideLayout->addWidget(m_previewFrame, 0, Qt::AlignHCenter);

    m_ratioLabel = new QLabel(side);
    m_ratioLabel->setObjectName(u"qrLogoRatioLabel"_s);
    AppTheme::setVariant(m_ratioLabel, "role", u"secondary"_s);
    sideLayout->addWidget(m_ratioLabel);
    m_ratioSlider = new QSlider(Qt::Horizontal, side);
    m_ratioSlider->setObjectName(u"qrLogoRatioSlider"_s);
    // Runs for each step of a drag. It redraws the preview alone, since neither the tabs nor the
    // history depend on the ratio, and starts a write of the style each time.
    connect(m_ratioSlider, &QSlider::valueChanged, this, [this](int value) {
        m_style.logoRatio = QrStyle::clampLogoRatio(double(value) / kRatioScale, m_style.ecl);
        renderPreview();
        saveStyle();
    });
    sideLayout->addWidget(m_ratioSlider);

    // One above the other: the side column is too narrow for both labels side by side.
    auto *buttons = new QVBoxLayout;
    m_logoButton = iconPushButton(u"image"_s, QString(), u"qrLogoButton"_s, u"secondary"_s, side);
    // Tests the same condition as the label in renderPreview(), so the button does what it says:
    // upload without a logo, remove with one.
    connect(m_logoButton, &QPushButton::clicked, this, [this] {
        if (m_logo.isNull())
            onUploadLogo();
        else
            removeLogo();
    });
    auto *beautify = iconPushButton(u"brush"_s, localizedText(u"beautify_qr_code"_s),
                                    u"qrBeautifyButton"_s, u"secondary"_s, side);
    connect(beautify, &QPushButton::clicked, this, &QrCodePage::openBeautifySheet);
    buttons->addWidget(m_logoButton);
    buttons->addWidget(beautify);
    sideLayout->addLayout(buttons);
    m_download = iconPushButton(u"download"_s, localizedText(u"download_image"_s),
                                u"qrDownloadButton"_s, u"primary"_s, side);
    // Exports the provider's text, the one the preview shows, and not what the input holds.
    // render() disables the button while that text is empty.
    connect(m_download, &QPushButton::clicked, this,
            [this] { downloadQuick(m_qr.generatorText()); });
    sideLayout->addWidget(m_download);
    sideLayout->addStretch(1);
}

void QrCodePage::buildRecognizer(QWidget *main, QWidget *side)
{
    auto *layout = new QVBoxLayout(main);
    layout->setContentsMargins(theme::spacing::l, theme::spacing::l, theme::spacing::l,
                               theme::spacing::l);
    layout->setSpacing(theme::spacing::m);
    layout->addWidget(
            header(u"center_focus_strong"_s, localizedText(u"recognize_qr_code"_s), main, nullptr));
    auto *buttons = new QHBoxLayout;
    auto *upload = iconPushButton(u"image"_s, localizedText(u"upload_image_to_recognize"_s),
                                  u"qrUploadImage"_s, u"secondary"_s, main);
    connect(upload, &QPushButton::clicked, this, &QrCodePage::onPickImage);
    auto *capture = iconPushButton(u"crop"_s, localizedText(u"screenshot_to_recognize"_s),
                                   u"qrCaptureScreen"_s, u"primary"_s, main);
    connect(capture, &QPushButton::clicked, this, &QrCodePage::onCaptureScreen);
    buttons->addWidget(upload);
    buttons->addWidget(capture);
    layout->addLayout(buttons);
    auto *resultLabel = new QLabel(localizedText(u"recognition_result"_s), main);
    AppTheme::setVariant(resultLabel, "role", u"secondary"_s);
    layout->addWidget(resultLabel);
    m_result = new QPlainTextEdit(main);
    m_result->setObjectName(u"qrScanResult"_s);
    m_result->setReadOnly(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_result, 1);
    auto *copyButton = iconPushButton(u"content_copy"_s, localizedText(u"copy"_s),
                                      u"qrCopyResult"_s, u"secondary"_s, main);
    // Copies the provider's result and not the text of the field, which shows a "no content" hint
    // when there is no result; in that case an empty string goes to copy().
    connect(copyButton, &QPushButton::clicked, this,
            [this] { copy(m_qr.scanResult().value_or(QString())); });
    layout->addWidget(copyButton, 0, Qt::AlignLeft);

    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(theme::spacing::l, theme::spacing::l, theme::spacing::l,
                                   theme::spacing::l);
    QHBoxLayout *headerRow = nullptr;
    sideLayout->addWidget(
            header(u"history"_s, localizedText(u"recognition_record"_s), side, &headerRow));
    auto *clearAll = toolIcon(u"cleaning_services"_s, u"qrClearScans"_s,
                              localizedText(u"clear_all"_s), side);
    connect(clearAll, &QToolButton::clicked, this, [this] { core::detach(m_qr.clear()); });
    headerRow->addWidget(clearAll);
    m_scanRows = new QVBoxLayout;
    m_scanRows->setSpacing(0);
    sideLayout->addLayout(m_scanRows);
    m_scanEmpty = makeQrEmptyHint(localizedText(u"no_history"_s), side);
    sideLayout->addWidget(m_scanEmpty, 1);
    sideLayout->addStretch(0);
}

// Redraws everything from the provider, the editing flag and the style, so it may run at any time
// and any number of times. It leaves the input's text alone: typing can lead back here through the
// changed signal, and resetting the text would disturb the cursor.
void QrCodePage::render()
{
    // Any tab other than the recognizer counts as the generator, so one pair of panels is shown
    // whatever the number is.
    const bool generating = m_qr.currentTab() != QrCodeProvider::kRecognizeTab;
    // The highlighted tab names the panel shown, also when the holder moved it (a text handed
    // over while the recognizer was shown).
    m_tabs->button(generating ? QrCodeProvider::kGenerateTab : QrCodeProvider::kRecognizeTab)
            ->setChecked(true);
    m_generatorMain->setVisible(generating);
    m_generatorSide->setVisible(generating);
    m_recognizerMain->setVisible(!generating);
    m_recognizerSide->setVisible(!generating);

    m_input->setReadOnly(!m_isEditing);
    m_generate->setLabel(localizedText(m_isEditing ? u"generate_qr_code_immediately"_s
                                                   : u"generate_qr_code_again"_s));
    renderGeneratorHistory();
    renderPreview();
    m_download->setEnabled(!m_qr.generatorText().isEmpty());

    const std::optional<QString> result = m_qr.scanResult();
    // Three cases: no result shows the hint text in the hint colour, an empty result shows an
    // empty field, and a result with text shows it in the normal colour.
    const bool dark = result && !result->isEmpty();
    m_result->setPlainText(result ? *result : localizedText(u"no_content"_s));
    m_result->setStyleSheet(u"QPlainTextEdit { color: "_s
                            + theme::cssColor(theme::color(dark ? theme::colors::textPrimary
                                                                : theme::colors::textHint))
                            + u"; }"_s);
    renderScanHistory();
}

// Shows at most kRecentHistoryRows entries; the "more" button appears only when there are others
// beyond them. Both visibilities are set before the early return, so they are right even when the
// rows stay as they are.
void QrCodePage::renderGeneratorHistory()
{
    const QList<QrHistoryItem> generated = m_qr.historyOfType(QrHistoryItem::kGenerate);
    m_recentCard->setVisible(!generated.isEmpty());
    m_more->setVisible(generated.size() > kRecentHistoryRows);
    const QList<QrHistoryItem> shown = generated.mid(0, kRecentHistoryRows);
    const QStringList ids = udidsOf(shown);
    // render() runs for every provider change, also for ones that do not touch the history. Equal
    // keys keep the existing rows instead of building them anew each time.
    if (ids == m_shownGenerated)
        return;
    m_shownGenerated = ids;
    clearRows(m_recentRows);
    // The divider goes before each row but the first, so three rows get two dividers and none is
    // left at an end.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i > 0)
            m_recentRows->addWidget(qrDivider(m_recentCard));
        const QrHistoryItem &item = shown.at(i);
        QrHistoryRow::Actions actions;
        // The text is captured by value because `item` refers into a list that is gone when this
        // function returns, long before a tap.
        actions.tap = [this, text = item.text] {
            m_qr.setGeneratorText(text);
        };
        actions.download = [this, text = item.text] {
            downloadQuick(text);
        };
        m_recentRows->addWidget(new QrHistoryRow(item, std::move(actions), m_recentCard));
    }
}

// Works like renderGeneratorHistory(), with its own list of keys, but shows every scan and puts a
// hint in place of an empty list.
void QrCodePage::renderScanHistory()
{
    const QList<QrHistoryItem> scans = m_qr.historyOfType(QrHistoryItem::kScan);
    m_scanEmpty->setVisible(scans.isEmpty());
    const QStringList ids = udidsOf(scans);
    if (ids == m_shownScans)
        return;
    m_shownScans = ids;
    clearRows(m_scanRows);
    for (qsizetype i = 0; i < scans.size(); ++i) {
        if (i > 0)
            m_scanRows->addWidget(qrDivider(m_recognizerSide));
        const QrHistoryItem &item = scans.at(i);
        QrHistoryRow::Actions actions;
        actions.tap = [this, text = item.text] {
            // Fills the generator's input only: the preview keeps the generator's text.
            m_input->setExactText(text);
        };
        actions.copy = [this, text = item.text] {
            copy(text);
        };
        // Names the entry by its udid and not by its row, so the right one is meant even if the
        // history has changed since the row was built.
        actions.remove = [this, udid = item.udid] {
            core::detach(m_qr.removeAt(udid));
        };
        m_scanRows->addWidget(new QrHistoryRow(item, std::move(actions), m_recognizerSide));
    }
}

// Draws what depends on the style and the logo. Besides render(), the ratio slider calls it
// directly, so it must not start a save or change the style.
void QrCodePage::renderPreview()
{
    m_previewFrame->setStyleSheet(u"#qrPreviewFrame { background: "_s + theme::cssColor(m_style.bg)
                                  + u"; border: 1px solid "_s
                                  + theme::cssColor(theme::color(theme::colors::border))
                                  + u"; border-radius: 8px; }"_s);
    m_preview->setCode(m_qr.generatorText(), m_style, m_logo, m_style.logoRatio);
    const bool hasLogo = !m_logo.isNull();
    m_ratioLabel->setVisible(hasLogo);
    m_ratioSlider->setVisible(hasLogo);
    // A ratio of 0.2 reads "20%" here and becomes step 200 on the slider below.
    m_ratioLabel->setText(localizedText(u"logo_size_ratio"_s) + u": "_s
                          + QString::number(qRound(m_style.logoRatio * 100)) + u"%"_s);
    {
        // setRange() and setValue() can both emit valueChanged, whose handler calls this method
        // and saves the style. Without the blocker, mere drawing would write to the store and
        // replace the ratio by its rounded step.
        const QSignalBlocker blocker(m_ratioSlider);
        // The upper end depends on the error correction level, so the range is set before the
        // value. The other way round, a ratio at step 250 would be cut to 200 if the old maximum
        // were still 200.
        m_ratioSlider->setRange(qRound(QrStyle::kMinLogoRatio * kRatioScale),
                                qRound(QrStyle::maxLogoRatio(m_style.ecl) * kRatioScale));
        m_ratioSlider->setValue(qRound(m_style.logoRatio * kRatioScale));
    }
    m_logoButton->setText(localizedText(hasLogo ? u"remove_logo"_s : u"upload_logo"_s));
    m_logoButton->setIcon(MaterialIcon::icon(hasLogo ? u"clear"_s : u"image"_s,
                                             theme::color(theme::colors::textPrimary)));
}

// On a store error, a missing record, a value that is not a string, an empty string or text that
// does not parse, the style stays as it was before the call. Nothing is reported to the user.
void QrCodePage::loadStyle()
{
    const Result<std::optional<Json>> stored = m_styleStore.get(QString(QrStyle::kRecordKey));
    // The order of the tests matters: first the store's result, then whether a record exists, then
    // its type. Each one makes the next dereference valid.
    if (!stored || !*stored || !(*stored)->is_string())
        return;
    const QString text = json::toQString(**stored);
    if (text.isEmpty())
        return;
    if (const std::optional<Json> record = json::parse(text))
        m_style.apply(*record); // a malformed field ends the load silently
}

// The record is JSON text wrapped in a JSON string, which is why loadStyle() unwraps a string and
// then parses it. Keep the two in step. The logo image is not part of it, so a logo lasts only as
// long as the page.
void QrCodePage::saveStyle()
{
    // Nobody waits for the write; the store lives until exit and its errors are dropped.
    core::detach(m_styleStore.put(QString(QrStyle::kRecordKey),
                                  json::str(json::dump(m_style.toJson()))));
}

void QrCodePage::applyStyle(const QrStyle &style, const QImage &logo)
{
    m_style = style;
    // The largest ratio depends on the error correction level, and both may have changed in the
    // sheet, so the ratio is fitted to the new level before it is saved and drawn.
    m_style.logoRatio = QrStyle::clampLogoRatio(style.logoRatio, style.ecl);
    m_logo = logo;
    saveStyle();
    render();
}

// Removes the stored record instead of saving the defaults. The next saveStyle(), for example from
// the slider, creates the record again.
void QrCodePage::clearStyle()
{
    core::detach(m_styleStore.remove(QString(QrStyle::kRecordKey)));
    m_style.resetDefaults();
    render();
}

// One button with two turns. While editing, a press records the text and locks the input; the next
// press empties everything and opens the input again. Both turns drop the last scan result. The
// new state becomes visible with the next render(), which this method does not call itself.
void QrCodePage::onGenerate()
{
    if (m_isEditing) {
        // Only the recorded text is trimmed: "  abc " is recorded as "abc" while the input keeps
        // its spaces. Text of white space alone counts as empty, and the page stays in editing.
        const QString text = m_input->exactText().trimmed();
        if (text.isEmpty())
            return;
        core::detach(m_qr.addGenerate(text));
        m_isEditing = false;
        m_qr.setScanResult(std::nullopt);
        return;
    }
    m_isEditing = true;
    // Clearing the input emits nothing, so the generator text has to be cleared separately on the
    // next line, or the preview would keep the old code.
    m_input->setExactText(QString());
    m_qr.setGeneratorText(QString());
    m_qr.setScanResult(std::nullopt);
}

void QrCodePage::onUploadLogo()
{
    if (!m_hooks.pickLogo)
        return;
    // `this` is the context object: if the page is destroyed before the picker answers, the
    // callback is not called. The other QCoro::connect calls here rely on the same rule.
    QCoro::connect(m_hooks.pickLogo(), this, [this](QByteArray logo) { setLogo(std::move(logo)); });
}

// Empty bytes mean that there is no file to use and end quietly. Bytes that cannot be decoded go
// on to takeLogo(), which shows a failure message.
void QrCodePage::setLogo(QByteArray logo)
{
    if (logo.isEmpty())
        return;
    core::deliverOnObject(qrrender::decodeLogoAside(std::move(logo)), this,
                          [this](QImage decoded) { takeLogo(std::move(decoded)); });
}

// A null image leaves the current logo and style untouched.
void QrCodePage::takeLogo(QImage logo)
{
    if (logo.isNull()) {
        if (m_hooks.toast)
            m_hooks.toast(localizedText(u"operation_failed"_s));
        return;
    }
    m_logo = std::move(logo);
    // A logo covers part of the code, which the error correction must make up for. The level is
    // chosen first because the limit for the ratio on the next line depends on it.
    m_style.ecl = QrStyle::levelForLogo(m_style.ecl);
    m_style.logoRatio = QrStyle::clampLogoRatio(m_style.logoRatio, m_style.ecl);
    render();
    saveStyle();
}

// Only the image goes. The level and the ratio stay, so a logo added later starts from the same
// ratio.
void QrCodePage::removeLogo()
{
    m_logo = QImage();
    render();
    saveStyle();
}

// Exports with the page's current style and logo, also for a history entry. Each way through ends
// in one exportFinished: with the path after a successful write, with an empty string after a
// failure, a missing hook or a cancelled choice.
void QrCodePage::downloadQuick(const QString &text)
{
    const Result<QByteArray> png = qrrender::exportPng(text, m_style, m_logo);
    if (!png) {
        qDebug().noquote() << u"下载二维码失败: "_s + png.error().message;
        Q_EMIT exportFinished(QString());
        return;
    }
    if (!m_hooks.savePath) {
        Q_EMIT exportFinished(QString());
        return;
    }
    const QString name =
            u"qrcode_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".png"_s;
    // The image bytes are captured by value, since `png` is gone by the time a path has been
    // chosen.
    QCoro::connect(m_hooks.savePath(name), this, [this, bytes = *png](QString path) {
        if (path.isEmpty()) {
            Q_EMIT exportFinished(QString());
            return;
        }
        QFile file(path);
        // WriteOnly empties an existing file first, so a shorter image leaves no old bytes behind.
        // write() returns -1 or a smaller count on trouble, and either counts as a failed export.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qDebug().noquote() << u"下载二维码失败: "_s + file.errorString();
            Q_EMIT exportFinished(QString());
            return;
        }
        file.close();
        if (m_hooks.toast)
            m_hooks.toast(localizedText(u"save_success"_s));
        Q_EMIT exportFinished(path);
    });
}

// The old sheet is deleted first, so at most one is open. Its changes come back through
// applyStyle() or clearStyle(). It gets the logo picker itself, so a logo chosen there reaches the
// page only with apply and does not pass through setLogo().
void QrCodePage::openBeautifySheet()
{
    delete m_styleSheet.data();
    QrStyleSheet::Actions actions;
    actions.apply = [this](const QrStyle &style, const QImage &logo) {
        applyStyle(style, logo);
    };
    actions.clear = [this] {
        clearStyle();
    };
    actions.pickLogo = m_hooks.pickLogo;
    m_styleSheet = new QrStyleSheet(m_style, m_logo, inputText(), std::move(actions), window());
}

// Follows the same pattern as the style sheet: one at a time, placed on the window and removed by
// closeSheets(). Downloads from it use the page's style.
void QrCodePage::openAllHistory()
{
    delete m_historySheet.data();
    QrHistorySheet::Actions actions;
    actions.download = [this](const QString &text) {
        downloadQuick(text);
    };
    actions.tap = [this](const QString &text) {
        m_qr.setGeneratorText(text);
    };
    m_historySheet = new QrHistorySheet(m_qr, std::move(actions), window());
}

// An empty answer starts no recognition. Otherwise the outcome is not handled here: the page shows
// whatever scan result the provider holds at the next render().
void QrCodePage::onPickImage()
{
    if (!m_hooks.pickImage)
        return;
    QCoro::connect(m_hooks.pickImage(), this, [this](QByteArray image) {
        if (!image.isEmpty())
            core::detach(m_qr.recognizeQrCode(std::move(image))); // the holder lives until exit
    });
}

void QrCodePage::onCaptureScreen()
{
    if (!m_hooks.captureScreen)
        return;
    // Both no value and an empty image are ignored, so the last result stays on show.
    QCoro::connect(m_hooks.captureScreen(), this, [this](std::optional<QByteArray> image) {
        if (image && !image->isEmpty())
            core::detach(m_qr.recognizeQrCode(std::move(*image))); // the holder lives until exit
    });
}

void QrCodePage::copy(const QString &text)
{
    if (m_hooks.copyToClipboard)
        m_hooks.copyToClipboard(text);
}
