#include "support/message_capture.h"

namespace {
MessageCapture *s_active = nullptr;
}

MessageCapture::MessageCapture()
    : m_outer(s_active)
{
    s_active = this;
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    s_active = m_outer;
}

bool MessageCapture::contains(const QString &text) const
{
    for (const QString &line : m_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

int MessageCapture::count(const QString &line) const
{
    return static_cast<int>(m_lines.count(line));
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (s_active) {
        s_active->m_lines.append(text);
        if (s_active->m_previous)
            s_active->m_previous(type, context, text);
    }
}
