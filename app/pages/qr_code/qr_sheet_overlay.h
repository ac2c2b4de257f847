#pragma once

#include <QWidget>

class QFrame;

// A sheet over a whole window: a black backdrop at 38 % opacity and a white panel in the middle,
// at most `fraction` of the window's width and height. It follows the window's size and shows
// itself at once. Deleting it closes the sheet. UI thread only.
class QrSheetOverlay : public QWidget
{
    Q_OBJECT

public:
    QrSheetOverlay(double widthFraction, double heightFraction, bool maximal, QWidget *window);

    QFrame *panel() const { return m_panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fit();

    double m_widthFraction;
    double m_heightFraction;
    bool m_maximal; // the panel takes the whole allowed size, not only its size hint
    QFrame *m_panel;
};
