#pragma once

#include <QHash>
#include <QString>
#include <QUrlQuery>
#include <QVariant>

#include <functional>

class QWidget;

// What a page builder receives about the location being built.
struct TzParameters
{
    QString location;                 // full text, query included
    QString path;                     // without query and fragment
    QHash<QString, QString> queryParameters;
    QVariant extra;
};

// One route of the router's table.
struct TzRoute
{
    QString name;
    QString path;
    bool requireAuth = false;
    // Builds the page; the router owns (and parents) what it returns.
    std::function<QWidget *(const TzParameters &)> builder;
    // Names what the builder would build now. A route whose page depends on the
    // application state (the root route shows the contact list or the sign-in
    // screen) returns a different key when that state changes, and the router then
    // builds its page again; otherwise a page keeps its state across refreshes.
    std::function<QString()> contentKey;
};
