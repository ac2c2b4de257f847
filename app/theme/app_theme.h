#pragma once

#include <QObject>
#include <QVariant>

class QApplication;
class QWidget;

// Installs the application style sheet, generated from the theme tokens, and generates it again
// when the system switches between light and dark (the application palette changes). Widgets
// select their variant through dynamic properties the sheet knows:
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

    // The sheet for one appearance.
    static QString styleSheet(bool darkMode);
    bool darkMode() const { return m_dark; }

    // Sets a variant property and lets the sheet apply it again.
    static void setVariant(QWidget *widget, const char *name, const QVariant &value);

Q_SIGNALS:
    // The appearance changed; widgets that paint with tokens repaint.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QApplication &m_app;
    bool m_dark = false;
    bool m_installed = false;
};
