#pragma once

#include "widgets/common_dialog.h"

#include <QObject>
#include <QTest>
#include <QWidget>

// Finding the parts of a page in widget tests.
namespace testsupport {

template <typename T = QWidget>
T *child(const QObject &parent, const QString &name)
{
    return parent.findChild<T *>(name);
}

// Whether the widget would be shown with `top` (ignores whether `top` itself is shown).
inline bool shown(const QWidget *widget, const QWidget &top)
{
    return widget && widget->isVisibleTo(&top);
}

// The confirmation dialog the page opened, once it is on screen.
inline CommonDialog *openDialog(const QWidget &page)
{
    CommonDialog *dialog = nullptr;
    (void)QTest::qWaitFor([&] {
        dialog = page.findChild<CommonDialog *>();
        return dialog && dialog->isVisible();
    });
    return dialog;
}

// The object names of the widgets inside `area` that Tab reaches, in the order it reaches them.
inline QStringList tabOrder(const QWidget &area)
{
    QStringList order;
    for (QWidget *w = area.nextInFocusChain(); w != &area; w = w->nextInFocusChain()) {
        if (area.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            order << w->objectName();
    }
    return order;
}

} // namespace testsupport
