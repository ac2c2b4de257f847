/*
 * Counts nested loads and shows a dimming layer when the count leaves zero, hiding it when the
 * count returns there.
 */
#include "widgets/loading_overlay.h"

#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

LoadingOverlay::LoadingOverlay(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus); // keeps the keyboard away from the page beneath
    auto *busy = new QProgressBar(this);
    // An empty range makes the bar a busy indicator.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(busy, 0, Qt::AlignCenter);
    hide();
}

void LoadingOverlay::showLoading()
{
    if (m_depth++ > 0)
        return;
    raise();
    show();
    setFocus();
}

void LoadingOverlay::hideLoading()
{
    // A hide without a show leaves the count at 0, so the next show still works.
    if (m_depth == 0 || --m_depth > 0)
        return;
    hide();
}

void LoadingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 80));
}
