#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// The one rounded pill of the application: a short text, optionally led by an icon, in one
// colour. Its look is one of
//   Tinted: a ground of the colour at 10 % and a 1 px border at 30 %; text and icon in the colour;
//   Filled: the colour as its ground, no border; text and icon white;
// at one of two sizes: Small (tags and badges inside rows and headers) or Regular (the word-study
// badge and the action chips, 14 px icon and a semibold label). It is drawn from its colour at
// every paint. Without an action it is inert: mouse presses go through to what lies under it and
// Tab passes it by. With one, a click anywhere on it or Space while it has the focus runs the
// action, and a hovered or pressed pill deepens its tint. UI thread only.
class Pill : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Look {
        Tinted,
        Filled
    };
    enum class Size {
        Small,
        Regular
    };

    Pill(const QString &text, const QColor &color, Look look = Look::Tinted,
         Size size = Size::Small, QWidget *parent = nullptr);

    // A Material icon name before the text; empty for none.
    void setIconName(const QString &icon);
    // Makes the pill run `action` when pressed; an empty one makes it inert again.
    void setAction(std::function<void()> action);
    void setColor(const QColor &color);

    const QString &iconName() const { return m_icon; }
    const QColor &color() const { return m_color; }
    Look look() const { return m_look; }
    Size pillSize() const { return m_size; }
    bool hasAction() const { return bool(m_action); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;

    QString m_icon;
    QColor m_color;
    Look m_look;
    Size m_size;
    std::function<void()> m_action;
    bool m_hovered = false;
};
