/*
 * Builds the application's style sheet from a template and the theme tokens, and keeps the
 * widgets' palette and the focus marks in step with it. The constructor installs an event filter
 * on the application, applies the sheet and sets the palette; from then on the filter drives the
 * rest. A palette change leads back to keepWidgetPalette(), and a mouse press clears the window's
 * keyboard mark that showsFocusRing() reads. Widgets take part by setting dynamic properties
 * through setVariant(), which makes the sheet's selectors match anew.
 */
#include "theme/app_theme.h"

#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// The settings pages' selected option (the accent at 5 %), and the red tint and border of their
// warning notes; only the sheet uses them.
const theme::ColorToken kSettingsAccentFaint{QColor(37, 99, 235, 13)};
// This constructor ignores the alpha byte, so six hex digits give an opaque colour, unlike the
// accent above with its alpha of 13 out of 255.
const theme::ColorToken kDangerTint{QColor(0xFDECEC)};
const theme::ColorToken kDangerBorder{QColor(0xF5C2C2)};

// Replaces every "@token" in the template by its value. Longer names first, so that "@border"
// does not eat the start of "@borderStrong".
QString fill(QString sheet, QList<std::pair<QString, QString>> values)
{
    // Names of equal length may come in any order, since neither can be the start of the other.
    // With "@body" first and a value of 14px, "@bodyLarge" would turn into "14pxLarge". The list
    // is a copy, so sorting it leaves the caller's alone.
    std::ranges::sort(values,
                      [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    // Each pass scans the whole sheet, including values put in by earlier passes, so a value must
    // not contain "@" followed by a token name.
    for (const auto &[name, value] : values)
        sheet.replace(u'@' + name, value);
    return sheet;
}

} // namespace

AppTheme::AppTheme(QApplication &app, QObject *parent)
    : QObject(parent)
    , m_app(app)
{
    MaterialIcon::ensureFontLoaded();
    // A filter on the application object sees the events of every object in the UI thread, which
    // lets this one object notice a mouse press in any window.
    m_app.installEventFilter(this);
    m_app.setStyleSheet(styleSheet());
    keepWidgetPalette();
}

// Ends only the event handling; the style sheet and the widget palette stay set on the
// application.
AppTheme::~AppTheme()
{
    m_app.removeEventFilter(this);
}

// The template is built once and kept, but the tokens are read and filled in again on each call,
// so a caller that needs the text repeatedly should hold on to the result.
QString AppTheme::styleSheet()
{
    using namespace theme;
    const auto c = [](const ColorToken &token) -> QString {
        return cssColor(color(token));
    };
    // Lengths in the sheet need their unit, so a token of 12 becomes "12px".
    const auto px = [](int value) -> QString {
        return QString::number(value) + u"px"_s;
    };
    // Rule order matters here. Among selectors of equal weight the later one wins: the "small"
    // button's padding of 6px 14px replaces the shared 12px 24px, and a field that is both focused
    // and in error gets the error border because that rule follows the focus rule. Where a border
    // grows, the padding shrinks with it, 1 + 12 = 2 + 11 = 13 px, so the text does not shift on
    // focus. "combobox-popup: 0" makes the combo box open a plain list, which the item view rule
    // then styles.
    static const QString sheet = uR"(
[surface="page"] { background: @background; }
[surface="card"] { background: @surface; border: 1px solid @border; border-radius: @radiusLarge; }
[surface="muted"] { background: @surfaceMuted; border: 1px solid @border; border-radius: @radiusLarge; }
[tint="success"] { background: @successTint; border: 1px solid @successBorder; border-radius: @radiusLarge; }
[tint="warning"] { background: @warningTint; border: 1px solid @warningBorder; border-radius: @radiusLarge; }
[tint="info"] { background: @infoTint; border: 1px solid @infoBorder; border-radius: @radiusLarge; }
QLabel[boxed="true"] { padding: 12px; }
QLabel { background: transparent; border: none; }
QLabel[role="title"] { color: @textPrimary; font-size: @headline; font-weight: 700; }
QLabel[role="heading"] { color: @textPrimary; font-size: @button; font-weight: 600; }
QLabel[role="body"] { color: @textSecondary; font-size: @bodyLarge; }
QLabel[role="secondary"] { color: @textSecondary; font-size: @body; }
QLabel[role="caption"] { color: @textHint; font-size: @caption; }
QLabel[role="link"] { color: @textPrimary; font-size: @body; font-weight: 600; }
QLabel[badge="success"] { color: @primaryText; background: @success; border-radius: @radiusSmall;
    padding: 3px 10px; font-size: @caption; font-weight: 600; }
QLabel[badge="warning"] { color: @primaryText; background: @warning; border-radius: @radiusSmall;
    padding: 3px 10px; font-size: @caption; font-weight: 600; }
QLabel[badge="neutral"] { color: @primaryText; background: @textHint; border-radius: @radiusSmall;
    padding: 3px 10px; font-size: @caption; font-weight: 600; }
QFrame[banner="success"] { background: @success; border: none; border-radius: @radiusLarge; }
QFrame[banner="success"] QLabel { color: @primaryText; }
QCheckBox[role="body"] { color: @textPrimary; font-size: @body; }

QPushButton[buttonType] { border-radius: @radiusLarge; padding: 12px 24px; font-size: @button;
    font-weight: 600; }
QPushButton[buttonType="primary"] { background: @primary; color: @primaryText; border: none; }
QPushButton[buttonType="primary"]:disabled { background: @disabledFill; color: @primaryText; }
QPushButton[buttonType="secondary"] { background: @surface; color: @textPrimary; border: 1px solid @border; }
QPushButton[buttonType="secondary"]:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[buttonType="outlined"] { background: transparent; color: @primary; border: 1px solid @primary; }
QPushButton[buttonType="outlined"]:disabled { color: @disabledText; border-color: @disabledText; }
QPushButton[buttonType="text"] { background: transparent; color: @primary; border: none; }
QPushButton[buttonType="text"]:disabled { color: @disabledText; }
QPushButton[buttonType]:focus { outline: none; }
QPushButton[buttonType="small"] { background: @primary; color: @primaryText; border: none;
    border-radius: @radiusMedium; padding: 6px 14px; font-size: @caption; font-weight: 600; }
QPushButton[buttonType="chip"] { background: @surface; color: @textSecondary; border: 1px solid @border;
    border-radius: @radiusLarge; padding: 4px 12px; font-size: @caption; font-weight: 500; }
QPushButton[buttonType="chip"]:checked { background: @primary; color: @primaryText; border-color: @primary; }

QLineEdit[field="custom"], QPlainTextEdit[field="custom"] { background: @surface; color: @textPrimary;
    border: 1px solid @border; border-radius: @radiusLarge; padding: 12px; font-size: @body; font-weight: 500; }
QLineEdit[field="custom"]:focus, QPlainTextEdit[field="custom"]:focus { border: 2px solid @primary; padding: 11px; }
QLineEdit[field="custom"][error="true"], QPlainTextEdit[field="custom"][error="true"] {
    border: 2px solid @error; padding: 11px; }
QLabel[role="fieldError"] { color: @error; font-size: @caption; }
QFrame[workspace="input"] { background: @surfaceMuted; border-radius: @radiusMedium; }
QPlainTextEdit[workspace="input"] { background: transparent; border: none; font-size: @bodyLarge; }

QComboBox[selector="language"] { background: @surface; color: @textPrimary; border: 1px solid @border;
    border-radius: @radiusMedium; padding: 0px 12px; font-size: @body; combobox-popup: 0; }
QComboBox[selector="language"]:focus { border: 2px solid @primary; padding: 0px 11px; }
QComboBox[selector="language"]::drop-down { border: none; width: 24px; }
QComboBox[selector="language"] QAbstractItemView { background: @surface; color: @textPrimary;
    border: 1px solid @border; selection-background-color: @infoTint; selection-color: @textPrimary; outline: none; }

QLabel[settings="pageTitle"] { color: @textPrimary; }
QLabel[settings="subtitle"], QLabel[settings="itemSubtitle"] { color: @textSecondary; }
QLabel[settings="section"] { color: @textSecondary; }
QLabel[settings="itemTitle"] { color: @textPrimary; }
QLabel[settings="buttonText"] { color: @primaryText; }
QLabel[settings="iconBox"] { background: @settingsAccentTint; border-radius: 10px; }
QFrame[settings="dialog"] { background: @surface; border: 1px solid @border; border-radius: @radiusLarge; }
QFrame[settings="dialog"][plain="true"] { border-radius: 0px; border-color: @windowOutline; }
QPushButton[buttonType="unified"] { background: @settingsAccent; border: none; border-radius: 22px; }
QPushButton[buttonType="unified"]:disabled { background: @disabledFill; }
QPushButton[buttonType="unified"][loading="true"] { background: @settingsAccent; }
QPushButton[buttonType="unified"]:focus { outline: none; }
QLabel[settings="logo"] { background: @settingsAccent; border-radius: 10px; }
QLabel[settings="brand"] { color: @settingsAccent; font-size: 18px; font-weight: 700; }
QLabel[settings="version"] { color: @settingsAccent; }
[settings="backdrop"] { background: @surfaceMuted; }
[settings="clear"] { background: transparent; }
QLabel[settings="navHeader"] { color: @textHint; }
QLabel[settings="warning"] { color: @warning; }
QFrame[settings="sizeBox"] { background: @surface; border: 1px solid @border; border-radius: @radiusMedium; }
QFrame[settings="infoNote"] { background: @infoTint; border: 1px solid @infoBorder; border-radius: @radiusMedium; }
QFrame[settings="dangerNote"] { background: @dangerTint; border: 1px solid @dangerBorder; border-radius: @radiusMedium; }
QLabel[settings="dangerText"] { color: @error; }
QLabel[settings="dialogTitle"] { color: @textPrimary; font-size: @button; font-weight: 600; }
QPushButton[buttonType="danger"] { background: @error; color: @primaryText; border: none; border-radius: 22px;
    padding: 10px 24px; font-size: @button; font-weight: 600; }
QPushButton[buttonType="danger"]:disabled { background: @disabledFill; }
QPushButton[buttonType="accentFilled"] { background: @settingsAccent; color: @primaryText; border: none;
    border-radius: @radiusMedium; padding: 8px 20px; font-size: @body; font-weight: 600; }
QPushButton[buttonType="accentOutlined"] { background: transparent; color: @settingsAccent;
    border: 1px solid @settingsAccent; border-radius: @radiusMedium; padding: 6px 14px; font-weight: 600; }
QWidget[settings="busyLayer"] { background: rgba(0, 0, 0, 77); }
QFrame[settings="languageOption"] { background: @surface; border: 1px solid @border; border-radius: @radiusLarge; }
QFrame[settings="languageOption"][selected="true"] { background: @settingsAccentFaint; border: 2px solid @settingsAccent; }
QLabel[settings="optionTitle"] { color: @textPrimary; }
QLabel[settings="optionSubtitle"] { color: @textSecondary; }
QLabel[settings="optionTitle"][selected="true"], QLabel[settings="optionSubtitle"][selected="true"] { color: @settingsAccent; }
QLabel[settings="checkMark"] { background: @settingsAccent; border-radius: 11px; }
QFrame[settings="featureCard"] { background: @surface; border: 1px solid @border; border-radius: @radiusLarge; }
QFrame[settings="zephoraItem"] { background: @surfaceMuted; border: 1px solid @border; border-radius: @radiusLarge; }
QLabel[settings="rankBadge"] { color: @primaryText; font-weight: 700; border-radius: 14px;
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 @settingsAccent, stop: 1 @highlight); }
QLabel[settings="bulb"] { background: @settingsAccentTint; border-radius: 36px; }
)"_s;
    // Names stand here without the "@", which fill() adds, and their order is free because fill()
    // sorts them. A token used in the template needs an entry here; without one its "@name" stays
    // in the sheet as plain text, or a shorter name that begins it is replaced instead.
    return fill(sheet,
                {
                        {u"background"_s, c(colors::background)},
                        {u"surface"_s, c(colors::surface)},
                        {u"surfaceMuted"_s, c(colors::surfaceMuted)},
                        {u"border"_s, c(colors::border)},
                        {u"windowOutline"_s, c(colors::windowOutline)},
                        {u"textPrimary"_s, c(colors::textPrimary)},
                        {u"textSecondary"_s, c(colors::textSecondary)},
                        {u"textHint"_s, c(colors::textHint)},
                        {u"primary"_s, c(colors::primary)},
                        {u"primaryText"_s, c(colors::primaryText)},
                        {u"disabledFill"_s, c(colors::disabledFill)},
                        {u"disabledText"_s, c(colors::disabledText)},
                        {u"error"_s, c(colors::error)},
                        {u"success"_s, c(colors::success)},
                        {u"warning"_s, c(colors::warning)},
                        {u"successTint"_s, c(colors::successTint)},
                        {u"successBorder"_s, c(colors::successBorder)},
                        {u"warningTint"_s, c(colors::warningTint)},
                        {u"warningBorder"_s, c(colors::warningBorder)},
                        {u"infoTint"_s, c(colors::infoTint)},
                        {u"infoBorder"_s, c(colors::infoBorder)},
                        {u"settingsAccent"_s, c(colors::settingsAccent)},
                        {u"settingsAccentTint"_s, c(colors::settingsAccentTint)},
                        {u"settingsAccentFaint"_s, c(kSettingsAccentFaint)},
                        {u"dangerTint"_s, c(kDangerTint)},
                        {u"dangerBorder"_s, c(kDangerBorder)},
                        {u"highlight"_s, c(colors::highlight)},
                        {u"radiusSmall"_s, px(radius::small)},
                        {u"radiusMedium"_s, px(radius::medium)},
                        {u"radiusLarge"_s, px(radius::large)},
                        {u"caption"_s, px(fontSize::caption)},
                        {u"bodyLarge"_s, px(fontSize::bodyLarge)},
                        {u"body"_s, px(fontSize::body)},
                        {u"button"_s, px(fontSize::button)},
                        {u"headline"_s, px(fontSize::headline)},
                });
}

// Selectors on a property are matched when the widget is polished, so setting the property alone
// would leave the old look in place. The name must be spelled as in the sheet, and a bool matches
// as text: true satisfies [error="true"].
void AppTheme::setVariant(QWidget *widget, const char *name, const QVariant &value)
{
    // Skips the costly restyling when nothing changes. A property never set reads as an invalid
    // QVariant, which differs from false, so a first false is still stored.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // Unpolishing first drops what the style holds for the widget, so that polish() works out its
    // rules afresh; update() then repaints it even if its size stays the same.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Qt keeps the mark on the top-level window and not on the widget, so every widget of a window
// gets the same answer.
bool AppTheme::keyboardNavigating(const QWidget &widget)
{
    return widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

// Focus alone is not enough, since a click gives it too. Tab onto a button and this is true; click
// elsewhere in the window and the button may keep the focus, yet this turns false.
bool AppTheme::showsFocusRing(const QWidget &widget)
{
    return widget.hasFocus() && keyboardNavigating(widget);
}

// Only observes: each path ends in the base class, which returns false, so events go on to their
// receivers.
bool AppTheme::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // The filter also sees events meant for other objects; comparing with the application limits
    // the work to its own announcement.
    case QEvent::ApplicationPaletteChange:
        // A new system palette drops the palette widgets were given.
        if (watched == &m_app)
            keepWidgetPalette();
        break;
    case QEvent::MouseButtonPress:
        // Seen before the widget under the pointer, so that it already draws without a ring.
        if (watched->isWidgetType()) {
            // The cast is valid because isWidgetType() has just been checked. That check matters,
            // as the QWindow behind a widget window receives mouse presses too and is no widget.
            QWidget *window = static_cast<QWidget *>(watched)->window();
            // A press that a widget ignores is offered to its parent and passes here again; by
            // then the mark is gone, so nothing is repeated.
            if (window->testAttribute(Qt::WA_KeyboardFocusChange)) {
                // Cleared before the repaint is requested, so the focused widget finds the mark
                // gone when it paints. The window may have no focus widget, hence the null check.
                window->setAttribute(Qt::WA_KeyboardFocusChange, false);
                if (QWidget *focused = window->focusWidget())
                    focused->update(); // a click elsewhere leaves it the focus, not its ring
            }
        }
        break;
    default:
        break;
    }
    // The base implementation filters nothing out, so the result is false.
    return QObject::eventFilter(watched, event);
}

// Called once at construction and again for each palette change of the application. When the
// desktop turns dark, the widgets' palette no longer equals the style's own, so it is set again;
// the change this announces comes back through eventFilter() and ends at the flag.
void AppTheme::keepWidgetPalette()
{
    // Giving widgets their palette is itself announced as a palette change.
    if (m_settingPalette)
        return;
    // The style's own light palette, whatever the desktop's.
    const QPalette palette = QApplication::style()->standardPalette();
    // Also stops announcements that arrive once the flag is cleared: the palettes are equal by
    // then, so there is no endless round of setting and being notified.
    if (QApplication::palette("QWidget") == palette)
        return;
    m_settingPalette = true;
    // The class name limits the palette to QWidget and the classes derived from it, leaving the
    // application's general palette as the system set it.
    QApplication::setPalette(palette, "QWidget");
    m_settingPalette = false;
}
