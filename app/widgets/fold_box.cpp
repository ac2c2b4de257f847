/*
 * Drives a box's height and opacity from one animated value. setOpen starts the run; each value
 * reaches onProgress, which asks the parent layout to read the size hints again, and these scale
 * the content's full height by the progress. onFinished drops the opacity effect, hides folded
 * content and emits settled. The box has no layout of its own, so placeContent sets the content's
 * geometry by hand.
 */
#include "widgets/fold_box.h"

#include "widgets/fold_animation.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <cmath>

FoldBox::FoldBox(QWidget *content, bool open, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_animation(new FoldAnimation(open, this))
{
    m_content->setParent(this);
    // setParent hides a widget, so the visibility has to be set after it.
    m_content->setVisible(open);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { onProgress(value.toDouble()); });
    connect(m_animation, &QAbstractAnimation::finished, this, &FoldBox::onFinished);
}

bool FoldBox::isOpen() const
{
    return m_animation->isOpen();
}

bool FoldBox::isFolding() const
{
    return m_animation->isRunning();
}

double FoldBox::progress() const
{
    return m_animation->progress();
}

void FoldBox::setOpen(bool open)
{
    if (open == isOpen())
        return;
    const bool animate = isVisible();
    if (open) {
        // Shown before the run starts: hidden content counts as height 0, and the box would have
        // nothing to unfold to.
        m_content->show();
        placeContent();
    }
    // A fold turned round midway still has its effect and keeps it.
    if (animate && !m_opacity) {
        m_opacity = new QGraphicsOpacityEffect(this);
        m_opacity->setOpacity(progress());
        setGraphicsEffect(m_opacity);
    }
    m_animation->setOpen(open, animate);
    // A jump without a run does not emit finished, so the closing steps are called here.
    if (!animate)
        onFinished();
}

int FoldBox::settledHeight() const
{
    if (!isFolding())
        return height();
    // isOpen() is already the target while a fold runs, so closing gives 0 and opening gives the
    // content's full height, whatever is shown now.
    return isOpen() ? contentHeight(width()) : 0;
}

int FoldBox::contentHeight(int width) const
{
    if (m_content->isHidden())
        return 0;
    if (m_content->hasHeightForWidth() && width > 0)
        return m_content->heightForWidth(width);
    return m_content->sizeHint().height();
}

// Rounds the eased share of the full height: a quarter of the way in time the ease-in-out value is
// 0.125, so content 120 high shows 15.
int FoldBox::shownHeight(int fullHeight) const
{
    return int(std::lround(fullHeight * progress()));
}

QSize FoldBox::sizeHint() const
{
    const QSize full = m_content->isHidden() ? QSize(0, 0) : m_content->sizeHint();
    return {full.width(), shownHeight(full.height())};
}

QSize FoldBox::minimumSizeHint() const
{
    if (m_content->isHidden())
        return {0, 0};
    const QSize minimum = m_content->minimumSizeHint();
    return {minimum.width(), shownHeight(minimum.height())};
}

bool FoldBox::hasHeightForWidth() const
{
    return m_content->hasHeightForWidth();
}

int FoldBox::heightForWidth(int width) const
{
    return shownHeight(contentHeight(width));
}

bool FoldBox::event(QEvent *event)
{
    // The content's size hint changed (a streamed chunk): follow it.
    if (event->type() == QEvent::LayoutRequest) {
        placeContent();
        updateGeometry();
    }
    return QWidget::event(event);
}

void FoldBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void FoldBox::placeContent()
{
    if (m_content->isHidden())
        return;
    // Anchored at the top: unfolding uncovers the content downwards.
    m_content->setGeometry(0, 0, width(), contentHeight(width()));
}

void FoldBox::onProgress(double progress)
{
    if (m_opacity)
        m_opacity->setOpacity(progress);
    updateGeometry();
    Q_EMIT progressChanged(progress);
}

void FoldBox::onFinished()
{
    if (m_opacity) {
        setGraphicsEffect(nullptr); // deletes it: a still box paints without an offscreen pass
        // onProgress and setOpen test this pointer, so it must not outlast the deleted effect.
        m_opacity = nullptr;
    }
    // Hidden before updateGeometry, so that the hints read next are 0.
    if (!isOpen())
        m_content->hide();
    updateGeometry();
    Q_EMIT settled();
}
