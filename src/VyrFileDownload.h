#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QTimer>

/// Downloads one file over HTTP or HTTPS (or, when the caller asks for it, copies one local
/// file) and reports where the copy lies with downloadComplete(). One object per file: create
/// it with the caller as parent, connect downloadComplete, call download().
///
/// Copies are saved into a folder private to this process (created inside the system's
/// temporary folder, or the downloads folder when there is none, readable only by the user
/// and removed when the process ends), each download in a folder of its own, under a
/// sanitised form of the name the address ends in. A download therefore never writes outside
/// that folder and never replaces another file, not even an earlier download of the same name.
class VyrFileDownload : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit VyrFileDownload(QObject* parent = nullptr);

    /// Starts the download of @p remoteFile: an "http:" or "https:" address, or a local file
    /// path when setLocalFileAllowed(true) was called. @p redirect is for the object's own
    /// redirect requests; callers leave it false. Returns false (with a warning, and no signal
    /// follows) when no request could be started.
    bool download(const QString& remoteFile, bool redirect = false);

    /// A caller that passes a file on purpose (one the user chose) allows plain local paths
    /// with this. Off by default: an address that is not "http:" or "https:" is refused.
    void setLocalFileAllowed(bool allowed) { _localFileAllowed = allowed; }
    bool localFileAllowed() const { return _localFileAllowed; }

    /// Redirects followed in one download before it fails.
    static constexpr int maxRedirects = 10;

    /// A download that receives nothing for this long (a server that accepts and never answers,
    /// or stops in the middle) fails with a time-out. Each received part starts it again, so a
    /// slow but moving download goes on.
    static constexpr int defaultTransferTimeoutMs = 30000;

    /// A body larger than this fails the download (as soon as the server announces or sends
    /// more); 0, the default, sets no limit.
    void   setMaxBytes(qint64 bytes) { _maxBytes = qMax<qint64>(0, bytes); }
    qint64 maxBytes() const          { return _maxBytes; }
    void setTransferTimeout(int milliseconds) { _transferTimeoutMs = qMax(1, milliseconds); }
    int  transferTimeout() const { return _transferTimeoutMs; }

    /// The name a download is saved under: the last segment of the address, reduced to
    /// letters, digits, '.', '-', '_' and '+', without leading dots; "DownloadedFile" when
    /// nothing is left.
    static QString sanitizedFileName(const QString& name);

signals:
    void downloadProgress(qlonglong curr, qlonglong total);
    void downloadComplete(QString remoteFile, QString localFile, QString errorMsg);

private slots:
    void _downloadFinished();
    void _replyError(QNetworkReply::NetworkError code);

private:
    void _redirect(QNetworkReply* reply, const QUrl& target);
    void _transferTimedOut();

    QString _originalRemoteFile;
    QTimer  _transferTimer;
    QPointer<QNetworkReply> _currentReply;
    int     _transferTimeoutMs = defaultTransferTimeoutMs;
    bool    _timedOut          = false;
    bool    _tooLarge          = false;
    qint64  _maxBytes          = 0;
    int     _redirectCount    = 0;
    bool    _localFileAllowed = false;
};
