#pragma once

#include <QDialog>
#include <QImage>

#include <functional>

class QGraphicsView;
class QGraphicsPixmapItem;
class QToolButton;

// The enlarged image of a clipboard entry: a zoomable, pannable view on a transparent
// background (a plain light one on a desktop without a compositor, where see-through pixels come
// out black), at most 90 % of the window, with a close button at the top right and a copy
// button at the bottom right. A click outside closes it (a popup). Lives until closed.
class ImagePreviewDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr double kMaxCoverFactor = 2.0;

    // `onCopy` copies the entry; the dialog closes at once after starting it. The image may
    // come later (setImage).
    ImagePreviewDialog(const QImage &image, std::function<void()> onCopy, QWidget *window);

    void setImage(const QImage &image);
    bool hasImage() const { return !m_image.isNull(); }
    double scale() const { return m_scale; }
    double minScale() const { return m_fit; }
    double maxScale() const { return m_max; }
    // Zooms by `factor`, kept between the fitted size and twice the covering size.
    void zoomBy(double factor);
    void copy();

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    void placeButtons();

    QImage m_image;
    std::function<void()> m_onCopy;
    QGraphicsView *m_view;
    QGraphicsPixmapItem *m_item = nullptr;
    QToolButton *m_close;
    QToolButton *m_copy;
    double m_fit = 1.0;
    double m_max = 1.0;
    double m_scale = 1.0;
    bool m_plain = false;
};
