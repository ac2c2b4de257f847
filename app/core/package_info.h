#pragma once

#include <QString>

// The application's package information: name, package name, version and build.
struct PackageInfo
{
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;

    static PackageInfo current();
};
