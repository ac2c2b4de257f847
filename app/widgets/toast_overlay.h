#pragma once

#include <QStringList>
#include <QWidget>

#include <chrono>

class QVBoxLayout;

// Transient messages over a window: short toasts stacked at the bottom and notifications with a
// title at the top, each gone after its duration. It covers its parent, follows its size and lets
// every mouse event through to the page beneath. Texts are shown as plain text and wrap within
// the window's width. UI thread only.
class ToastOverlay final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDuration = std::chrono::seconds(2);
    // The widest a toast or notification grows before its text wraps.
    static constexpr int kMaxMessageWidth = 480;

    explicit ToastOverlay(QWidget *parent);

    // The overlay of `window`: the one it has, else a new one.
    static ToastOverlay *of(QWidget *window);

    void showToast(const QString &text, std::chrono::milliseconds duration = kDefaultDuration);
    // A notification at the top: the title in bold over the message.
    void showNotification(const QString &title, const QString &message,
                          std::chrono::milliseconds duration = kDefaultDuration);
    void clearToasts();
    QStringList texts() const; // the toasts on screen, oldest first
    // The notifications on screen as "title\nmessage", oldest first.
    QStringList notifications() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Sizes every message to the width it may take now, so wrapped lines are never cut.
    void fitMessages();
    void fitMessage(QWidget *message) const;

    QVBoxLayout *m_top;
    QVBoxLayout *m_stack;
};
