#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

class QLabel;

// The small widgets an entry card is drawn with, shared by its header and its previews.
namespace clipboard_history {

// The preview boxes' grey.
inline const QColor kPreviewFill{0xF5F6F9};

QFont pixelFont(int size, bool bold = false);
// A label that shows `text` as it is, in the size, weight and colour given.
QLabel *plainLabel(const QString &text, int size, const QColor &color, QWidget *parent,
                   bool bold = false);
// The same, selectable and wrapped; a plain click passes through to the box beneath (a tap
// copies), drags select.
QLabel *selectableText(const QString &text, int size, const QColor &color, QWidget *parent,
                       bool bold = false);

// A rounded box in one fill colour; used for the previews and the expanded view's button bar.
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
