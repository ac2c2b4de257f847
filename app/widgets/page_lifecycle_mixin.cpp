#include "widgets/page_lifecycle_mixin.h"

#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

double visibleFraction(const QWidget &widget)
{
    if (!widget.isVisible() || !widget.window()->isVisible() || widget.window()->isMinimized())
        return 0;
    const double area = double(widget.width()) * widget.height();
    if (area <= 0)
        return 0;
    // The part of the body inside its window and not cut off by its ancestors, from geometry
    // alone: widgets painted over it (an overlay, its own opaque children) come and go without
    // telling the body, and would leave an opened page counted unseen.
    QRect visible = widget.rect();
    for (const QWidget *child = &widget; !child->isWindow() && child->parentWidget();
         child = child->parentWidget()) {
        visible.translate(child->pos());
        visible &= child->parentWidget()->rect();
    }
    return qBound(0.0, double(visible.width()) * visible.height() / area, 1.0);
}

// Watches the body and its window and reports the body's visible fraction after every change
// that can move it. Named after the page's class, as the detector's key.
class VisibilityDetector final : public QWidget
{
public:
    VisibilityDetector(PageLifecycleMixin &page, const QString &key, QWidget *parent)
        : QWidget(parent)
        , m_page(page)
    {
        setObjectName(key);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_check.setSingleShot(true);
        m_check.setInterval(0);
        QObject::connect(&m_check, &QTimer::timeout, this, [this] {
            if (m_body)
                m_page.handleVisibilityChanged(visibleFraction(*m_body));
        });
    }

    void setBody(QWidget *body)
    {
        m_body = body;
        layout()->addWidget(body);
        body->installEventFilter(this);
    }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ParentChange:
            watchWindow();
            break;
        case QEvent::Show:
            watchWindow();
            [[fallthrough]];
        case QEvent::Hide:
            m_check.start();
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched)
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange:
            m_check.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watchWindow()
    {
        QWidget *top = window();
        if (top == m_window || top == this)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        m_window->installEventFilter(this);
    }

    PageLifecycleMixin &m_page;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_window;
    QTimer m_check;
};

} // namespace

PageLifecycleMixin::PageLifecycleMixin(QObject *page)
    : m_page(page)
{}

PageLifecycleMixin::~PageLifecycleMixin()
{
    if (m_active)
        qDebug().noquote() << u"📱 "_s + className() + u": 页面销毁"_s;
}

QString PageLifecycleMixin::className() const
{
    if (m_className.isEmpty() && m_page)
        m_className = QString::fromLatin1(m_page->metaObject()->className());
    return m_className;
}

QWidget *PageLifecycleMixin::wrapWithLifecycleDetector(QWidget *body)
{
    QWidget *detector = makeLifecycleDetector();
    setLifecycleBody(detector, body);
    return detector;
}

QWidget *PageLifecycleMixin::makeLifecycleDetector()
{
    // Made inside the page, so that a body moves at most once: each move into a new parent
    // restyles the whole body and lays out its scroll areas again.
    return new VisibilityDetector(*this, className(), qobject_cast<QWidget *>(m_page));
}

void PageLifecycleMixin::setLifecycleBody(QWidget *detector, QWidget *body)
{
    static_cast<VisibilityDetector *>(detector)->setBody(body);
}

void PageLifecycleMixin::handleVisibilityChanged(double fraction)
{
    const bool visible = fraction > 0.5;
    if (visible && !m_active) {
        m_active = true;
        if (!m_opened) {
            m_opened = true;
            qDebug().noquote() << u"📱 "_s + className() + u": 页面首次打开"_s;
        }
        qDebug().noquote() << u"📱 "_s + className() + u": 页面已激活"_s;
        onPageActivated();
    } else if (!visible && m_active) {
        m_active = false;
        qDebug().noquote() << u"📱 "_s + className() + u": 页面已失活"_s;
        onPageDeactivated();
    }
}
