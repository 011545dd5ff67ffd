/*
 * Reads the capture time of a JPEG held in memory and replaces its GPS tags. Both entry points set
 * up Exiv2 on first use and turn its exceptions into a failure result. writeGpsTags() builds a
 * separate result: it notes where the scan starts and what the other EXIF entries hold, swaps the
 * tags, then checks the new bytes against both before assigning them to the caller's buffer. A
 * failure before that point leaves the buffer as it was.
 */
#include "ExifParser.h"

#include "VyrLoggingCategory.h"

#include <QDateTime>
#include <QStringList>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace {

void initializeExiv2()
{
    // call_once holds back other threads until the first has finished, so none goes on with the
    // XMP parser half set up.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// The position of the start-of-scan marker of a JPEG, walking its segments from the start;
// -1 when the file is no JPEG or a segment runs past the end before the scan begins.
int scanOffset(const QByteArray& jpeg)
{
    // Unsigned bytes, because a signed char would never equal 0xFF and would spoil the length
    // arithmetic.
    const auto* d = reinterpret_cast<const uchar*>(jpeg.constData());
    const int size = jpeg.size();
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) {
        return -1;
    }
    int i = 2;
    // Marker and length take four bytes, so d[i + 3] stays inside the buffer.
    while (i + 4 <= size) {
        if (d[i] != 0xFF) {
            return -1;
        }
        const uchar marker = d[i + 1];
        if (marker == 0xFF) {                  // fill byte
            i++;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += 2;                            // markers without a segment
            continue;
        }
        if (marker == 0xD9) {
            return -1;                         // the end before any scan
        }
        // Big-endian; it counts its own two bytes but not the marker. FF E1 00 10 at 2 gives 16,
        // so the next marker is at 2 + 2 + 16 = 20. A length below 2 could not even cover itself.
        const int length = (d[i + 2] << 8) | d[i + 3];
        if (length < 2 || i + 2 + length > size) {
            return -1;
        }
        if (marker == 0xDA) {
            // Points at the FF of the marker, so that comparing from here covers the scan header
            // as well as the picture data.
            return i;
        }
        i += 2 + length;
    }
    return -1;
}

// The image of a JPEG in memory with its metadata read; null when it is none.
Exiv2::Image::AutoPtr openJpeg(const QByteArray& buf)
{
    // Exiv2 reports data it cannot read by throwing; the try blocks of the callers catch that.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(buf.constData()),
                                                            static_cast<long>(buf.size()));
    if (image.get() == nullptr || image->imageType() != Exiv2::ImageType::jpeg) {
        return Exiv2::Image::AutoPtr();
    }
    image->readMetadata();
    return image;
}

// Covers the GPS entries and the tag in the main directory that points to them. Both are replaced,
// so neither takes part in the comparison of the other entries.
bool isGps(const Exiv2::Exifdatum& datum)
{
    return datum.groupName() == "GPSInfo" || datum.key() == "Exif.Image.GPSTag";
}

// Entries whose value is an offset into the EXIF data, which moves when the data grow.
bool isOffset(const Exiv2::Exifdatum& datum)
{
    const std::string key = datum.key();
    return key == "Exif.Image.ExifTag" || key == "Exif.Photo.InteroperabilityTag"
           || key == "Exif.Thumbnail.JPEGInterchangeFormat";
}

// Every non-GPS entry of the EXIF data with its type and value.
std::map<std::string, std::string> otherEntries(const Exiv2::ExifData& exif)
{
    std::map<std::string, std::string> entries;
    for (const Exiv2::Exifdatum& datum : exif) {
        if (isOffset(datum)) {
            // Only presence is compared here: the entry must still exist, but may point elsewhere.
            entries[datum.key()] = "offset";
        } else if (!isGps(datum)) {
            const Exiv2::DataBuf bytes = datum.dataArea();
            // The type goes in as well, so that the same text stored as another type counts as a
            // change.
            entries[datum.key()] = std::to_string(datum.typeId()) + ":" + datum.toString()
                                   + ":" + std::string(reinterpret_cast<const char*>(bytes.pData_), static_cast<size_t>(bytes.size_));
        }
    }
    // The thumbnail itself, wherever it now lies.
    const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(exif).copy();
    entries["thumbnail"] = std::string(reinterpret_cast<const char*>(thumbnail.pData_), static_cast<size_t>(thumbnail.size_));
    return entries;
}

// Degrees, whole minutes and seconds in thousandths (truncated), each over its denominator.
// Minutes and seconds come from the same product, so that they always agree (47.3 gives
// 47 18 0, where minutes taken from the fraction alone would give 17).
std::string dms(double value)
{
    // 8.5625 gives 513.75 minutes: 8 degrees, 513 - 480 = 33 minutes and 0.75 * 60000 = 45000, so
    // "8/1 33/1 45000/1000". The sign is dropped here; the Ref tags carry it.
    const double totalMinutes = std::fabs(value) * 60;
    const double wholeMinutes = std::floor(totalMinutes);
    const auto degrees = static_cast<uint32_t>(std::fabs(value));
    const auto minutes = static_cast<uint32_t>(wholeMinutes - degrees * 60.0);
    const auto seconds = static_cast<uint32_t>((totalMinutes - wholeMinutes) * 60000);
    return std::to_string(degrees) + "/1 " + std::to_string(minutes) + "/1 " + std::to_string(seconds) + "/1000";
}

// Parses the text as a value of the given type and appends it under the key. Adding does not
// replace an entry with the same key, so old ones have to be erased first.
void add(Exiv2::ExifData& exif, const char* key, Exiv2::TypeId type, const std::string& text)
{
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(type);
    value->read(text);
    exif.add(Exiv2::ExifKey(key), value.get());
}

}

// Gives the digitized time in milliseconds since 1970, or -1 when the image, the tag or its text
// cannot be used. The text is split as "YYYY:MM:DD hh:mm:ss"; anything after a second space is
// ignored.
qint64 ExifParser::readTime(QByteArray& buf)
{
    initializeExiv2();
    QString text;
    try {
        Exiv2::Image::AutoPtr image = openJpeg(buf);
        if (image.get() == nullptr) {
            return -1;
        }
        const Exiv2::ExifData& exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeDigitized"));
        if (it == exif.end() || it->typeId() != Exiv2::asciiString) {
            return -1;
        }
        text = QString::fromStdString(it->toString()).trimmed();
    } catch (const std::exception& e) {
        qCDebug(GeotaggingLog) << "Could not read EXIF data:" << e.what();
        return -1;
    }

    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.count() < 2) {
        qWarning() << "Could not decode creation time and date: " << parts;
        return -1;
    }
    const QStringList date = parts[0].split(QLatin1Char(':'));
    if (date.count() < 3) {
        qWarning() << "Could not decode creation date: " << date;
        return -1;
    }
    const QStringList time = parts[1].split(QLatin1Char(':'));
    if (time.count() < 3) {
        qWarning() << "Could not decode creation time: " << time;
        return -1;
    }
    // The tag names no time zone, so the text is taken as the computer's local time. A date part
    // that is no number becomes 0, which makes the date invalid.
    const QDateTime dateTime(QDate(date[0].toInt(), date[1].toInt(), date[2].toInt()),
                             QTime(time[0].toInt(), time[1].toInt(), time[2].toInt()), Qt::LocalTime);
    if (!dateTime.isValid()) {
        qWarning() << "Could not decode creation time and date: " << parts;
        return -1;
    }
    return dateTime.toMSecsSinceEpoch();
}

bool ExifParser::writeGpsTags(QByteArray& buf, const CaptureRecord& record)
{
    initializeExiv2();
    // This bounds the altitude too: 1e7 m times 100 is 1e9, which fits the 32-bit numerator of a
    // rational.
    if (!record.positionInRange()) {
        qCDebug(GeotaggingLog) << "Position out of range for GPS tags" << record.latitude << record.longitude << record.altitude;
        return false;
    }
    const int scan = scanOffset(buf);
    if (scan < 0) {
        qCDebug(GeotaggingLog) << "Not a JPEG whose segments can be walked; image left as it is";
        return false;
    }
    try {
        Exiv2::Image::AutoPtr image = openJpeg(buf);
        // An image without EXIF data is not tagged.
        if (image.get() == nullptr || image->exifData().empty()) {
            return false;
        }
        Exiv2::ExifData& exif = image->exifData();
        // Taken before the tags change, as the reference for the check after writing.
        const std::map<std::string, std::string> before = otherEntries(exif);
        for (auto it = exif.begin(); it != exif.end();) {
            // erase() returns the following entry, so the loop must not step again after it.
            it = isGps(*it) ? exif.erase(it) : std::next(it);
        }

        // Whole centimetres, cut toward zero: -12.5 m gives -1250, written as 1250/100 with
        // reference 1 for below sea level.
        const auto altitude100 = static_cast<int64_t>(record.altitude * 100.0f);
        add(exif, "Exif.GPSInfo.GPSVersionID", Exiv2::unsignedByte, "2 0 0 0");
        // Exactly 0 falls to "S", and a zero longitude to "W", which names the same place.
        add(exif, "Exif.GPSInfo.GPSLatitudeRef", Exiv2::asciiString, record.latitude > 0 ? "N" : "S");
        add(exif, "Exif.GPSInfo.GPSLatitude", Exiv2::unsignedRational, dms(record.latitude));
        add(exif, "Exif.GPSInfo.GPSLongitudeRef", Exiv2::asciiString, record.longitude > 0 ? "E" : "W");
        add(exif, "Exif.GPSInfo.GPSLongitude", Exiv2::unsignedRational, dms(record.longitude));
        add(exif, "Exif.GPSInfo.GPSAltitudeRef", Exiv2::unsignedByte, altitude100 < 0 ? "1" : "0");
        add(exif, "Exif.GPSInfo.GPSAltitude", Exiv2::unsignedRational, std::to_string(std::llabs(altitude100)) + "/100");
        add(exif, "Exif.GPSInfo.GPSMapDatum", Exiv2::asciiString, "WGS-84");
        image->writeMetadata();

        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) {
            return false;
        }
        // open() went back to the start, so this reads the whole rewritten file; the copy in
        // result outlives the block read.
        const Exiv2::DataBuf out = io.read(static_cast<long>(io.size()));
        io.close();
        const QByteArray result(reinterpret_cast<const char*>(out.pData_), static_cast<int>(out.size_));

        // The picture itself unchanged behind well-formed segments...
        const int resultScan = scanOffset(result);
        // The metadata ahead of the scan may have changed size, so the tails are compared from
        // each file's own scan start.
        if (resultScan < 0 || result.mid(resultScan) != buf.mid(scan)) {
            qCDebug(GeotaggingLog) << "GPS tags would damage the image; image left as it is";
            return false;
        }
        // ...and the EXIF data read back with every other entry as it was and the GPS data.
        Exiv2::Image::AutoPtr check = openJpeg(result);
        if (check.get() == nullptr || otherEntries(check->exifData()) != before
            || check->exifData().findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSMapDatum")) == check->exifData().end()) {
            qCDebug(GeotaggingLog) << "GPS tags would change other EXIF entries; image left as it is";
            return false;
        }
        // The only write to the caller's buffer, reached after both checks have passed.
        buf = result;
        return true;
    } catch (const std::exception& e) {
        qCDebug(GeotaggingLog) << "Could not write GPS tags:" << e.what();
        return false;
    }
}

#pragma GCC diagnostic pop
