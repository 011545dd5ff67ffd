/*
 * Turns one HTTP answer of the geocoding service into QGeoLocation results, or into a
 * communication error. The constructor ties the network reply's finished and errorOccurred signals
 * to two slots, and the slot that handles the outcome releases the network reply and clears the
 * pointer. That cleared pointer is the shared sign that the request is settled, so a later signal,
 * abort() or the destructor finds nothing left to do. Small helpers turn the JSON parts into
 * address fields and coordinates.
 */
#include "QGeoCodeReplyVyr.h"

#include <QGeoAddress>
#include <QGeoCoordinate>
#include <QGeoLocation>
#include <QGeoRectangle>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Numbering starts at 1 so that 0 stays free to mean an unknown type in applyComponent().
enum ResultType {
    StreetAddress = 1, Route, Intersection, Political, Country, AdministrativeAreaLevel1,
    AdministrativeAreaLevel2, AdministrativeAreaLevel3, ColloquialArea, Locality, Sublocality,
    SublocalityLevel1, SublocalityLevel2, SublocalityLevel3, SublocalityLevel4, SublocalityLevel5,
    Neighborhood, Premise, Subpremise, PostalCode, NaturalFeature, Airport, Park, PointOfInterest,
    Floor, Establishment, Parking, PostBox, PostalTown, Room, StreetNumber, BusStation,
    TrainStation, TransitStation,
};

const QHash<QString, int>& resultTypes()
{
    static const QHash<QString, int> types = {
        {"street_address", StreetAddress}, {"route", Route}, {"intersection", Intersection},
        {"political", Political}, {"country", Country},
        {"administrative_area_level_1", AdministrativeAreaLevel1},
        {"administrative_area_level_2", AdministrativeAreaLevel2},
        {"administrative_area_level_3", AdministrativeAreaLevel3},
        {"colloquial_area", ColloquialArea}, {"locality", Locality}, {"sublocality", Sublocality},
        {"sublocality_level_1", SublocalityLevel1}, {"sublocality_level_2", SublocalityLevel2},
        {"sublocality_level_3", SublocalityLevel3}, {"sublocality_level_4", SublocalityLevel4},
        {"sublocality_level_5", SublocalityLevel5}, {"neighborhood", Neighborhood},
        {"premise", Premise}, {"subpremise", Subpremise}, {"postal_code", PostalCode},
        {"natural_feature", NaturalFeature}, {"airport", Airport}, {"park", Park},
        {"point_of_interest", PointOfInterest}, {"floor", Floor}, {"establishment", Establishment},
        {"parking", Parking}, {"post_box", PostBox}, {"postal_town", PostalTown}, {"room", Room},
        {"street_number", StreetNumber}, {"bus_station", BusStation},
        {"train_station", TrainStation}, {"transit_station", TransitStation},
    };
    return types;
}
// Built at program start, like the rest of the static tables.
const bool s_resultTypesBuilt = !resultTypes().isEmpty();

// A missing or non-numeric value counts as 0.0, so an object holding only a "lat" of 47.4 gives
// the coordinate 47.4, 0.0.
QGeoCoordinate coordinateOf(const QJsonObject& point)
{
    return QGeoCoordinate(point.value(QStringLiteral("lat")).toDouble(0.0), point.value(QStringLiteral("lng")).toDouble(0.0));
}

// Writes the component into at most one address field, chosen by the first branch that matches.
// The types "locality" and "political" become the set {10, 4}; no branch tests Political, so the
// long name becomes the city. A component with none of the tested types, such as a lone
// "street_number", changes nothing, and a later component for the same field replaces the earlier
// one.
void applyComponent(QGeoAddress& address, const QJsonObject& component)
{
    QSet<int> types;
    for (const QJsonValue& type : component.value(QStringLiteral("types")).toArray()) {
        types.insert(resultTypes().value(type.toString(), 0));
    }
    const QString longName  = component.value(QStringLiteral("long_name")).toString();
    const QString shortName = component.value(QStringLiteral("short_name")).toString();

    if (types.contains(Country)) {
        address.setCountry(longName);
        address.setCountryCode(shortName);
    } else if (types.contains(AdministrativeAreaLevel1)) {
        address.setState(longName);
    } else if (types.contains(AdministrativeAreaLevel2)) {
        address.setCounty(longName);
    } else if (types.contains(Locality)) {
        address.setCity(longName);
    } else if (types.contains(Sublocality)) {
        address.setDistrict(longName);
    } else if (types.contains(PostalCode)) {
        address.setPostalCode(longName);
    } else if (types.contains(StreetAddress) || types.contains(Route) || types.contains(Intersection)) {
        address.setStreet(longName);
    }
}

} // namespace

// The network reply must not be null: without its signals neither slot would run and this reply
// would never finish. From here on this object schedules its deletion.
QGeoCodeReplyVyr::QGeoCodeReplyVyr(QNetworkReply* reply, QObject* parent)
    : QGeoCodeReply(parent)
    , _networkReply(reply)
{
    Q_UNUSED(s_resultTypesBuilt)
    connect(reply, &QNetworkReply::finished, this, &QGeoCodeReplyVyr::networkReplyFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &QGeoCodeReplyVyr::networkReplyError);
    setLimit(1);
    setOffset(0);
}

QGeoCodeReplyVyr::~QGeoCodeReplyVyr()
{
    if (_networkReply) {
        _networkReply->deleteLater();
    }
}

// Callers check the pointer first, as it is used here without a test. deleteLater() is needed
// because the slots run inside a signal of the very object being freed.
void QGeoCodeReplyVyr::_releaseNetworkReply()
{
    _networkReply->deleteLater();
    _networkReply = nullptr;
}

void QGeoCodeReplyVyr::abort()
{
    // Null once an answer or a failure has been handled, so a late abort() leaves that result as
    // it is.
    if (!_networkReply) {
        return;
    }
    // Detach first: aborting makes the network reply report its cancellation synchronously.
    QNetworkReply* reply = _networkReply.data();
    _networkReply        = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

// Qt emits errorOccurred before finished, so networkReplyFinished() then meets the cleared pointer
// and returns. The error text has to be read before the release for the same reason.
void QGeoCodeReplyVyr::networkReplyError(QNetworkReply::NetworkError /*error*/)
{
    if (!_networkReply) {
        return;
    }
    const QString text = _networkReply->errorString();
    _releaseNetworkReply();
    // setError() emits signals, so the release comes first: a receiver that calls abort() finds
    // nothing to cancel.
    setError(QGeoCodeReply::CommunicationError, text);
}

void QGeoCodeReplyVyr::networkReplyFinished()
{
    // A failed request is left to networkReplyError(), which keeps the failure from being reported
    // twice.
    if (!_networkReply || _networkReply->error() != QNetworkReply::NoError) {
        return;
    }

    // Text that is not JSON gives an empty object here, hence an undefined status, and ends in the
    // error branch below with an empty text. Any status string other than "OK" becomes the error
    // text itself.
    const QJsonObject object = QJsonDocument::fromJson(_networkReply->readAll()).object();
    const QJsonValue  status = object.value(QStringLiteral("status"));
    if (!status.isString() || status.toString() != QLatin1String("OK")) {
        const QString statusText = status.toString();
        qWarning() << _networkReply->request().url() << "returned" << statusText;
        _releaseNetworkReply();
        setError(QGeoCodeReply::CommunicationError, statusText);
        return;
    }

    QList<QGeoLocation> locations;
    for (const QJsonValue& resultValue : object.value(QStringLiteral("results")).toArray()) {
        if (!resultValue.isObject()) {
            continue;
        }
        const QJsonObject result = resultValue.toObject();

        QGeoAddress address;
        if (result.contains(QStringLiteral("formatted_address"))) {
            address.setText(result.value(QStringLiteral("formatted_address")).toString());
        }
        if (result.contains(QStringLiteral("address_components"))) {
            for (const QJsonValue& componentValue : result.value(QStringLiteral("address_components")).toArray()) {
                if (componentValue.isObject() && componentValue.toObject().contains(QStringLiteral("types"))) {
                    applyComponent(address, componentValue.toObject());
                }
            }
        }

        QGeoCoordinate coordinate;
        QGeoRectangle  boundingBox;
        if (result.contains(QStringLiteral("geometry"))) {
            const QJsonObject geometry = result.value(QStringLiteral("geometry")).toObject();
            if (geometry.contains(QStringLiteral("location"))) {
                coordinate = coordinateOf(geometry.value(QStringLiteral("location")).toObject());
            }
            if (geometry.contains(QStringLiteral("bounds"))) {
                const QJsonObject bounds = geometry.value(QStringLiteral("bounds")).toObject();
                // Two opposite corners fix all four sides: northeast 47.5, 8.7 and southwest 47.3,
                // 8.4 give a top left corner of 47.5, 8.4.
                boundingBox.setTopRight(coordinateOf(bounds.value(QStringLiteral("northeast")).toObject()));
                boundingBox.setBottomLeft(coordinateOf(bounds.value(QStringLiteral("southwest")).toObject()));
            }
        }

        QGeoLocation location;
        location.setAddress(address);
        location.setCoordinate(coordinate);
        location.setBoundingBox(boundingBox);
        locations.append(location);
    }

    // The results must be in place before setFinished(), whose finished signal lets receivers read
    // them at once. An empty result list still counts as success.
    setLocations(locations);
    _releaseNetworkReply();
    setFinished(true);
}
