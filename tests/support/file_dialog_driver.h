#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

// Answering the program's file dialogs as a user does, in widget tests.
namespace testsupport {

// The file dialog on screen, or null.
inline QFileDialog *shownFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Types `path` where the dialog has the keyboard, its name field, and confirms with Return; false
// when the field never got the keyboard.
inline bool typeIntoFileDialog(QFileDialog &dialog, const QString &path, int timeoutMs = 10000)
{
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!field || !QTest::qWaitFor([field] { return field->hasFocus(); }, timeoutMs))
        return false;
    field->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), path);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    return true;
}

// Escape, where the dialog has the keyboard.
inline bool cancelFileDialog(QFileDialog &dialog, int timeoutMs = 10000)
{
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!field || !QTest::qWaitFor([field] { return field->hasFocus(); }, timeoutMs))
        return false;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    return true;
}

} // namespace testsupport
