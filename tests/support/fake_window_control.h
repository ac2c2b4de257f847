#pragma once

#include "host_api/window_control.h"

#include <QStringList>

// An in-memory main window: records every call and keeps the geometry it is given. Centring puts the window in the middle of a 1920 x 1080 screen.
class FakeWindowControl final : public WindowControl
{
public:
    static constexpr QSizeF kScreen{1920, 1080};

    bool ensureInitialized() override { return true; }
    bool isVisible() const override { return visible; }
    bool isFocused() const override { return focused; }
    void show() override
    {
        log(QStringLiteral("show"));
        visible = true;
    }
    void hide() override
    {
        log(QStringLiteral("hide"));
        visible = false;
        focused = false;
    }
    void focus() override
    {
        log(QStringLiteral("focus"));
        focused = visible;
    }
    QSizeF size() const override { return currentSize; }
    void setSize(QSizeF size) override
    {
        log(QStringLiteral("size"));
        currentSize = size;
    }
    void setMinimumSize(QSizeF size) override
    {
        log(QStringLiteral("minimumSize"));
        minimumSize = size;
    }
    void setMaximumSize(QSizeF size) override
    {
        log(QStringLiteral("maximumSize"));
        maximumSize = size;
    }
    QPointF position() const override { return currentPosition; }
    void setPosition(QPointF position) override
    {
        log(QStringLiteral("position"));
        currentPosition = position;
    }
    void center() override
    {
        log(QStringLiteral("center"));
        currentPosition = QPointF((kScreen.width() - currentSize.width()) / 2,
                                  (kScreen.height() - currentSize.height()) / 2);
    }
    void setAlwaysOnTop(bool on) override
    {
        log(QStringLiteral("alwaysOnTop"));
        alwaysOnTop = on;
    }
    void setSkipTaskbar(bool on) override
    {
        log(QStringLiteral("skipTaskbar"));
        skipTaskbar = on;
    }
    void setOpacity(double value) override
    {
        log(QStringLiteral("opacity"));
        opacity = value;
    }
    void setTitleBarHidden(bool hidden) override
    {
        log(QStringLiteral("titleBarHidden"));
        titleBarHidden = hidden;
    }
    void setPreventClose(bool on) override
    {
        log(QStringLiteral("preventClose"));
        preventClose = on;
    }
    bool isPreventClose() const override { return preventClose; }
    // The user pressed the window's close button: the listeners hear it.
    void pressClose() { notify(&WindowListener::onWindowClose); }
    // The close button as the host handles it: the listeners first, then the window hides
    // unless close prevention is on by then.
    void userClose()
    {
        log(QStringLiteral("close"));
        notify(&WindowListener::onWindowClose);
        if (!preventClose)
            hide();
    }

    QStringList calls;
    bool visible = false;
    bool focused = false;
    QSizeF currentSize{800, 600};
    QSizeF minimumSize;
    QSizeF maximumSize;
    QPointF currentPosition;
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    double opacity = 1;
    bool preventClose = false;
    bool titleBarHidden = false;

private:
    void log(const QString &call) { calls.append(call); }
};
