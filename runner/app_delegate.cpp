#include "app_delegate.h"

#include "channels/native_ocr_channel.h"

AppDelegate::AppDelegate(BinaryMessenger &messenger, QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
{}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    if (!m_ocr)
        m_ocr = std::make_shared<NativeOcrChannel>();
    NativeOcrChannel::registerChannel(m_messenger, m_ocr);
}
