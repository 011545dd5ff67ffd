#pragma once

#include "LoopbackHttpServer.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

/// LoopbackHttpServer over TLS: the same scripted responses, served as https://127.0.0.1:<port>.
/// start() makes a new self-signed certificate for 127.0.0.1 (with the openssl tool) for this
/// server alone; trustCertificate() adds it to the process's default TLS configuration, the
/// test-only way for the code under test to accept it while still checking certificates.
class LoopbackTlsHttpServer : public LoopbackHttpServer
{
    Q_OBJECT

public:
    explicit LoopbackTlsHttpServer(QObject* parent = nullptr);

    /// Makes the certificate and listens on 127.0.0.1 on a free port; false when either fails.
    bool start();
    /// https://127.0.0.1:<port><pathAndQuery>
    QUrl httpsUrl(const QString& pathAndQuery) const;
    /// "https://127.0.0.1:<port>"
    QString origin() const;

    QSslCertificate certificate() const { return _certificate; }
    /// Trusts this server's certificate in the default TLS configuration of the process.
    void trustCertificate() const;
    /// Removes every certificate added by trustCertificate (the system's stay).
    static void restoreDefaultTrust();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QTemporaryDir   _dir;
    QSslCertificate _certificate;
    QSslKey         _key;
};
