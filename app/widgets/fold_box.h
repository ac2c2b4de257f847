#pragma once

#include <QWidget>

class FoldAnimation;
class QGraphicsOpacityEffect;

// Folds one content widget in and out: the box's height and opacity go together between 0 and
// the content's full height (FoldAnimation: 200 ms, ease-in-out). The content keeps its full
// height and is clipped to the part shown, so its text does not reflow mid-fold; content that
// grows while the box unfolds only moves the height the fold runs to. Folded, the content is
// hidden and costs no layout. The opacity effect exists only while a fold runs. Folds animate
// only while the box is on screen; otherwise they happen at once. Owned by its parent widget.
class FoldBox final : public QWidget
{
    Q_OBJECT

public:
    FoldBox(QWidget *content, bool open, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    bool isOpen() const;
    bool isFolding() const;
    // 0 folded, 1 open; in between while a fold runs.
    double progress() const;
    FoldAnimation &animation() { return *m_animation; }

    void setOpen(bool open);
    // The height the box has once the running fold ends (its present height when none runs).
    int settledHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void progressChanged(double progress);
    // A fold reached its end.
    void settled();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int contentHeight(int width) const;
    int shownHeight(int fullHeight) const;
    void placeContent();
    void onProgress(double progress);
    void onFinished();

    QWidget *m_content;
    FoldAnimation *m_animation;
    QGraphicsOpacityEffect *m_opacity = nullptr;
};
