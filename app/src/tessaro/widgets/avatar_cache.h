#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// The pictures of contacts (list rows, the contact form's picture), loaded when
// first needed and kept for the run. Each address is fetched at most once,
// whether the fetch succeeds or not, and only when it is an http or https
// address: the avatar column is written by users, so a "file:" or other address
// never reaches the network stack. Rows ask for a picture while they paint;
// until it has arrived they get none and draw a placeholder, and avatarReady()
// tells the views to paint again.
class AvatarCache : public QObject
{
    Q_OBJECT
public:
    static AvatarCache &instance();

    // The picture of the address scaled to cover a side-by-side square with
    // corners of the radius, at the device pixel ratio; a null pixmap while it is
    // loading, when it failed or when the address is not fetched. The first call
    // for an address starts its fetch.
    QPixmap avatar(const QString &url, int side, qreal radius, qreal devicePixelRatio);

    static bool isFetchable(const QString &url);
    // How many fetches were started since the start (tests, benchmarks).
    int fetchCount() const { return m_fetches; }
    // Puts a picture in place of a fetch (fixtures of the screenshot tool, tests).
    void insertImage(const QString &url, const QImage &image);
    // Forgets every picture and fetch (tests).
    void clear();
    // The network the fetches go through; a private one when none is set.
    void setNetwork(QNetworkAccessManager *network);

Q_SIGNALS:
    void avatarReady(const QString &url);

private:
    AvatarCache() = default;
    void fetch(const QString &url);
    void finished(QNetworkReply *reply, const QString &url);
    QNetworkAccessManager *network();

    enum class State { Loading, Ready, Failed };
    struct Entry
    {
        State state = State::Loading;
        QImage square;  // the picture cropped to a square, at most kSourceSide wide
    };
    static constexpr int kSourceSide = 256;
    // Larger answers are cut off (the avatar bucket itself takes at most 10 MiB).
    static constexpr qint64 kMaxAvatarBytes = qint64(16) << 20;

    QHash<QString, Entry> m_entries;
    QHash<QString, QPixmap> m_scaled;  // key: url + size + radius + ratio
    QNetworkAccessManager *m_network = nullptr;
    QNetworkAccessManager *m_ownNetwork = nullptr;
    int m_fetches = 0;
};
