#pragma once

#include <QStringList>
#include <QWidget>

#include <chrono>

class QVBoxLayout;

// Short messages stacked at the bottom of the window, each gone after its duration. It lets every
// mouse event through to the page beneath. Texts are shown as plain text. UI thread only.
class ToastOverlay final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDuration = std::chrono::seconds(2);

    explicit ToastOverlay(QWidget *parent);

    void showToast(const QString &text, std::chrono::milliseconds duration = kDefaultDuration);
    void clearToasts();
    QStringList texts() const; // the toasts on screen, oldest first

private:
    QVBoxLayout *m_stack;
};
