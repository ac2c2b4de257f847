/*
 * Lets QtDBus carry a secret as a D-Bus structure: both stream operators walk the fields in
 * declaration order, so a field added or moved in one must change in the other too.
 */
#pragma once

// A secret as the Secret Service's D-Bus interface carries it: (oayays).
#include <QByteArray>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QMetaType>
#include <QString>

struct ServiceSecret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

inline QDBusArgument &operator<<(QDBusArgument &argument, const ServiceSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, ServiceSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// Lets the struct sit in a QVariant; QtDBus still needs qDBusRegisterMetaType at run time.
Q_DECLARE_METATYPE(ServiceSecret)
