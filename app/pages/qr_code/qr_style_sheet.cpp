/*
 * Builds the sheet that edits a QR style and keeps its widgets in step with one working copy. A
 * handler writes the user's choice into the copy, then render() redraws the preview and pushes the
 * copy back into the shape chips, the level box and the ratio slider. A picked logo takes a longer
 * path: its bytes are decoded asynchronously, and only a good picture changes the logo, the level
 * and the ratio. The colour inputs stand apart, as they are rebuilt when their mode changes and
 * not on each render.
 */
#include "pages/qr_code/qr_style_sheet.h"

#include "core/thread_work.h"
#include "i18n/translation_lookup.h"
#include "pages/qr_code/qr_code_view.h"
#include "pages/qr_code/qr_renderer.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/release_later.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Material hues (rows) in the shades 100, 300, 500, 700 and 900, then greys.
constexpr QRgb kMaterial[][5] = {
        {0xFFCDD2, 0xE57373, 0xF44336, 0xD32F2F, 0xB71C1C}, // red
        {0xF8BBD0, 0xF06292, 0xE91E63, 0xC2185B, 0x880E4F}, // pink
        {0xE1BEE7, 0xBA68C8, 0x9C27B0, 0x7B1FA2, 0x4A148C}, // purple
        {0xC5CAE9, 0x7986CB, 0x3F51B5, 0x303F9F, 0x1A237E}, // indigo
        {0xBBDEFB, 0x64B5F6, 0x2196F3, 0x1976D2, 0x0D47A1}, // blue
        {0xB2EBF2, 0x4DD0E1, 0x00BCD4, 0x0097A7, 0x006064}, // cyan
        {0xB2DFDB, 0x4DB6AC, 0x009688, 0x00796B, 0x004D40}, // teal
        {0xC8E6C9, 0x81C784, 0x4CAF50, 0x388E3C, 0x1B5E20}, // green
        {0xFFF9C4, 0xFFF176, 0xFFEB3B, 0xFBC02D, 0xF57F17}, // yellow
        {0xFFE0B2, 0xFFB74D, 0xFF9800, 0xF57C00, 0xE65100}, // orange
        {0xD7CCC8, 0xA1887F, 0x795548, 0x5D4037, 0x3E2723}, // brown
        {0xFFFFFF, 0xE0E0E0, 0x9E9E9E, 0x616161, 0x000000}, // white, greys, black
};

// Runs parallel to kModeKeys: one index gives both the stored mode and its translation key, so the
// two lists need the same order. buildColorInput() compares against these texts.
const QString kModes[] = {u"hsv"_s, u"material"_s, u"hex"_s};
const QString kModeKeys[] = {u"color_mode_hsv"_s, u"color_mode_material"_s, u"color_mode_hex"_s};

QLabel *label(const QString &key, QWidget *parent)
{
    auto *text = new QLabel(localizedText(key), parent);
    AppTheme::setVariant(text, "role", u"heading"_s);
    return text;
}

// Checkable, so that a button group can show the chosen chip and uncheck its neighbour.
QPushButton *chip(const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(localizedText(key), parent);
    button->setCheckable(true);
    button->setMinimumHeight(30);
    AppTheme::setVariant(button, "buttonType", u"chip"_s);
    return button;
}

QPushButton *button(const QString &icon, const QString &key, const QString &name,
                    const QString &type, QWidget *parent)
{
    auto *pushButton = new QPushButton(localizedText(key), parent);
    pushButton->setObjectName(name);
    pushButton->setMinimumHeight(42);
    // The icon's colour is fixed when it is made, so it is picked here to go with the button type.
    pushButton->setIcon(MaterialIcon::icon(icon,
                                           type == u"primary"_s
                                                   ? theme::color(theme::colors::primaryText)
                                                   : theme::color(theme::colors::textPrimary)));
    AppTheme::setVariant(pushButton, "buttonType", type);
    return pushButton;
}

QComboBox *modeCombo(const QString &name, const QString &current, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    // The bound is the length of kModes and kModeKeys; a further mode needs it raised as well.
    for (int i = 0; i < 3; ++i)
        combo->addItem(localizedText(kModeKeys[i]), kModes[i]);
    const int index = combo->findData(current);
    combo->setCurrentIndex(index < 0 ? 0 : index);
    return combo;
}

} // namespace

// Fills the left column, then the right one, and wires each control to the working copy. Blank
// input is previewed as a single space, so there is still a code to show. The first render() comes
// last because it touches widgets of both columns.
QrStyleSheet::QrStyleSheet(const QrStyle &style, const QImage &logo, const QString &inputText,
                           Actions actions, QWidget *window)
    : QrSheetOverlay(0.8, 0.8, true, window)
    , m_copy(style)
    , m_logo(logo)
    , m_text(inputText.trimmed().isEmpty() ? u" "_s : inputText.trimmed())
    , m_actions(std::move(actions))
{
    setObjectName(u"qrStyleSheet"_s);
    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(theme::spacing::l, theme::spacing::m, theme::spacing::l,
                              theme::spacing::l);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(panel());
    icon->setPixmap(MaterialIcon::pixmap(u"tune"_s, theme::color(theme::colors::primary), 20,
                                         devicePixelRatioF()));
    auto *title = new QLabel(localizedText(u"beautify_qr_code"_s), panel());
    AppTheme::setVariant(title, "role", u"heading"_s);
    auto *closeButton = new QToolButton(panel());
    closeButton->setObjectName(u"qrStyleClose"_s);
    closeButton->setAutoRaise(true);
    closeButton->setIcon(
            MaterialIcon::icon(u"close"_s, theme::color(theme::colors::textSecondary)));
    connect(closeButton, &QToolButton::clicked, this, &QrStyleSheet::closeSheet);
    top->addWidget(icon);
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(closeButton);
    outer->addLayout(top);

    auto *scroll = new QScrollArea(panel());
    // Lets the body grow with the panel; otherwise it would keep its own size and the right column
    // could not stretch.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *columns = new QHBoxLayout(body);
    columns->setSpacing(theme::spacing::xl);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    left->setSpacing(theme::spacing::s);
    right->setSpacing(theme::spacing::s);
    // Stretch 0 keeps the left column at its natural width, and the spare width goes to the right
    // one.
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Left: preview, shapes, level, apply and clear.
    left->addWidget(label(u"preview"_s, body));
    m_previewBox = new QFrame(body);
    m_previewBox->setObjectName(u"qrStylePreviewBox"_s);
    auto *boxLayout = new QVBoxLayout(m_previewBox);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    m_preview = new QrCodeView(kPreviewSide, m_previewBox);
    m_preview->setObjectName(u"qrStylePreview"_s);
    boxLayout->addWidget(m_preview, 0, Qt::AlignCenter);
    left->addWidget(m_previewBox, 0, Qt::AlignLeft);

    // Builds one labelled pair of chips and ties it to a style field through a pointer to member,
    // so that both shapes share this code. `group` refers to the sheet's own pointer, which has to
    // be set here because render() looks up the chips through it.
    const auto shapeRow = [this, body, left](const QString &key, const QString &name,
                                             QButtonGroup *&group, QrStyle::Shape QrStyle::*field) {
        left->addWidget(label(key, body));
        auto *row = new QHBoxLayout;
        group = new QButtonGroup(this);
        auto *square = chip(u"shape_square"_s, body);
        auto *circle = chip(u"shape_circle"_s, body);
        square->setObjectName(name + u"Square"_s);
        circle->setObjectName(name + u"Circle"_s);
        // The ids are the enum values: a clicked id casts straight back to a Shape, and render()
        // finds the chip of a shape by the same number.
        group->addButton(square, int(QrStyle::Shape::square));
        group->addButton(circle, int(QrStyle::Shape::circle));
        // idClicked comes from clicks only, so the setChecked() calls in render() do not lead back
        // here. `field` is captured by value because the handler outlives this call.
        connect(group, &QButtonGroup::idClicked, this, [this, field](int id) {
            m_copy.*field = QrStyle::Shape(id);
            render();
        });
        row->addWidget(square);
        row->addWidget(circle);
        row->addStretch(1);
        left->addLayout(row);
    };
    shapeRow(u"eye_shape"_s, u"qrEye"_s, m_eyes, &QrStyle::eyeShape);
    shapeRow(u"module_shape"_s, u"qrModule"_s, m_modules, &QrStyle::moduleShape);

    left->addWidget(label(u"error_correction_level"_s, body));
    m_ecl = new QComboBox(body);
    m_ecl->setObjectName(u"qrEclCombo"_s);
    // The list runs by strength while the codes run 1, 0, 3, 2, so each entry carries its code as
    // item data and the index is never used as a level.
    const std::pair<const char16_t *, int> levels[] = {{u"ecl_low", QrStyle::kLevelL},
                                                       {u"ecl_medium", QrStyle::kLevelM},
                                                       {u"ecl_quartile", QrStyle::kLevelQ},
                                                       {u"ecl_high", QrStyle::kLevelH}};
    for (const auto &[key, code] : levels)
        m_ecl->addItem(localizedText(QString::fromUtf16(key)), code);
    // activated reports the user's choice only; render() can set the index without coming back
    // here.
    connect(m_ecl, &QComboBox::activated, this, [this](int index) {
        m_copy.ecl = m_ecl->itemData(index).toInt(); // the ratio is clamped only on Apply
        render();
    });
    left->addWidget(m_ecl);
    left->addSpacing(theme::spacing::m);
    auto *apply = button(u"check"_s, u"apply_style"_s, u"qrApplyStyle"_s, u"primary"_s, body);
    connect(apply, &QPushButton::clicked, this, [this] {
        // A level lowered after the ratio was set can leave the ratio too high: 0.28 chosen at H
        // goes out as 0.20 once the level is M. The clamp works on a second object that is handed
        // to the page.
        QrStyle applied = m_copy;
        applied.logoRatio = QrStyle::clampLogoRatio(m_copy.logoRatio, m_copy.ecl);
        if (m_actions.apply)
            m_actions.apply(applied, m_logo);
        closeSheet();
    });
    auto *clear = button(u"clear"_s, u"clear_style"_s, u"qrClearStyle"_s, u"secondary"_s, body);
    // The sheet closes even without a clear action; the test is needed because calling an empty
    // std::function throws.
    connect(clear, &QPushButton::clicked, this, [this] {
        if (m_actions.clear)
            m_actions.clear();
        closeSheet();
    });
    left->addWidget(apply);
    left->addWidget(clear);
    left->addStretch(1);

    // Right: colours and logo.
    right->addWidget(label(u"foreground_color"_s, body));
    m_fgMode = modeCombo(u"qrFgMode"_s, m_copy.fgMode, body);
    right->addWidget(m_fgMode);
    m_fgInput = new QVBoxLayout;
    right->addLayout(m_fgInput);
    auto *logoRow = new QHBoxLayout;
    auto *upload =
            button(u"image"_s, u"upload_logo"_s, u"qrStyleUploadLogo"_s, u"secondary"_s, body);
    // The sheet is the context of the wait, so a file picked after the sheet is gone is not
    // delivered to it. A cancelled pick arrives as empty bytes, which setLogo() ignores.
    connect(upload, &QPushButton::clicked, this, [this] {
        if (m_actions.pickLogo)
            QCoro::connect(m_actions.pickLogo(), this,
                           [this](QByteArray logo) { setLogo(std::move(logo)); });
    });
    m_removeLogo =
            button(u"clear"_s, u"remove_logo"_s, u"qrStyleRemoveLogo"_s, u"secondary"_s, body);
    // Only the picture goes; a level that setLogo() raised stays raised, and so does the ratio
    // stay.
    connect(m_removeLogo, &QPushButton::clicked, this, [this] {
        m_logo = QImage();
        render();
    });
    logoRow->addWidget(upload);
    logoRow->addWidget(m_removeLogo);
    logoRow->addStretch(1);
    right->addLayout(logoRow);
    m_ratioLabel = new QLabel(body);
    m_ratioLabel->setObjectName(u"qrStyleRatioLabel"_s);
    AppTheme::setVariant(m_ratioLabel, "role", u"secondary"_s);
    right->addWidget(m_ratioLabel);
    m_ratioSlider = new QSlider(Qt::Horizontal, body);
    m_ratioSlider->setObjectName(u"qrStyleRatioSlider"_s);
    m_ratioSlider->setRange(0, kRatioDivisions);
    m_ratioSlider->setMaximumWidth(300);
    // Spreads the positions 0 to 23 over the range the level allows. At M, step 10 gives 0.12 +
    // 0.08 * 10 / 23, about 0.155; at H, step 23 gives 0.28. The product starts with a double, so
    // the division does not drop the fraction.
    connect(m_ratioSlider, &QSlider::valueChanged, this, [this](int step) {
        const double low = QrStyle::kMinLogoRatio;
        const double high = QrStyle::maxLogoRatio(m_copy.ecl);
        m_copy.logoRatio =
                QrStyle::clampLogoRatio(low + (high - low) * step / kRatioDivisions, m_copy.ecl);
        render();
    });
    right->addWidget(m_ratioSlider);
    right->addWidget(label(u"background_color"_s, body));
    m_bgMode = modeCombo(u"qrBgMode"_s, m_copy.bgMode, body);
    right->addWidget(m_bgMode);
    m_bgInput = new QVBoxLayout;
    right->addLayout(m_bgInput);
    right->addStretch(1);
    // Runs once both holder layouts exist, because rebuildColorInput() fills them. The same
    // handler serves both colours, told apart by the captured flag.
    for (const bool foreground : {true, false}) {
        QComboBox *combo = foreground ? m_fgMode : m_bgMode;
        connect(combo, &QComboBox::activated, this, [this, combo, foreground](int index) {
            const QString mode = combo->itemData(index).toString();
            (foreground ? m_copy.fgMode : m_copy.bgMode) = mode.isEmpty() ? u"hsv"_s : mode;
            rebuildColorInput(foreground);
        });
        rebuildColorInput(foreground);
    }
    render();
}

void QrStyleSheet::setLogo(QByteArray logo)
{
    if (logo.isEmpty())
        return;
    // The result is handled with the sheet as receiver. The handler reads the copy when the
    // picture arrives, not when decoding starts, so edits made in between are kept.
    core::deliverOnObject(qrrender::decodeLogoAside(std::move(logo)), this, [this](QImage decoded) {
        if (decoded.isNull())
            return;
        m_logo = std::move(decoded);
        // The level is raised before the ratio is clamped, and the order matters: L with a ratio
        // of 0.22 becomes Q, whose limit of 0.25 leaves 0.22 alone, while clamping first would cut
        // it to 0.18.
        m_copy.ecl = QrStyle::levelForLogo(m_copy.ecl);
        m_copy.logoRatio = QrStyle::clampLogoRatio(m_copy.logoRatio, m_copy.ecl);
        render();
    });
}

// Swaps the input of one colour for a new one in the mode now held by the copy. The mode has to be
// written before the call.
void QrStyleSheet::rebuildColorInput(bool foreground)
{
    QVBoxLayout *holder = foreground ? m_fgInput : m_bgInput;
    while (QLayoutItem *item = holder->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the two are disposed of
        // separately; takeAt() has made the item ours to delete.
        widgets::releaseLater(item->widget());
        delete item;
    }
    holder->addWidget(buildColorInput(foreground));
}

// Makes a new input for the mode in the copy, with hex as the last branch. The HSV and hex inputs
// start from the current colour, and each input reports through `set`, which writes the copy and
// renders. The connections hold their own copies of `set`, since they outlive this call.
QWidget *QrStyleSheet::buildColorInput(bool foreground)
{
    const QString mode = foreground ? m_copy.fgMode : m_copy.bgMode;
    const QString prefix = foreground ? u"qrFg"_s : u"qrBg"_s;
    const auto set = [this, foreground](const QColor &color) {
        (foreground ? m_copy.fg : m_copy.bg) = color;
        render();
    };
    const QColor current = foreground ? m_copy.fg : m_copy.bg;
    if (mode == u"hsv"_s) {
        auto *picker = new QColorDialog(current, panel());
        picker->setObjectName(prefix + u"Hsv"_s);
        // A dialog is a window of its own by default; as a plain widget it can sit in the layout.
        // That also needs Qt's own dialog instead of the native one, and an explicit show(),
        // because a dialog starts hidden.
        picker->setWindowFlags(Qt::Widget);
        picker->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
        // Connected after the start colour is set, so building the picker writes nothing back.
        connect(picker, &QColorDialog::currentColorChanged, this, set);
        picker->show();
        return picker;
    }
    if (mode == u"material"_s) {
        auto *palette = new QWidget(panel());
        palette->setObjectName(prefix + u"Material"_s);
        auto *grid = new QGridLayout(palette);
        grid->setSpacing(4);
        grid->setContentsMargins(0, 0, 0, 0);
        const int shades[] = {100, 300, 500, 700, 900};
        for (int hue = 0; hue < int(std::size(kMaterial)); ++hue) {
            for (int shade = 0; shade < 5; ++shade) {
                // The table's values carry no alpha, and this constructor ignores alpha and makes
                // the colour opaque; QColor::fromRgba() would make the swatches transparent.
                const QColor color(kMaterial[hue][shade]);
                auto *swatch = new QToolButton(palette);
                swatch->setFixedSize(22, 22);
                swatch->setToolTip(qrcolor::toHex(color) + u" ("_s + QString::number(shades[shade])
                                   + u")"_s);
                swatch->setStyleSheet(u"QToolButton { background: "_s + color.name()
                                      + u"; border: 1px solid #BDBDBD; border-radius: 4px; }"_s);
                connect(swatch, &QToolButton::clicked, this, [set, color] { set(color); });
                // The grid takes the row first, so each hue becomes a column with its shades
                // running downwards: shade 500 of red lands in row 2, column 0.
                grid->addWidget(swatch, shade, hue);
            }
        }
        return palette;
    }
    auto *row = new QWidget(panel());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(qrcolor::toHex(current), row);
    field->setObjectName(prefix + u"Hex"_s);
    field->setPlaceholderText(localizedText(u"hex_input_hint"_s));
    auto *ok = new QPushButton(localizedText(u"ok"_s), row);
    ok->setObjectName(prefix + u"HexOk"_s);
    AppTheme::setVariant(ok, "buttonType", u"secondary"_s);
    ok->setMinimumHeight(32);
    // Typed text counts only on this click. Text that does not parse changes nothing and stays in
    // the field for correction, while " ff0000" is accepted and rewritten as "#FF0000".
    connect(ok, &QPushButton::clicked, this, [set, field] {
        if (const std::optional<QColor> color = qrcolor::parseHex(field->text())) {
            set(*color);
            field->setText(qrcolor::toHex(*color));
        }
    });
    layout->addWidget(field, 1);
    layout->addWidget(ok);
    return row;
}

// Brings the preview and the controls in line with the copy after a change. It leaves the colour
// inputs alone, so a picker in use is not replaced during a drag.
void QrStyleSheet::render()
{
    // The id selector limits the border and background to the box; without it the preview inside
    // would inherit them.
    m_previewBox->setStyleSheet(u"#qrStylePreviewBox { background: "_s + theme::cssColor(m_copy.bg)
                                + u"; border: 1px solid #E0E0E0; border-radius: 8px; }"_s);
    QrStyle look = m_copy;
    m_preview->setCode(m_text, look, m_logo, m_copy.logoRatio, false);
    if (QAbstractButton *eye = m_eyes->button(int(m_copy.eyeShape)))
        eye->setChecked(true);
    if (QAbstractButton *module = m_modules->button(int(m_copy.moduleShape)))
        module->setChecked(true);
    {
        const QSignalBlocker blocker(m_ecl);
        m_ecl->setCurrentIndex(m_ecl->findData(m_copy.ecl));
    }
    const bool hasLogo = !m_logo.isNull();
    m_removeLogo->setEnabled(hasLogo);
    m_ratioLabel->setVisible(hasLogo);
    m_ratioSlider->setVisible(hasLogo);
    m_ratioLabel->setText(localizedText(u"logo_size_ratio"_s) + u": "_s
                          + QString::number(qRound(m_copy.logoRatio * 100)) + u"%"_s);
    const double low = QrStyle::kMinLogoRatio;
    const double high = QrStyle::maxLogoRatio(m_copy.ecl);
    // Clamped for the slider only. The copy keeps its ratio, so going from H to M and back to H
    // finds 0.28 again.
    const double shown = QrStyle::clampLogoRatio(m_copy.logoRatio, m_copy.ecl);
    // Without the blocker, setValue() would run the slider's handler, which replaces the ratio by
    // the nearest step: 0.22 at Q is step 18, which reads back as about 0.2217. The blocker holds
    // until the method returns.
    const QSignalBlocker blocker(m_ratioSlider);
    m_ratioSlider->setValue(qRound((shown - low) / (high - low) * kRatioDivisions));
}

// closed() goes out while the sheet still exists, and hide() removes it from view at once. The
// deletion is deferred because this runs inside the click handler of one of the sheet's own
// buttons.
void QrStyleSheet::closeSheet()
{
    Q_EMIT closed();
    hide();
    deleteLater();
}
