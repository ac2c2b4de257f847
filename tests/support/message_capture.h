#pragma once

#include <QStringList>
#include <QtGlobal>

// Records every debug-console line printed during its lifetime (and still lets them through).
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &text) const; // some line contains the text
    int count(const QString &line) const; // lines equal to the text

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    MessageCapture *m_outer = nullptr;
};
