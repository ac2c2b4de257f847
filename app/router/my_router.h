#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

// What a page is built from: the route parameters (texts from the query part) and the
// arguments pushed with the route (any value).
struct RouteArgs
{
    QMap<QString, QString> parameters;
    QVariant arguments;
    // Where the page will live: a builder that makes its page there spares it a move (each
    // move restyles the whole page). Only valid while the builder runs.
    QWidget *parent = nullptr;
};

// One named route. `wrapped` pages are children of the workspace's page shell. A route whose
// page is not part of the application yet has no builder and shows an empty page.
struct RoutePage
{
    QString name;
    bool wrapped = false;
    std::function<QWidget *(const RouteArgs &args)> build;
};

// The route table, in its fixed order.
class MyRouter
{
public:
    static QList<RoutePage> getPages();
};
