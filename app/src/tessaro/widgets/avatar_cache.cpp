/*
 * Fetches avatar pictures over HTTP or HTTPS, keeps each one as a cropped square, and hands out
 * rounded pixmaps per size. avatar starts a fetch for an unknown URL and returns an empty pixmap.
 * For a Ready entry it rounds the square for the requested side, radius and pixel ratio, and
 * memoises the result under a key built from all four. finished decodes the reply, stores the
 * square and emits avatarReady, after which callers can ask again.
 */
#include "tessaro/widgets/avatar_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {
// The picture cropped to its centred square and scaled down to at most `side`.
QImage coverSquare(const QImage &image, int side)
{
    // For example, a 300×200 picture gives edge 200 and a crop starting at x 50. With side 100
    // that square is scaled to 100×100; a square no larger than side keeps its size.
    const int edge = qMin(image.width(), image.height());
    const QRect crop((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge);
    QImage square = image.copy(crop);
    if (edge > side)
        square = square.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return square.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QPixmap rounded(const QImage &square, int side, qreal radius, qreal dpr)
{
    // Drawn in device pixels: side 40 at ratio 2 gives an 80×80 pixmap with a doubled radius, and
    // setting the ratio makes it lay out as 40 logical pixels.
    const int px = qRound(side * dpr);
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, px, px), radius * dpr, radius * dpr);
    p.setClipPath(clip);
    p.drawImage(QRectF(0, 0, px, px), square);
    p.end();
    out.setDevicePixelRatio(dpr);
    return out;
}
}  // namespace

AvatarCache &AvatarCache::instance()
{
    static AvatarCache *cache = new AvatarCache();
    return *cache;
}

bool AvatarCache::isFetchable(const QString &url)
{
    // StrictMode rejects malformed text instead of fixing it up. Only http and https URLs with a
    // host pass, in any letter case of the scheme.
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

QPixmap AvatarCache::avatar(const QString &url, int side, qreal radius, qreal devicePixelRatio)
{
    if (url.isEmpty())
        return {};
    auto it = m_entries.find(url);
    // Only an unknown URL starts a fetch; while it is Loading or after it has Failed, later calls
    // return an empty pixmap without fetching again.
    if (it == m_entries.end()) {
        fetch(url);
        return {};
    }
    if (it->state != State::Ready)
        return {};
    // For example, url "u" at side 40, radius 8 and ratio 2 gives the key "u|40|8|2".
    const QString key = url + u'|' + QString::number(side) + u'|' + QString::number(radius) + u'|'
                        + QString::number(devicePixelRatio);
    auto scaled = m_scaled.constFind(key);
    if (scaled != m_scaled.constEnd())
        return *scaled;
    QPixmap pm = rounded(it->square, side, radius, devicePixelRatio);
    m_scaled.insert(key, pm);
    return pm;
}

void AvatarCache::fetch(const QString &url)
{
    // The entry is created before the check, so an address that cannot be fetched is remembered as
    // Failed and is not tried again.
    Entry &entry = m_entries[url];
    if (!isFetchable(url)) {
        entry.state = State::Failed;
        return;
    }
    entry.state = State::Loading;
    ++m_fetches;
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network()->get(request);
    // A picture larger than any avatar is not read into memory.
    auto tooLarge = [reply](qint64 size) {
        if (size > kMaxAvatarBytes)
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        bool ok = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            tooLarge(announced);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [tooLarge](qint64 received, qint64) { tooLarge(received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finished(reply, url); });
}

void AvatarCache::finished(QNetworkReply *reply, const QString &url)
{
    // Scheduling deletion first frees the reply on every path, including the early returns.
    reply->deleteLater();
    auto it = m_entries.find(url);
    if (it == m_entries.end())
        return;  // cleared meanwhile
    QImage image;
    if (reply->error() == QNetworkReply::NoError)
        image.loadFromData(reply->readAll());
    // A network error, an aborted oversized reply and bytes that do not decode all leave the image
    // null; the entry becomes Failed and no signal is emitted.
    if (image.isNull()) {
        it->state = State::Failed;
        return;
    }
    it->square = coverSquare(image, kSourceSide);
    it->state = State::Ready;
    Q_EMIT avatarReady(url);
}

void AvatarCache::insertImage(const QString &url, const QImage &image)
{
    // Creates or replaces the entry whatever its state, including one still Loading; a finished
    // reply for that URL afterwards overwrites it.
    Entry &entry = m_entries[url];
    entry.square = coverSquare(image, kSourceSide);
    entry.state = image.isNull() ? State::Failed : State::Ready;
    // Every rounded pixmap whose key starts with the URL and "|" is dropped, so the next avatar
    // call rounds the new picture.
    for (auto it = m_scaled.begin(); it != m_scaled.end();) {
        if (it.key().startsWith(url + u'|'))
            it = m_scaled.erase(it);
        else
            ++it;
    }
    Q_EMIT avatarReady(url);
}

void AvatarCache::clear()
{
    // Replies still in flight then find no entry in finished and are ignored.
    m_entries.clear();
    m_scaled.clear();
    m_fetches = 0;
}

void AvatarCache::setNetwork(QNetworkAccessManager *network)
{
    m_network = network;
}

QNetworkAccessManager *AvatarCache::network()
{
    if (m_network)
        return m_network;
    // Without a manager from setNetwork, one is created on first use and parented to the cache.
    if (!m_ownNetwork)
        m_ownNetwork = new QNetworkAccessManager(this);
    return m_ownNetwork;
}
