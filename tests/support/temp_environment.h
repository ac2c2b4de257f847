#pragma once

#include <QTemporaryDir>

namespace testsupport {

// A throw-away home: HOME, the XDG data/config/cache/runtime dirs and TMPDIR point into one
// temporary folder for the life of the object. Create it before the QApplication.
class TempEnvironment
{
public:
    TempEnvironment();
    ~TempEnvironment();

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
