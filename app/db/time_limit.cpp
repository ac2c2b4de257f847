#include "db/time_limit.h"

using namespace Qt::StringLiterals;

namespace db {

Error timedOut(std::chrono::milliseconds limit)
{
    return fail(ErrorKind::Timeout, u"TimeoutException after %1 ms"_s.arg(limit.count()));
}

void Deadline::settle()
{
    if (m_settled)
        return;
    m_settled = true;
    Q_EMIT settled();
}

} // namespace db
