#include "db/clipboard_store_writer.h"

using namespace Qt::StringLiterals;

ClipboardStoreWriter::ClipboardStoreWriter(QString filePath)
    : m_filePath(std::move(filePath))
{
    m_thread.setObjectName(u"clipboard store"_s);
    m_context.moveToThread(&m_thread);
    m_thread.start();
}

ClipboardStoreWriter::~ClipboardStoreWriter()
{
    QThread *here = QThread::currentThread();
    // Queued after the work handed over: the connection closes on the thread that opened it,
    // and the context comes back to be destroyed here.
    QMetaObject::invokeMethod(
            &m_context,
            [this, here] {
                m_database.reset();
                m_context.moveToThread(here);
            },
            Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ClipboardStoreWriter::waitForWrites()
{
    if (isWriting())
        run<bool>([](ClipboardDatabase &) { return true; }).waitForFinished();
}

ClipboardDatabase &ClipboardStoreWriter::database()
{
    Q_ASSERT(QThread::currentThread() == &m_thread);
    if (!m_database) {
        m_database = std::make_unique<ClipboardDatabase>(m_filePath);
        m_database->setLockWait(kLockWait);
    }
    return *m_database;
}
