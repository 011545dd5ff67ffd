/*
 * Fetches one file through Qt's network classes and saves it in a folder private to the process.
 * download() checks the address, issues a GET and arms a silence timer; signals of the reply drive
 * the rest from the event loop. _downloadFinished() hands a redirect to _redirect(), which calls
 * download() again, or writes the body to disk. A failed request is reported by _replyError()
 * instead. The original address, the redirect count and the two abort flags live across redirects
 * and are reset only by a fresh download().
 */
#include "VyrFileDownload.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {

/// The process's own download folder, made on first use; removed with its contents when the
/// process ends. Empty when no folder could be made.
QString privateDownloadRoot()
{
    static QScopedPointer<QTemporaryDir> s_root;
    // The folder is looked for again on each call, since a temporary folder can be cleared while
    // the process runs; a new root is then made.
    if (s_root && s_root->isValid() && QDir(s_root->path()).exists()) {
        return s_root->path();
    }
    s_root.reset();

    QStringList bases;
    bases << QStandardPaths::writableLocation(QStandardPaths::TempLocation)
          << QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    for (const QString& base : qAsConst(bases)) {
        if (base.isEmpty() || !QDir(base).exists()) {
            continue;
        }
        // QTemporaryDir makes the folder with a unique name, readable by the owner only.
        QScopedPointer<QTemporaryDir> root(new QTemporaryDir(base + QStringLiteral("/VyrFileDownload-XXXXXX")));
        if (root->isValid()) {
            // After the swap the local pointer is null. Without it the QTemporaryDir would delete
            // the new folder at the end of this scope.
            s_root.swap(root);
            return s_root->path();
        }
    }
    return QString();
}

/// A fresh folder inside the private root for one download.
QString newDownloadFolder()
{
    const QString root = privateDownloadRoot();
    if (root.isEmpty()) {
        return QString();
    }
    QTemporaryDir folder(root + QStringLiteral("/XXXXXX"));
    if (!folder.isValid()) {
        return QString();
    }
    folder.setAutoRemove(false);  // the root goes, with everything in it, at exit
    return folder.path();
}

bool isWebAddress(const QString& text)
{
    // The match is case-sensitive. Redirect targets still pass, because QUrl stores schemes in
    // lower case.
    return text.startsWith(QLatin1String("http:")) || text.startsWith(QLatin1String("https:"));
}

} // namespace

VyrFileDownload::VyrFileDownload(QObject* parent)
    : QNetworkAccessManager(parent)
{
    _transferTimer.setSingleShot(true);
    connect(&_transferTimer, &QTimer::timeout, this, &VyrFileDownload::_transferTimedOut);
}

void VyrFileDownload::_transferTimedOut()
{
    if (_currentReply && _currentReply->isRunning()) {
        qWarning() << "VyrFileDownload: no data for" << _transferTimeoutMs << "ms, giving up" << _originalRemoteFile;
        // Set before abort(), which can emit the error signal before it returns; _replyError()
        // reads the flag to tell a time-out from a plain cancel.
        _timedOut = true;
        _currentReply->abort();
    }
}

// Replaces each UTF-16 unit outside the kept set with '_', then strips leading dots: "..a b?.px4"
// becomes "..a_b_.px4" and then "a_b_.px4".
QString VyrFileDownload::sanitizedFileName(const QString& name)
{
    QString result;
    result.reserve(name.length());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool   keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                         || u == '.' || u == '-' || u == '_' || u == '+';
        result.append(keep ? c : QChar('_'));
    }
    // No hidden files, no "." or "..".
    while (result.startsWith(QLatin1Char('.'))) {
        result.remove(0, 1);
    }
    constexpr int kMaxLength = 128;
    if (result.length() > kMaxLength) {
        result = result.right(kMaxLength);  // keep the extensions
        // Cutting from the left can put a dot in front again, so the strip is repeated.
        while (result.startsWith(QLatin1Char('.'))) {
            result.remove(0, 1);
        }
    }
    // Names that Windows reserves for devices.
    static const QStringList kReserved = { "CON", "PRN", "AUX", "NUL",
                                           "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                           "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    // Only the part before the first dot counts, in either case: "con.txt" becomes "_con.txt".
    // This comes after the cut, so such a name can reach 129 characters.
    if (kReserved.contains(result.section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive)) {
        result.prepend(QLatin1Char('_'));
    }
    if (result.isEmpty()) {
        result = QStringLiteral("DownloadedFile");
    }
    return result;
}

bool VyrFileDownload::download(const QString& remoteFile, bool redirect)
{
    // A redirect keeps these values, so the count covers the whole chain and downloadComplete()
    // reports the address the caller asked for.
    if (!redirect) {
        _originalRemoteFile = remoteFile;
        _redirectCount      = 0;
        _timedOut           = false;
        _tooLarge           = false;
    }

    if (remoteFile.isEmpty()) {
        qWarning() << "downloadFile empty";
        return false;
    }

    QUrl remoteUrl;
    if (isWebAddress(remoteFile)) {
        // A redirect never gets here with a local path, even when local files are allowed: a
        // server must not be able to point the download at the user's disk.
        remoteUrl.setUrl(remoteFile, QUrl::TolerantMode);
    } else if (_localFileAllowed && !redirect) {
        remoteUrl = QUrl::fromLocalFile(remoteFile);
    } else {
        qWarning() << "Local file download not allowed: use setLocalFileAllowed for a file the user chose" << remoteFile;
        return false;
    }
    if (!remoteUrl.isValid()) {
        qWarning() << "Remote URL is invalid" << remoteFile;
        return false;
    }

    setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));

    QNetworkRequest networkRequest(remoteUrl);
    // Redirects are followed here, one by one, so that each target is checked.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* networkReply = get(networkRequest);
    if (!networkReply) {
        qWarning() << "QNetworkAccessManager::get failed";
        return false;
    }

    connect(networkReply, &QNetworkReply::downloadProgress, this, &VyrFileDownload::downloadProgress);
    connect(networkReply, &QNetworkReply::finished, this, &VyrFileDownload::_downloadFinished);
    connect(networkReply, &QNetworkReply::errorOccurred, this, &VyrFileDownload::_replyError);
    // Every sign of life (headers, a part of the body) starts the time-out again.
    const auto alive = [this, networkReply]() {
        // Late signals from a reply that a redirect has replaced must not restart the timer of the
        // current one.
        if (networkReply == _currentReply) {
            _transferTimer.start(_transferTimeoutMs);
        }
    };
    connect(networkReply, &QNetworkReply::metaDataChanged, this, alive);
    if (_maxBytes > 0) {
        connect(networkReply, &QNetworkReply::downloadProgress, this, [this, networkReply](qint64 received, qint64 total) {
            // The total is -1 while the server has not announced a size, so only the received
            // count can trip the limit then. A reply that is no longer running is left to the
            // check in _downloadFinished().
            if (networkReply == _currentReply && networkReply->isRunning() && (received > _maxBytes || total > _maxBytes)) {
                qWarning() << "VyrFileDownload: more than" << _maxBytes << "bytes, giving up" << _originalRemoteFile;
                _tooLarge = true;
                networkReply->abort();
            }
        });
    }
    connect(networkReply, &QNetworkReply::readyRead, this, alive);
    _currentReply = networkReply;
    // Started at once, so that a server which never answers also runs into the time-out.
    _transferTimer.start(_transferTimeoutMs);
    return true;
}

// Resolves the target against the current address, so relative ones work: "y" seen from path
// "/a/x" gives "/a/y". The checks run in order and download() is reached only when the earlier
// ones pass. The caller's download() has already returned true, so a refusal here must be reported
// through downloadComplete().
void VyrFileDownload::_redirect(QNetworkReply* reply, const QUrl& target)
{
    const QUrl resolved = reply->url().resolved(target);
    const QString scheme = resolved.scheme();

    QString errorMsg;
    // Counted before the comparison: with a limit of 10, the tenth redirect is followed and the
    // eleventh fails.
    if (++_redirectCount > maxRedirects) {
        errorMsg = tr("Download failed: more than %1 redirects").arg(maxRedirects);
    } else if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        errorMsg = tr("Download failed: redirect to an address that is not http or https: %1").arg(resolved.toString());
    } else if (reply->url().scheme() == QLatin1String("https") && scheme == QLatin1String("http")) {
        errorMsg = tr("Download failed: redirect from https to http refused: %1").arg(resolved.toString());
    } else if (!download(resolved.toString(), true /* redirect */)) {
        errorMsg = tr("Download failed: redirect could not be followed: %1").arg(resolved.toString());
    }

    if (!errorMsg.isEmpty()) {
        qWarning() << "VyrFileDownload:" << errorMsg;
        emit downloadComplete(_originalRemoteFile, QString(), errorMsg);
    }
}

void VyrFileDownload::_downloadFinished()
{
    // sender() is set only while a signal is being delivered, so this slot does nothing when
    // called directly.
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    // Deletion waits for the event loop, so the reply stays usable for the rest of this method.
    reply->deleteLater();
    // Must come before _redirect(), which starts the timer anew for the next reply.
    if (reply == _currentReply) {
        _transferTimer.stop();
    }

    // An error has been reported by _replyError already.
    if (reply->error() != QNetworkReply::NoError) {
        return;
    }

    const QVariant redirectionTarget = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!redirectionTarget.isNull()) {
        _redirect(reply, redirectionTarget.toUrl());
        return;
    }

    // The name comes from the last path segment only: never from the query, and never a path.
    const QUrl replyUrl = reply->url();
    // Decoded before it is cut, so an encoded slash also separates: "a%2Fb.px4" gives "b.px4".
    // Without a separator lastIndexOf() returns -1 and mid(0) keeps the whole name.
    QString    name     = replyUrl.path(QUrl::FullyDecoded);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    if (name.isEmpty()) {
        qWarning() << "Unabled to parse filename from remote url" << replyUrl.toString();
    }
    name = sanitizedFileName(name);

    const QString folder = newDownloadFolder();
    if (folder.isEmpty()) {
        emit downloadComplete(_originalRemoteFile, QString(),
                              tr("Unabled to find writable download location. Tried downloads and temp directory."));
        return;
    }

    const QString localFile = folder + QLatin1Char('/') + name;
    QFile         file(localFile);
    // This failure still passes the local path, so receivers must judge success by an empty error
    // text and not by the path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit downloadComplete(_originalRemoteFile, localFile,
                              tr("Could not save downloaded file to %1. Error: %2").arg(localFile, file.errorString()));
        return;
    }
    const QByteArray bytes = reply->readAll();
    // Checks the bytes really received, as the progress handler acts only while the reply is
    // running.
    if (_maxBytes > 0 && bytes.size() > _maxBytes) {
        qWarning() << "VyrFileDownload: more than" << _maxBytes << "bytes, giving up" << _originalRemoteFile;
        file.close();
        file.remove();
        emit downloadComplete(_originalRemoteFile, QString(), tr("Download failed: larger than %1 bytes").arg(_maxBytes));
        return;
    }
    // flush() pushes buffered data out here, so that a full disk shows up as an error now and not
    // unnoticed in close().
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Taken before close() and remove(), which can reset the error text.
        const QString error = file.errorString();
        file.close();
        file.remove();
        emit downloadComplete(_originalRemoteFile, QString(),
                              tr("Could not save downloaded file to %1. Error: %2").arg(localFile, error));
        return;
    }
    file.close();

    emit downloadComplete(_originalRemoteFile, localFile, QString());
}

// Cancelled requests share one error code, so the flags set before abort() choose the message, the
// size limit first.
void VyrFileDownload::_replyError(QNetworkReply::NetworkError code)
{
    QString errorMsg;
    if (code == QNetworkReply::OperationCanceledError && _tooLarge) {
        errorMsg = tr("Download failed: larger than %1 bytes").arg(_maxBytes);
    } else if (code == QNetworkReply::OperationCanceledError && _timedOut) {
        // Divided as a floating-point number, so 1500 ms reads as 1.5 seconds.
        errorMsg = tr("Download timed out: no data for %1 seconds").arg(_transferTimeoutMs / 1000.0);
    } else if (code == QNetworkReply::OperationCanceledError) {
        errorMsg = tr("Download cancelled");
    } else if (code == QNetworkReply::ContentNotFoundError) {
        errorMsg = tr("Error: File Not Found");
    } else {
        errorMsg = tr("Error during download. Error: %1").arg(static_cast<int>(code));
    }
    emit downloadComplete(_originalRemoteFile, QString(), errorMsg);
}
