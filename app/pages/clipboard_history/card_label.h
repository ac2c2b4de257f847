#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace clipboard_history {

// A text of an entry card, shown as it is (plain text) in the size, weight and colour given. A
// selectable one wraps, and a plain click on it passes through to the box beneath (a tap copies
// the entry) while a drag selects. UI thread only; owned by its parent.
class CardLabel final : public QLabel
{
public:
    static CardLabel *plain(const QString &text, int size, const QColor &color, QWidget *parent,
                            bool bold = false);
    static CardLabel *selectable(const QString &text, int size, const QColor &color,
                                 QWidget *parent, bool bold = false);
    // The cards' font in a pixel size.
    static QFont pixelFont(int size, bool bold = false);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CardLabel(const QString &text, int size, const QColor &color, QWidget *parent, bool bold,
              bool selectable);

    bool m_selectable = false;
    QPoint m_pressAt;
};

} // namespace clipboard_history
