#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

// The small bordered icon button of tool bars and result cards: a 16 px Material icon and an
// optional 12 px label in one colour (the given one, else red while active, else grey) on a
// white frame with a thin border and radius 4. The icon is filled, or drawn as its outline for
// the "off" look of a two-state button. Without `onTap` it is inert. Tab reaches it, and only then
// does it hold the keyboard: a click, a page that opens or a window that comes back never leave
// the focus on it, so that what the user types goes on to the input. Stateless.
class ActionButton final : public QAbstractButton
{
    Q_OBJECT

public:
    ActionButton(const QString &icon, std::optional<QString> label, std::function<void()> onTap,
                 bool isActive = false, std::optional<QColor> color = std::nullopt,
                 QWidget *parent = nullptr);

    void setIconName(const QString &icon);
    void setLabel(std::optional<QString> label);
    void setOnTap(std::function<void()> onTap);
    void setActive(bool isActive);
    void setColor(std::optional<QColor> color);
    void setOutlined(bool outlined);

    const QString &iconName() const { return m_icon; }
    const std::optional<QString> &label() const { return m_label; }
    bool isActive() const { return m_active; }
    bool isOutlined() const { return m_outlined; }
    // The colour the icon and label are drawn in.
    QColor contentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void changed();

    QString m_icon;
    std::optional<QString> m_label;
    std::function<void()> m_onTap;
    bool m_active;
    std::optional<QColor> m_color;
    bool m_outlined = false;
    bool m_hovered = false;
};
