#pragma once

#include <QWidget>

// A page's background over its content, fading out: the page fades in. Takes no input. UI
// thread only.
class FadeVeil final : public QWidget
{
public:
    // Covers `page` (following its size) and fades out over `durationMs`, easing out, then goes.
    static void fadeIn(QWidget *page, int durationMs);

    void setLevel(qreal level);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FadeVeil(QWidget *parent);

    qreal m_level = 1.0;
};
