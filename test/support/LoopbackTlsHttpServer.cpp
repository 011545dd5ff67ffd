/*
 * Serves the scripted responses over TLS with an RSA certificate made by openssl at start().
 * Accepted sockets are encrypted in incomingConnection() and then passed to the base class, which
 * handles the HTTP side. Trust is separate from serving: trustCertificate() needs a successful
 * start() and changes the process-wide default configuration, and restoreDefaultTrust() puts back
 * the list saved in systemCaCertificates().
 */
#include "LoopbackTlsHttpServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

// The static is filled on the first call and stays unchanged after that, so that call has to come
// before a certificate is added.
QList<QSslCertificate>& systemCaCertificates()
{
    static QList<QSslCertificate> certificates = QSslConfiguration::defaultConfiguration().caCertificates();
    return certificates;
}

} // namespace

LoopbackTlsHttpServer::LoopbackTlsHttpServer(QObject* parent)
    : LoopbackHttpServer(parent)
{
}

bool LoopbackTlsHttpServer::start()
{
    // _dir belongs to the server, so the key and certificate files stay until the server is
    // destroyed.
    if (!_dir.isValid() || !QSslSocket::supportsSsl()) {
        return false;
    }
    const QString keyFile = _dir.filePath(QStringLiteral("key.pem"));
    const QString certFile = _dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certFile,
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1") });
    // Also false when openssl is not found or takes longer than a minute.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        qWarning() << "openssl failed:" << openssl.readAllStandardError();
        return false;
    }
    QFile cert(certFile);
    QFile key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        return false;
    }
    _certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    // The algorithm must match the "rsa:2048" requested above.
    _key = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
    if (_certificate.isNull() || _key.isNull()) {
        return false;
    }
    // Listening comes last, so no connection can arrive before the key and certificate are loaded.
    return LoopbackHttpServer::start();
}

// Use this rather than url(), which keeps the base class's http scheme here. The path needs its
// leading slash, because origin() ends with the port.
QUrl LoopbackTlsHttpServer::httpsUrl(const QString& pathAndQuery) const
{
    return QUrl(origin() + pathAndQuery);
}

QString LoopbackTlsHttpServer::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(serverPort());
}

void LoopbackTlsHttpServer::trustCertificate() const
{
    // Called for its side effect: it saves the authorities before this certificate joins them.
    systemCaCertificates();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Acts for all servers at once, as the saved list is shared. Without an earlier trustCertificate()
// the list is saved here and set again unchanged.
void LoopbackTlsHttpServer::restoreDefaultTrust()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void LoopbackTlsHttpServer::incomingConnection(qintptr socketDescriptor)
{
    auto socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // Key and certificate must be in place before the handshake starts.
    socket->setLocalCertificate(_certificate);
    socket->setPrivateKey(_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // The handshake goes on in the background; the HTTP side reads decrypted bytes only.
    socket->startServerEncryption();
    addPendingConnection(socket);
}
