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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepWidgetPalette();

    QApplication &m_app;
    bool m_settingPalette = false;
};
