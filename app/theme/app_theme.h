#pragma once

#include <QObject>
#include <QVariant>

class QApplication;
class QWidget;

// Installs the application's one look: the style sheet generated from the theme tokens and the
// light palette under it, both kept whatever the system's appearance (a switch to dark replaces
// the palette Qt gives widgets; it is put back). The system's own palette stays the application
// palette, so that the tray icon can follow the appearance. Widgets select their variant through
// dynamic properties the sheet knows:
//   surface = page | card | muted        backgrounds and frames
//   tint    = success | warning | info   tinted boxes with a border
//   role    = title | heading | body | secondary | caption | link    text styles
//   badge   = success                    a small filled label
//   buttonType = primary | secondary | outlined | text   (CustomButton); chip (filter chips)
//   field = custom, error = true          (CustomTextField)
// Focus rings show only for focus the user moves with the keyboard: Qt marks a window when the
// focus moves by Tab, Backtab or a shortcut and never takes the mark back; a mouse press in the
// window takes it back here.
// One instance, made by the root before the first window; UI thread only.
class AppTheme final : public QObject
{
    Q_OBJECT

public:
    explicit AppTheme(QApplication &app, QObject *parent = nullptr);
    ~AppTheme() override;

    static QString styleSheet();

    // Sets a variant property and lets the sheet apply it again.
    static void setVariant(QWidget *widget, const char *name, const QVariant &value);

    // Whether the user moves the focus in the widget's window with the keyboard: since the last
    // Tab, Backtab or shortcut that moved it there, no mouse button was pressed in the window.
    static bool keyboardNavigating(const QWidget &widget);
    // Whether the widget draws a focus ring: it has the focus, and the keyboard moves it.
    static bool showsFocusRing(const QWidget &widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepWidgetPalette();

    QApplication &m_app;
    bool m_settingPalette = false;
};
