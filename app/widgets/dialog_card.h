#pragma once

#include <QColor>
#include <QFrame>
#include <QPointF>

class QDialog;
class QGraphicsDropShadowEffect;
class QVBoxLayout;

// The card a frameless dialog draws itself as, its only content. While a compositing manager
// draws the desktop the card is rounded, with a soft shadow in a see-through margin around it.
// Without one the see-through pixels would come out black, an opaque square around the card, so
// the card is then a plain rectangle that fills the window (dynamic property plain = true, which
// the card's style selects), edged in the outline colour of frameless windows so that it stands
// apart from a white page behind it. The dialog calls fitDesktop() each time it shows: a compositor may
// start or stop while the program runs. Lives as a child of its dialog.
class DialogCard final : public QFrame
{
    Q_OBJECT

public:
    struct Shadow
    {
        QColor color;
        qreal blurRadius = 0;
        QPointF offset;
    };

    // Makes `dialog` a frameless, translucent window with this card inside, `margin` from its
    // edges (the shadow's room).
    DialogCard(QDialog &dialog, int margin, const Shadow &shadow);

    // Whether the see-through pixels of a window show what lies beneath: a compositing manager
    // runs, or the host does not say.
    static bool desktopShowsThrough();

    // Rounded or plain, as the desktop is now.
    void fitDesktop();
    bool isPlain() const { return m_plain; }

private:
    QVBoxLayout *m_outer;
    QGraphicsDropShadowEffect *m_shadow;
    int m_margin;
    bool m_plain = false;
};
