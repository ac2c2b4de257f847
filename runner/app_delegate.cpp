#include "app_delegate.h"

#include "main_window.h"

AppDelegate::AppDelegate(MainWindow &window, BinaryMessenger &messenger, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_messenger(messenger)
{}

void AppDelegate::applicationDidFinishLaunching()
{
}
