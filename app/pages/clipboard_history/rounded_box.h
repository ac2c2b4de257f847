#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace clipboard_history {

// A rounded box in one fill colour that says when the mouse enters or leaves it, when it is
// tapped and when it is resized: the entry cards' preview boxes and their button bars. UI thread
// only; owned by its parent.
class RoundedBox : public QWidget
{
public:
    RoundedBox(QColor fill, int radius, QWidget *parent);

    void setFill(QColor fill, int radius);

    std::function<void(bool)> onHover;
    std::function<void()> onTap;
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor m_fill;
    int m_radius;
};

} // namespace clipboard_history
