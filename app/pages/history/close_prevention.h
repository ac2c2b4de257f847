#pragma once

#include <QObject>

class QWidget;

// Keeps the window's close button from closing the window while the page it watches is shown:
// the close then only reaches the window's listeners (the page goes back). Several pages may
// hold it at once; the last one to go releases it on the next turn of the event loop, after the
// close that made it go has been refused. A child of the page; UI thread only.
class ClosePrevention final : public QObject
{
    Q_OBJECT

public:
    explicit ClosePrevention(QWidget *page);
    ~ClosePrevention() override;

    bool isHolding() const { return m_holding; }
    // How many shown pages hold it now.
    static int holders() { return s_holders; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hold();
    void release();

    bool m_holding = false;
    static inline int s_holders = 0;
};
