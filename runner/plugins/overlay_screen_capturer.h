#pragma once

#include "host_api/screen_capturer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

// One full-screen window per screen over a grab of that screen; the user drags a rectangle with
// the left button, Escape cancels; a hint saying so stands at the top until a drag starts. Shown
// while a capture runs, deleted after.
class RegionSelectionOverlay final : public QWidget
{
    Q_OBJECT

public:
    RegionSelectionOverlay(QScreen *screen, QPixmap grab, QString hint = {});

    const QString &hint() const { return m_hint; }

Q_SIGNALS:
    // The selected region in the grab's own pixels, or an empty image when canceled.
    void finished(const QImage &region);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QRect selection() const;
    void finish(const QImage &region);

    QPixmap m_grab;
    QString m_hint;
    QPoint m_start;
    QPoint m_end;
    bool m_dragging = false;
    bool m_done = false;
};

// The region capture facility over RegionSelectionOverlay. Main thread only.
class OverlayScreenCapturer final : public ScreenCapturer
{
public:
    QCoro::Task<Outcome> captureRegion(QString hint) override;

    // The overlays of the capture that runs now (tests drive them).
    static QList<RegionSelectionOverlay *> activeOverlays();
};
