#include "widgets/toast_overlay.h"

#include "core/clock.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

ToastOverlay::ToastOverlay(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QVBoxLayout)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(m_stack);
    layout->setContentsMargins(24, 24, 24, 48);
    m_stack->setSpacing(8);
}

void ToastOverlay::showToast(const QString &text, std::chrono::milliseconds duration)
{
    auto *toast = new QLabel(this);
    toast->setTextFormat(Qt::PlainText);
    toast->setText(text);
    toast->setWordWrap(true);
    toast->setAlignment(Qt::AlignCenter);
    toast->setStyleSheet(QStringLiteral("QLabel { background: rgba(30, 30, 30, 220); color: white;"
                                        " border-radius: 8px; padding: 8px 16px; }"));
    m_stack->addWidget(toast, 0, Qt::AlignHCenter);
    toast->show();
    raise();
    QTimer::singleShot(intervals::scaled(duration), toast, &QObject::deleteLater);
}

void ToastOverlay::clearToasts()
{
    for (QLabel *toast : findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        delete toast;
}

QStringList ToastOverlay::texts() const
{
    QStringList shown;
    for (int i = 0; i < m_stack->count(); ++i) {
        if (const auto *toast = qobject_cast<QLabel *>(m_stack->itemAt(i)->widget()))
            shown.append(toast->text());
    }
    return shown;
}
