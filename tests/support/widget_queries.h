#pragma once

#include "widgets/common_dialog.h"

#include <QImage>
#include <QObject>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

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

// The keys that leave a text input for the next or previous control, with their names. Each sent
// to the focused `input` of a shown window must take the focus away and leave the text as it was.
inline void checkFocusKeysLeave(QPlainTextEdit &input)
{
    const struct
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier},
                {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
                {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
                {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}};
    const QString text = input.toPlainText();
    for (const auto &each : keys) {
        input.setFocus();
        QVERIFY(QTest::qWaitFor([&] { return input.hasFocus(); }));
        QTest::keyClick(input.window()->windowHandle(), Qt::Key(each.key), each.modifiers);
        QVERIFY2(!input.hasFocus(), each.name);
        QVERIFY2(input.toPlainText() == text, each.name);
    }
}

// Whether two renderings of a widget differ where a user sees it: a line of pixels at least,
// each changed by a clear step of colour (a faint dotted frame is not).
inline bool visiblyChanged(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return true;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            const int step = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            if (step >= 80)
                ++changed;
        }
    }
    return changed >= std::min(x.width(), x.height());
}

} // namespace testsupport
