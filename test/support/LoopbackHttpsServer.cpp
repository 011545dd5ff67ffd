/*
 * Puts TLS in front of the plain loopback server by handing it encrypted sockets in place of plain
 * ones. start() first has openssl make a key and certificate, then listens; incomingConnection()
 * gives both to every accepted socket. From there the base class reads and answers as usual,
 * because a QSslSocket is a QTcpSocket that delivers decrypted bytes. TrustedTestCertificate is
 * the client side of this and changes the default TLS configuration of the whole process.
 */
#include "LoopbackHttpsServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

LoopbackHttpsServer::LoopbackHttpsServer(QObject* parent)
    : LoopbackHttpServer(parent)
{
}

// Fills _key and _certificate, or returns false with the reason in _errorText. Blocks while
// openssl runs, for up to a minute.
bool LoopbackHttpsServer::_makeCertificate()
{
    if (!QSslSocket::supportsSsl()) {
        _errorText = QStringLiteral("Qt has no TLS support here");
        return false;
    }
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        _errorText = QStringLiteral("the openssl command is not installed");
        return false;
    }
    // Removed with its files when this function returns, so both files must be read into memory
    // before then.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        _errorText = QStringLiteral("no temporary folder: ") + folder.errorString();
        return false;
    }
    const QString keyFile  = folder.filePath(QStringLiteral("key.pem"));
    const QString certFile = folder.filePath(QStringLiteral("cert.pem"));
    QProcess      process;
    // openssl reports its errors on stderr; merging the channels lets readAll() below put them in
    // _errorText.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // "-nodes" leaves the key without a passphrase, so QSslKey can read it unaided. The address is
    // also given as subjectAltName, which clients compare with the host they connect to.
    process.start(openssl, { QStringLiteral("req"), QStringLiteral("-x509"),
                             QStringLiteral("-newkey"), QStringLiteral("ec"),
                             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                             QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certFile });
    // waitForFinished() also returns false when the process could not start or time ran out, hence
    // the kill() below.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        _errorText = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(process.readAll());
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    QFile key(keyFile);
    QFile cert(certFile);
    if (!key.open(QIODevice::ReadOnly) || !cert.open(QIODevice::ReadOnly)) {
        _errorText = QStringLiteral("openssl wrote no key or certificate");
        return false;
    }
    // The algorithm must match the "ec" asked of openssl above, otherwise the key comes out null.
    _key         = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    _certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    if (_key.isNull() || _certificate.isNull()) {
        _errorText = QStringLiteral("the key or certificate made by openssl could not be read");
        return false;
    }
    return true;
}

// Hides the base class's start(), which is not virtual: call it on this type, or no certificate is
// made. The certificate changes with each call, so take certificate() afterwards.
bool LoopbackHttpsServer::start()
{
    _errorText.clear();
    if (!_makeCertificate()) {
        return false;
    }
    if (!LoopbackHttpServer::start()) {
        _errorText = errorString();
        return false;
    }
    return true;
}

// Replaces QTcpServer's default, which would queue a plain QTcpSocket. The queued socket reaches
// the base class through newConnection.
void LoopbackHttpsServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(_certificate);
    socket->setPrivateKey(_key);
    // Clients are not asked for a certificate of their own.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // A connection that ends before its handshake did not (a client that refused the
    // certificate, for instance) counts as a failed handshake.
    auto encrypted = std::make_shared<bool>(false);
    connect(socket, &QSslSocket::encrypted, this, [encrypted]() { *encrypted = true; });
    connect(socket, &QAbstractSocket::disconnected, this, [this, encrypted]() {
        if (!*encrypted) {
            ++_failedHandshakes;
        }
    });
    // Requests are read (decrypted) once the handshake is done.
    addPendingConnection(socket);
    socket->startServerEncryption();
}

// Remembers the authorities in force now. With several objects alive, destroy them in reverse
// order, since each puts back the list it found.
LoopbackHttpsServer::TrustedTestCertificate::TrustedTestCertificate(const QSslCertificate& certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    _previous                       = configuration.caCertificates();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

LoopbackHttpsServer::TrustedTestCertificate::~TrustedTestCertificate()
{
    // Starts from the current configuration, so other settings changed in the meantime are kept
    // and only the authorities go back.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(_previous);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
