#include "core/package_info.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

PackageInfo PackageInfo::current()
{
    return PackageInfo{u"tavolune"_s, u"tavolune"_s, QStringLiteral(TAVOLUNE_VERSION),
                       QStringLiteral(TAVOLUNE_BUILD_NUMBER)};
}
