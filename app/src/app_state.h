#pragma once

#include "backend/schema/enums/enums.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

class PreferencesStore;

// The one application-wide state object. Screens navigate by route name without
// parameters, so the row a screen works on travels through these fields. Only theme,
// language and connection prefix survive a restart; everything else starts at its
// default on every run. Nothing here notifies: a screen redraws by its own means.
class TzAppState
{
public:
    static constexpr auto kThemeKey = "tz_theme";
    static constexpr auto kLangKey = "tz_lang";
    static constexpr auto kConnectionUrlPrefixKey = "tz_connectionUrlPrefix";

    // The single instance; every call returns the same object.
    static TzAppState &instance();
    // Drops the instance so the next instance() starts from the defaults (tests only).
    static void resetForTesting();

    // Opens the preferences store and reads the three persisted fields, each on its
    // own, so one unreadable value keeps its default and the others are still read.
    QCoro::Task<> initializePersistedState();

    PreferencesStore *prefs = nullptr;

    ViewType viewType = ViewType::card;
    SortField sortField = SortField::alias;
    quint32 cardsButtonFillColor = 0x00000000;
    quint32 cardsButtonTextColor = 0x00000000;
    quint32 listButtonFillColor = 0x00000000;
    quint32 listButtonTextColor = 0x00000000;
    quint32 thumbnailsButtonFillColor = 0x00000000;
    quint32 thumbnailsButtonTextColor = 0x00000000;
    quint32 nameAscSortButtonFillColor = 0x00000000;
    quint32 nameAscSortButtonTextColor = 0x00000000;
    quint32 idAscSortButtonFillColor = 0x00000000;
    quint32 idAscSortButtonTextColor = 0x00000000;
    SortOrder sortOrder = SortOrder::ASC;
    quint32 nameDescSortButtonFillColor = 0x00000000;
    quint32 nameDescSortButtonTextColor = 0x00000000;
    quint32 idDescSortButtonFillColor = 0x00000000;
    quint32 idDescSortButtonTextColor = 0x00000000;
    QList<qint64> sharedBooks;
    qint64 listBookID = 0;
    qint64 listGroupID = 0;
    qint64 listTagID = 0;
    bool listFavourites = false;
    QString listName = QStringLiteral("Wszystkie kontakty");
    bool listShared = false;
    QString shareUserID;
    qint64 bookID = 0;
    // The next edit-book screen opens on its Sharing tab: set by the screens that
    // return to it after changing the book's shares, cleared by the screen it opens.
    bool bookEditOpensOnSharing = false;
    qint64 groupID = 0;
    qint64 contactID = 0;
    qint64 tagID = 0;
    qint64 passwordBookID = 0;
    bool updateDeclined = false;

    const QString &connectionUrlPrefix() const { return m_connectionUrlPrefix; }
    const QString &theme() const { return m_theme; }
    const QString &lang() const { return m_lang; }
    // Each setter keeps the value and writes it through to the store at once.
    void setConnectionUrlPrefix(const QString &value);
    void setTheme(const QString &value);
    void setLang(const QString &value);

    void addToSharedBooks(qint64 id) { sharedBooks.append(id); }
    // The backend no longer counts the book as unlocked (a new password, another sign-in).
    void removeFromSharedBooks(qint64 id) { sharedBooks.removeAll(id); }

    // Forgets what belonged to the previous signed-in user (the books unlocked by
    // password and the contact list's selection), so the next user inherits nothing.
    void clearUserScopedState();

private:
    TzAppState() = default;
    void writeText(const char *key, const QString &value);

    QString m_connectionUrlPrefix;
    QString m_theme = QStringLiteral("system");
    QString m_lang = QStringLiteral("pl");
};
