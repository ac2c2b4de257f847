#pragma once

#include <QWidget>

#include <functional>

class QLabel;

// One row of the settings window's side navigation: an 18 px icon and the title in a 44 px high
// rounded row. Light blue while selected, light grey while the pointer is over it, otherwise
// clear; a selected row draws its icon and title in the accent and its title semi-bold. A title
// too long for one line breaks where its semi-bold form would, so that selecting a row never
// changes its lines. A click calls `onTap`. Pressing does not change the look. UI thread only.
class SideNavigationItem final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    static constexpr int kIconSize = 18;

    SideNavigationItem(const QString &icon, const QString &title, bool selected,
                       std::function<void()> onTap, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    // Breaks the title into the lines its semi-bold form takes at the title's width.
    void breakTitle();

    QString m_iconName;
    bool m_selected;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
    QLabel *m_icon;
    QLabel *m_title;
    QString m_titleText;
};
