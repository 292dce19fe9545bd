#include "tessaro/utils/utils.h"

#include <QProcess>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include <chrono>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextEdit>

namespace {
UrlOpener &opener()
{
    static UrlOpener o;
    return o;
}

QString refusal(const QString &address, const QString &reason)
{
    return QStringLiteral("Could not launch ") + address + QStringLiteral(": ") + reason;
}

// Why an address may not be handed to the system, or "" when it may.
QString refusalReason(const QUrl &url)
{
    if (!url.isValid())
        return QStringLiteral("not a valid address");
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return QStringLiteral("the address has no scheme");
    // "C:\\tool.exe" parses with the scheme "c"; it is a path, not an address.
    if (scheme.size() == 1)
        return QStringLiteral("the address is a drive path");
    if (scheme == u"file")
        return QStringLiteral("local files are not opened");
    return {};
}

// The system's default handler for the exact text of an address. QDesktopServices
// takes a QUrl, whose parser rewrites a numeric host, so the text goes to the shell
// (Windows) or the desktop's opener directly.
bool openWithSystem(const QString &address)
{
#ifdef Q_OS_WIN
    const auto code = reinterpret_cast<qintptr>(ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(address.utf16()),
                                                             nullptr, nullptr, SW_SHOWNORMAL));
    // Values above 32 mean success; "no association" and the like are below.
    return code > 32;
#elif defined(Q_OS_MACOS)
    return QProcess::startDetached(QStringLiteral("open"), {address});
#else
    return QProcess::startDetached(QStringLiteral("xdg-open"), {address});
#endif
}

// CLDR skeletons the screens ask for, as the locale's own pattern.
QString skeletonPattern(const QString &skeleton, bool polish)
{
    if (skeleton == u"yMMMd")
        return polish ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy");
    if (skeleton == u"yMMMMd")
        return polish ? QStringLiteral("d MMMM yyyy") : QStringLiteral("MMMM d, yyyy");
    if (skeleton == u"yMd")
        return polish ? QStringLiteral("d.MM.yyyy") : QStringLiteral("M/d/yyyy");
    if (skeleton == u"MMMd")
        return polish ? QStringLiteral("d MMM") : QStringLiteral("MMM d");
    if (skeleton == u"Hm")
        return QStringLiteral("HH:mm");
    if (skeleton == u"Hms")
        return QStringLiteral("HH:mm:ss");
    if (skeleton == u"y")
        return QStringLiteral("yyyy");
    return {};
}

// A date pattern of CLDR letters in the letters QLocale uses.
QString cldrToQtPattern(const QString &pattern)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        QString piece = pattern.mid(i, run);
        if (!quoted) {
            if (c == u'y' && run != 2)
                piece = QStringLiteral("yyyy");
            else if (c == u'E')
                piece = run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            else if (c == u'a')
                piece = QStringLiteral("AP");
        }
        out += piece;
        i += run;
    }
    return out;
}
} // namespace

QString fieldText(const QLineEdit *field) { return field ? field->text() : QString(); }
QString fieldText(const QTextEdit *field) { return field ? field->toPlainText() : QString(); }
QString fieldText(const QPlainTextEdit *field) { return field ? field->toPlainText() : QString(); }

LaunchUrlResult launchURL(const QString &address)
{
    // Parsed only to check it; what the system gets is the text itself.
    const QUrl url(address, QUrl::StrictMode);
    LaunchUrlResult result;
    const QString reason = refusalReason(url);
    if (!reason.isEmpty()) {
        result.refused = true;
        result.error = refusal(address, reason);
        qWarning("%s", qPrintable(result.error));
        return result;
    }
    result.opened = opener() ? opener()(address) : openWithSystem(address);
    return result;
}

void setUrlOpener(UrlOpener o) { opener() = std::move(o); }

namespace {
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
// Runs xdg-open on the address and waits for its exit; "" when it opened the
// address (or still runs after waitMs), else why not.
QCoro::Task<QString> runDesktopOpener(QString address, int waitMs)
{
    // No parent: a handler that outlives the wait keeps running, also when the
    // application ends (a deleted QProcess would kill it).
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QStringLiteral("xdg-open"), {address});
    // Starting ends in Running, or in NotRunning when it could not start (not
    // installed, say).
    if (process->state() == QProcess::Starting)
        co_await qCoro(process, &QProcess::stateChanged, std::chrono::seconds(30));
    if (process->error() == QProcess::FailedToStart || process->state() == QProcess::Starting) {
        const QString why = process->errorString();
        process->deleteLater();
        co_return QStringLiteral("the desktop opener did not start (") + why + u')';
    }
    bool finished = process->state() == QProcess::NotRunning;
    if (!finished)
        finished = co_await qCoro(process).waitForFinished(waitMs);
    if (!finished) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return QString();
    }
    const bool crashed = process->exitStatus() != QProcess::NormalExit;
    const int code = process->exitCode();
    process->deleteLater();
    if (crashed)
        co_return QStringLiteral("the desktop opener crashed");
    if (code != 0)
        co_return QStringLiteral("the desktop opener failed with exit code ") + QString::number(code);
    co_return QString();
}
#endif
}  // namespace

QCoro::Task<LaunchUrlResult> launchURLAndWait(QString address, int waitMs)
{
    const QUrl url(address, QUrl::StrictMode);
    LaunchUrlResult result;
    QString reason = refusalReason(url);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    if (reason.isEmpty() && !opener()) {
        auto running = runDesktopOpener(address, waitMs);
        reason = co_await std::move(running);
        result.opened = reason.isEmpty();
    }
#endif
    if (!reason.isEmpty()) {
        result.refused = true;
        result.error = refusal(address, reason);
        qWarning("%s", qPrintable(result.error));
        co_return result;
    }
    if (!result.opened)
        result = launchURL(address);
    co_return result;
}

QString dateTimeFormat(const QString &format, const std::optional<QDateTime> &dateTime, const QString &locale)
{
    if (!dateTime || !dateTime->isValid())
        return {};
    QLocale loc(locale);
    if (loc.language() == QLocale::C)
        loc = QLocale(locale.section(u'_', 0, 0).section(u'-', 0, 0));
    const bool polish = loc.language() == QLocale::Polish;
    QString pattern = skeletonPattern(format, polish);
    if (pattern.isEmpty())
        pattern = cldrToQtPattern(format);
    return loc.toString(dateTime->toLocalTime(), pattern);
}

bool searchResult(const QString &text, const QString &query)
{
    if (query.isEmpty())
        return true;
    return text.toLower().contains(query.toLower());
}

QString getEmailDomain(const QString &email) { return email.section(u'@', 1, 1); }

QString maybeHandleOverflow(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    // The cut falls on the last character boundary within max code units, so an
    // emoji, a letter outside the basic plane or a letter with its combining mark
    // is kept whole or left out, never split into a broken character.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(qMax(max, 0));
    qsizetype cut = graphemes.isAtBoundary() ? graphemes.position() : graphemes.toPreviousBoundary();
    if (cut < 0)
        cut = 0;
    return text.left(cut) + QChar(0x2026);
}

bool responsiveVisibility(int width, bool phone, bool tablet, bool tabletLandscape, bool desktop)
{
    if (width < kPhoneWidthLimit)
        return phone;
    if (width < kTabletWidthLimit)
        return tablet;
    if (width < kTabletLandscapeWidthLimit)
        return tabletLandscape;
    return desktop;
}

bool responsiveVisibility(const QWidget *context, bool phone, bool tablet, bool tabletLandscape, bool desktop)
{
    const QWidget *w = context ? context->window() : nullptr;
    return responsiveVisibility(w ? w->width() : 0, phone, tablet, tabletLandscape, desktop);
}

QList<QWidget *> divide(const QList<QWidget *> &items, const std::function<QWidget *()> &separator)
{
    QList<QWidget *> out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out.append(separator());
        out.append(items[i]);
    }
    return out;
}

ThemeMode themeModeFromSetting(const QString &theme)
{
    if (theme == u"system")
        return ThemeMode::System;
    if (theme == u"dark")
        return ThemeMode::Dark;
    return ThemeMode::Light;
}
