#pragma once

#include "LoopbackHttpServer.h"

#include <QList>
#include <QSslCertificate>
#include <QSslKey>

/// LoopbackHttpServer behind TLS: https://127.0.0.1:<port>. start() makes a fresh self-signed
/// certificate for 127.0.0.1 with the openssl command (a new key each run; nothing is kept on
/// disk). The program trusts it only while a TrustedTestCertificate is alive:
///
///     LoopbackHttpsServer server;
///     QVERIFY2(server.start(), qPrintable(server.errorText()));
///     LoopbackHttpsServer::TrustedTestCertificate trust(server.certificate());
///     server.setFile("/firmware.bin", bytes);
///     downloader.download(server.url("/firmware.bin").toString());
class LoopbackHttpsServer : public LoopbackHttpServer
{
    Q_OBJECT

public:
    explicit LoopbackHttpsServer(QObject* parent = nullptr);

    /// Makes the certificate and listens on 127.0.0.1 on a free port.
    bool start();
    QString errorText() const { return _errorText; }

    QSslCertificate certificate() const { return _certificate; }

    /// Handshakes that failed so far (a client that refused the certificate, for instance).
    int failedHandshakes() const { return _failedHandshakes; }

    /// Adds a certificate to the certificate authorities of the process's default TLS
    /// configuration (which every network request starts from) for its lifetime, then puts the
    /// previous list back. The program itself has no way to accept an unknown certificate.
    class TrustedTestCertificate
    {
    public:
        explicit TrustedTestCertificate(const QSslCertificate& certificate);
        ~TrustedTestCertificate();
        TrustedTestCertificate(const TrustedTestCertificate&) = delete;
        TrustedTestCertificate& operator=(const TrustedTestCertificate&) = delete;

    private:
        QList<QSslCertificate> _previous;
    };

protected:
    QString scheme() const override { return QStringLiteral("https"); }
    void    incomingConnection(qintptr socketDescriptor) override;

private:
    bool _makeCertificate();

    QSslCertificate _certificate;
    QSslKey         _key;
    QString         _errorText;
    int             _failedHandshakes = 0;
};
