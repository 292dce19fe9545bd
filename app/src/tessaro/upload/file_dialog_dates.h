#pragma once
// Qt's own file dialog writes sizes and dates in the system's locale, which
// the interface's language does not move: a Polish interface on an English
// system would list "17 Dec". This proxy writes them in the application's
// locale, which follows the language.

#include <QIdentityProxyModel>

class AppLocaleFileColumns final : public QIdentityProxyModel
{
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
