/*
 * Builds the test picture in two layers: jpeg() draws it and splices in an APP1 segment, and
 * tiff() supplies that segment's content. tiff() first collects the entries of each directory,
 * then computes where each directory will start, patches those offsets into the entries that point
 * to them, and only then writes. The order in the data is header, IFD0, EXIF IFD, GPS IFD, IFD1,
 * thumbnail. The public fields are the options and are read afresh on each call.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QtEndian>

/// JPEG files with EXIF data laid out byte by byte, for tests: a picture drawn with QImage, an
/// APP1 "Exif" segment behind the start marker, TIFF data in either byte order with IFD0, the
/// EXIF IFD (DateTimeOriginal, DateTimeDigitized), optionally a GPS IFD, a thumbnail IFD and
/// filler bytes.
class ExifJpegWriter
{
public:
    bool        bigEndian = false;
    QByteArray  dateTime = "2023:05:07 09:12:44";
    bool        withGps = false;          // an existing GPS IFD (latitude 1/1 2/1 3/1 N, datum "OLD")
    bool        withThumbnail = false;    // IFD1 with a small JPEG thumbnail
    bool        withExif = true;          // false: a plain JPEG
    int         fillerBytes = 0;          // a UserComment of this many bytes in the EXIF IFD
    QColor      color = Qt::darkGreen;

    static QByteArray plainJpeg(const QColor& color, int width = 64, int height = 48)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        return bytes;
    }

    QByteArray jpeg() const
    {
        QByteArray jpg = plainJpeg(color);
        if (!withExif) {
            return jpg;
        }
        const QByteArray tiffData = tiff();
        QByteArray app1("\xFF\xE1", 2);
        // The segment length counts its own two bytes, the six of the Exif identifier and the TIFF
        // data, but not the marker. It is big-endian whatever bigEndian says: 300 bytes of TIFF
        // data give 308, stored as 0x01 0x34.
        const int length = 2 + 6 + tiffData.size();
        // The length field has 16 bits, so at most 65527 bytes of TIFF data fit; a larger
        // fillerBytes yields an empty array.
        if (length > 0xFFFF) {
            return QByteArray();   // no such segment
        }
        app1.append(char(length >> 8));
        app1.append(char(length & 0xFF));
        app1.append("Exif\0\0", 6);
        app1.append(tiffData);
        // Index 2 is right behind the two-byte start marker, ahead of the segments QImage wrote.
        jpg.insert(2, app1);
        return jpg;
    }

    QByteArray tiff() const
    {
        struct Entry { quint16 tag; quint16 type; quint32 count; QByteArray data; };
        // The count includes the closing null, as TIFF text requires: "N" becomes count 2. The tag
        // stays 0 until tagged() sets it.
        auto ascii = [](const QByteArray& text) { return Entry{0, 2, quint32(text.size() + 1), text + '\0'}; };
        auto tagged = [](Entry e, quint16 tag) { e.tag = tag; return e; };
        auto u16 = [this](quint16 v) { QByteArray b(2, 0); bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data()); return b; };
        auto u32 = [this](quint32 v) { QByteArray b(4, 0); bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data()); return b; };
        auto rationals = [&](QList<quint32> values) { QByteArray b; for (quint32 v : values) b += u32(v); return b; };

        const QByteArray thumbnail = withThumbnail ? plainJpeg(Qt::red, 16, 12) : QByteArray();
        // Entries stand in ascending tag order, as TIFF requires. The zero offsets are
        // placeholders that are patched below by index, so inserting an entry before them means
        // changing those indexes.
        QList<Entry> ifd0 = { tagged(ascii("TestCam"), 0x010F), {0x0112, 3, 1, u16(1)}, {0x8769, 4, 1, u32(0)} };
        if (withGps) {
            ifd0.append({0x8825, 4, 1, u32(0)});
        }
        QList<Entry> exif = { tagged(ascii(dateTime), 0x9003), tagged(ascii(dateTime), 0x9004) };
        if (fillerBytes > 0) {
            exif.append({0x9286, 7, quint32(fillerBytes), QByteArray(fillerBytes, 'x')});
        }
        QList<Entry> gps = { {0x0000, 1, 4, QByteArray("\x02\x02\x00\x00", 4)}, tagged(ascii("N"), 0x0001),
                             {0x0002, 5, 3, rationals({1, 1, 2, 1, 3, 1})}, tagged(ascii("OLD"), 0x0012) };
        QList<Entry> ifd1 = { {0x0103, 3, 1, u16(6)}, {0x0201, 4, 1, u32(0)}, {0x0202, 4, 1, u32(quint32(thumbnail.size()))} };

        // Size of a directory: two bytes for the entry count, 12 per entry, four for the next
        // offset, plus each value over four bytes rounded up to even. IFD0 without GPS takes 2 +
        // 36 + 4 + 8 ("TestCam" and its null) = 50 bytes, so the EXIF IFD starts at 8 + 50 = 58.
        auto ifdSize = [](const QList<Entry>& entries) {
            int size = 2 + 12 * entries.size() + 4;
            for (const Entry& e : entries) {
                if (e.data.size() > 4) {
                    size += (e.data.size() + 1) & ~1;
                }
            }
            return size;
        };
        const quint32 ifd0At = 8;
        const quint32 exifAt = ifd0At + ifdSize(ifd0);
        const quint32 gpsAt = exifAt + ifdSize(exif);
        const quint32 ifd1At = gpsAt + (withGps ? ifdSize(gps) : 0);
        const quint32 thumbAt = ifd1At + ifdSize(ifd1);
        // Patching is possible only now that the sizes are known, and it swaps four bytes for
        // four, so the computed positions stay right.
        ifd0[2].data = u32(exifAt);
        if (withGps) {
            ifd0[3].data = u32(gpsAt);
        }
        ifd1[1].data = u32(thumbAt);

        auto write = [&](QByteArray& out, const QList<Entry>& entries, quint32 at, quint32 next) {
            out += u16(quint16(entries.size()));
            // Long values follow the directory's table directly. Offsets count from the start of
            // the TIFF data, not of the file, and have to agree with ifdSize.
            quint32 dataAt = at + 2 + 12 * entries.size() + 4;
            QByteArray data;
            for (const Entry& e : entries) {
                out += u16(e.tag) + u16(e.type) + u32(e.count);
                if (e.data.size() > 4) {
                    out += u32(dataAt + quint32(data.size()));
                    data += e.data;
                    // Padding keeps the next value on an even offset and matches the rounding in
                    // ifdSize; the entry's count stays unpadded, so five filler bytes are stored
                    // as six with count 5.
                    if (data.size() & 1) {
                        data += '\0';
                    }
                } else {
                    // Values of up to four bytes stand in place, left-aligned.
                    out += e.data + QByteArray(4 - e.data.size(), '\0');
                }
            }
            out += u32(next);
            out += data;
        };
        QByteArray out = bigEndian ? QByteArray("MM\x00\x2A", 4) : QByteArray("II\x2A\x00", 4);
        out += u32(ifd0At);
        // IFD1 is reached only through IFD0's next offset; 0 ends the chain.
        write(out, ifd0, ifd0At, withThumbnail ? ifd1At : 0);
        write(out, exif, exifAt, 0);
        if (withGps) {
            write(out, gps, gpsAt, 0);
        }
        if (withThumbnail) {
            write(out, ifd1, ifd1At, 0);
            out += thumbnail;
        }
        return out;
    }
};
