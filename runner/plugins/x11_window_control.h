#pragma once

#include "host_api/window_control.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>

// Window control over the main window on X11. Geometry, visibility and focus go through Qt;
// always-on-top and skip-taskbar are EWMH states (_NET_WM_STATE). The window manager's title bar
// stays unless a page hides it (Motif decoration hints, which the window manager follows at once).
// A close from the window manager hides the window; the process goes on.
// Main thread only; lives as long as the window.
class X11WindowControl final : public QObject, public WindowControl
{
    Q_OBJECT

public:
    explicit X11WindowControl(QWidget &window, QObject *parent = nullptr);

    bool ensureInitialized() override;

    bool isVisible() const override;
    bool isFocused() const override;
    void show() override;
    void hide() override;
    void focus() override;

    QSizeF size() const override;
    void setSize(QSizeF size) override;
    void setMinimumSize(QSizeF size) override;
    void setMaximumSize(QSizeF size) override;
    QPointF position() const override;
    void setPosition(QPointF position) override;
    void center() override;

    void setAlwaysOnTop(bool on) override;
    void setSkipTaskbar(bool on) override;
    void setOpacity(double opacity) override;
    void setTitleBarHidden(bool hidden) override;
    void setPreventClose(bool on) override;
    bool isPreventClose() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum State : std::uint8_t {
        Above = 1,
        SkipTaskbar = 2
    };
    void setState(State state, bool on);
    void writeStateProperty();
    void sendStateMessage(State state, bool on);
    void writeDecorationHints();

    QPointer<QWidget> m_window;
    bool m_x11 = false;
    std::uint8_t m_states = 0;
    bool m_preventClose = false;
    bool m_titleBarHidden = false;
    std::uint32_t m_motifHints = 0;
    std::uint32_t m_netWmState = 0;
    std::uint32_t m_above = 0;
    std::uint32_t m_skipTaskbar = 0;
};
