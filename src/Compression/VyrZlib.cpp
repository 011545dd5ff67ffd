/*
 * Decompresses a gzip file through zlib with two fixed stack buffers. The outer loop reads a block
 * of input, and the inner loop drains all output which that block produces, checking the size
 * limit before each write. Two flags carry the outcome: reaching the end of the gzip stream stops
 * the reading, and a fault stops it and makes the call return false. The output is truncated
 * before decoding, so a failure can leave it empty or partly written.
 */
#include "VyrZlib.h"

#include <QDebug>
#include <QFile>

#include <zlib.h>

namespace VyrZlib {

bool inflateGzipFile(const QString& compressedFilename, const QString& decompressedFilename, qint64 maxOutputBytes)
{
    QFile inputFile(compressedFilename);
    if (!inputFile.open(QIODevice::ReadOnly)) {
        qWarning() << "VyrZlib::inflateGzipFile: open input file failed" << compressedFilename << inputFile.errorString();
        return false;
    }

    QFile outputFile(decompressedFilename);
    if (!outputFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "VyrZlib::inflateGzipFile: open output file failed" << decompressedFilename << outputFile.errorString();
        return false;
    }

    constexpr int kBufferSize = 5120;
    char          inBuffer[kBufferSize];
    char          outBuffer[kBufferSize];

    z_stream strm = {};
    // 15 window bits plus 16: a gzip wrapper only, no raw or zlib streams.
    int ret = inflateInit2(&strm, 15 + 16);
    if (ret != Z_OK) {
        qWarning() << "VyrZlib::inflateGzipFile: inflateInit2 failed:" << ret;
        return false;
    }

    bool   streamEnded  = false;
    bool   failed       = false;
    qint64 totalWritten = 0;

    while (!streamEnded && !failed) {
        const qint64 bytesRead = inputFile.read(inBuffer, kBufferSize);
        if (bytesRead < 0) {
            qWarning() << "VyrZlib::inflateGzipFile: input file read failed" << compressedFilename << inputFile.errorString();
            failed = true;
            break;
        }
        // Running out of input leaves streamEnded false, which the check after the loop turns into
        // a failure.
        if (bytesRead == 0) {
            break;
        }
        strm.avail_in = static_cast<uInt>(bytesRead);
        strm.next_in  = reinterpret_cast<Bytef*>(inBuffer);

        // A full output buffer may mean that more output is waiting for the same input, so inflate
        // runs again. If the output ended exactly at byte 5120, the extra pass gives Z_BUF_ERROR
        // with a count of 0 and the loop ends. By then the input is used up, so the next read may
        // overwrite inBuffer.
        do {
            strm.avail_out = kBufferSize;
            strm.next_out  = reinterpret_cast<Bytef*>(outBuffer);
            ret = inflate(&strm, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible with this input: more is needed.
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
                qWarning() << "VyrZlib::inflateGzipFile: inflate failed:" << ret;
                failed = true;
                break;
            }
            const qint64 count = kBufferSize - static_cast<qint64>(strm.avail_out);
            if (totalWritten + count > maxOutputBytes) {
                qWarning() << "VyrZlib::inflateGzipFile: Output size limit reached" << maxOutputBytes;
                failed = true;
                break;
            }
            if (count > 0 && outputFile.write(outBuffer, count) != count) {
                qWarning() << "VyrZlib::inflateGzipFile: output file write failed:" << decompressedFilename
                           << outputFile.errorString();
                failed = true;
                break;
            }
            totalWritten += count;
            // Noted only after the write, so the final block is in the file before both loops end.
            if (ret == Z_STREAM_END) {
                streamEnded = true;
            }
        } while (strm.avail_out == 0 && !streamEnded);
    }

    if (!failed && !streamEnded) {
        qWarning() << "VyrZlib::inflateGzipFile: input ended before the end of the gzip stream (empty or truncated file)"
                   << compressedFilename;
        failed = true;
    }

    // Faults inside the loops break instead of returning, so zlib's state is released on every
    // path after a successful inflateInit2.
    inflateEnd(&strm);
    // The file's write buffer still holds the tail: writing it may fail too (a full disk).
    if (!outputFile.flush() && !failed) {
        qWarning() << "VyrZlib::inflateGzipFile: output file write failed:" << decompressedFilename
                   << outputFile.errorString();
        failed = true;
    }
    outputFile.close();
    return !failed;
}

} // namespace VyrZlib
