#pragma once

#include <QColor>
#include <QDialog>
#include <qcorotask.h>

#include <functional>

class DialogCard;
class QLabel;
class QPushButton;

// The window a dialog of the program opens over when none is given: the active one, else the main
// window. Never none while there is a host, so that the dialog stays modal over the window and
// in front of it.
QWidget *dialogParent();

// The kinds of confirmation dialog; each has its icon and accent colour.
enum class DialogType {
    warning,
    help,
    info,
    success,
    error
};

// A modal confirmation dialog: a rounded card (radius 24, soft shadow, at most 400 px wide; a
// plain one on a desktop without a compositor)
// with the kind's icon in a tinted circle, a bold title, the content and two equal buttons.
// Cancel (or Escape) closes it with false; confirm (or Enter) closes it with true and then
// calls `onConfirm`. Clicks outside the card do nothing.
class CommonDialog final : public QDialog
{
    Q_OBJECT

public:
    struct DialogConfig
    {
        QString icon; // Material icon name
        QColor color;
    };

    static constexpr int kMaximumWidth = 400;

    CommonDialog(DialogType type, const QString &title, const QString &content,
                 const QString &confirmText, const QString &cancelText,
                 std::function<void()> onConfirm = {}, QWidget *parent = nullptr);
    ~CommonDialog() override;

    static DialogConfig getDialogConfig(DialogType type);

    // Shows a warning dialog over `parent` (or dialogParent()) and gives true when it was
    // confirmed, false when it was cancelled or destroyed unanswered.
    static QCoro::Task<bool> showWarning(QString title, QString content, QString confirmText,
                                         QString cancelText, std::function<void()> onConfirm,
                                         QWidget *parent = nullptr);

    DialogType type() const { return m_type; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    DialogCard *card() const { return m_card; }

    void setVisible(bool visible) override;

Q_SIGNALS:
    // Emitted once, when the dialog is closed by either button, Escape or Enter.
    void answered(bool confirmed);

protected:
    void done(int result) override;

private:
    DialogType m_type;
    std::function<void()> m_onConfirm;
    DialogCard *m_card = nullptr;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    bool m_answered = false;
};
