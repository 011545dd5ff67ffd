/*
 * Browses for mDNS services over real multicast, with a responder object in the same process or,
 * for one test, an avahi daemon. init() chooses the port before a test constructs its browser,
 * since responder and browser have to meet on the same one. Results come back as serviceAdded
 * signals, which a QSignalSpy collects while the QTRY macros or qWait() run the event loop.
 * Without multicast, or without the avahi variable, the tests concerned skip instead of failing.
 */
#include <QtTest>

#include "MdnsTestResponder.h"
#include "VyrMdnsBrowser.h"

class TestVyrMdnsBrowser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void enumeratesEveryType();
    void browsesOneType();
    void reportsAvahiPublishedService();
};

void TestVyrMdnsBrowser::init()
{
    // QSignalSpy keeps signal arguments as QVariants, so the type must be known to the meta-type
    // system for value<VyrMdnsService>() to return the service.
    qRegisterMetaType<VyrMdnsService>();
    // The avahi check runs in a network namespace of its own, on the mDNS port.
    const bool avahi = !qEnvironmentVariableIsEmpty("OSTREVANE_MDNS_AVAHI_SERVICE");
    VyrMdnsBrowser::setPortForTesting(avahi ? 0 : MdnsTestResponder::testPort());
}

void TestVyrMdnsBrowser::enumeratesEveryType()
{
    MdnsTestResponder responder(MdnsTestResponder::testPort());
    if (!responder.start()) {
        QSKIP("no multicast on this machine");
    }
    responder.addService({ "Vehicle 1", "_mavlink._udp.local.", "vehicle-1.local.", 14550, { "sysid=1", "flag" } });
    responder.addService({ "Printer", "_ipp._tcp.local.", "printer.local.", 631, {} });

    // This name asks for service types, not for services, so the browser has to go on from the
    // types it learns to the services under them.
    VyrMdnsBrowser browser(QByteArray("_services._dns-sd._udp.local."));
    QSignalSpy added(&browser, &VyrMdnsBrowser::serviceAdded);
    QTRY_COMPARE(added.count(), 2);

    // The two services may arrive in either order, so they are compared by type. A type that never
    // arrived yields a default service and fails on its name.
    QMap<QByteArray, VyrMdnsService> byType;
    for (const QList<QVariant>& args : added) {
        const VyrMdnsService service = args.at(0).value<VyrMdnsService>();
        byType.insert(service.type, service);
    }
    const VyrMdnsService mavlink = byType.value("_mavlink._udp.local.");
    QCOMPARE(mavlink.name, QByteArray("Vehicle 1"));
    QCOMPARE(mavlink.hostname, QByteArray("vehicle-1.local."));
    QCOMPARE(mavlink.port, quint16(14550));
    QCOMPARE(mavlink.attributes.value("sysid"), QByteArray("1"));
    QVERIFY(mavlink.attributes.contains("flag"));
    QCOMPARE(byType.value("_ipp._tcp.local.").port, quint16(631));

    // Each service is reported once per browser, however often it is answered.
    const int answered = responder.queriesAnswered();
    browser.query();
    // Waits until the responder has answered again; otherwise the count of 2 could be checked
    // before there was a repeated answer to ignore.
    QTRY_VERIFY(responder.queriesAnswered() > answered);
    QCoreApplication::processEvents();
    QCOMPARE(added.count(), 2);
}

void TestVyrMdnsBrowser::browsesOneType()
{
    MdnsTestResponder responder(MdnsTestResponder::testPort());
    if (!responder.start()) {
        QSKIP("no multicast on this machine");
    }
    responder.addService({ "Vehicle 1", "_mavlink._tcp.local.", "10.0.0.5.", 5760, {} });
    responder.addService({ "Printer", "_ipp._tcp.local.", "printer.local.", 631, {} });

    // The type is given without its final dot, yet the service is expected back with it.
    VyrMdnsBrowser browser(QByteArray("_mavlink._tcp.local"));
    QSignalSpy added(&browser, &VyrMdnsBrowser::serviceAdded);
    QTRY_COMPARE(added.count(), 1);
    QCOMPARE(added.first().at(0).value<VyrMdnsService>().type, QByteArray("_mavlink._tcp.local."));
}

void TestVyrMdnsBrowser::reportsAvahiPublishedService()
{
    // Run by test/support/mdns_avahi_check.sh, which starts avahi-daemon in a network
    // namespace and publishes a service with avahi-publish: "type|name|port".
    const QByteArray expected = qgetenv("OSTREVANE_MDNS_AVAHI_SERVICE");
    if (expected.isEmpty()) {
        QSKIP("no avahi responder (see test/support/mdns_avahi_check.sh)");
    }
    const QList<QByteArray> fields = expected.split('|');
    QCOMPARE(fields.count(), 3);

    VyrMdnsBrowser browser(QByteArray("_services._dns-sd._udp.local."));
    QSignalSpy added(&browser, &VyrMdnsBrowser::serviceAdded);
    bool found = false;
    // At most 100 rounds of 50 ms, about 5 seconds. Each round goes through all signals so far and
    // passes over other services on the network.
    for (int i = 0; i < 100 && !found; i++) {
        QTest::qWait(50);
        for (const QList<QVariant>& args : added) {
            const VyrMdnsService service = args.at(0).value<VyrMdnsService>();
            if (service.type == fields.at(0) && service.name == fields.at(1)) {
                QCOMPARE(service.port, quint16(fields.at(2).toUInt()));
                QVERIFY(service.hostname.endsWith(".local."));
                QCOMPARE(service.attributes.value("sysid"), QByteArray("7"));
                found = true;
            }
        }
    }
    QVERIFY(found);
}

QTEST_GUILESS_MAIN(TestVyrMdnsBrowser)
#include "tst_VyrMdnsBrowser.moc"
