/*
 * Decompresses an .xz file through liblzma with two fixed stack buffers, so the whole file is
 * never held in memory. The loop refills the input once the decoder has drained it, runs the
 * decoder and passes full output blocks to a lambda that enforces the size limit and writes them.
 * Only the decoder's end-of-stream result, followed by successful writes, counts as success. The
 * output file is truncated before decoding starts, so a failed call can leave it empty or partly
 * written.
 */
#include "VyrLZMA.h"

#include <QDebug>
#include <QFile>

#include <lzma.h>

namespace VyrLZMA {

bool inflateLZMAFile(const QString& compressedFilename, const QString& decompressedFilename, qint64 maxOutputBytes)
{
    QFile inputFile(compressedFilename);
    if (!inputFile.open(QIODevice::ReadOnly)) {
        qWarning() << "VyrLZMA::inflateLZMAFile: open input file failed" << compressedFilename << inputFile.errorString();
        return false;
    }

    QFile outputFile(decompressedFilename);
    if (!outputFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "VyrLZMA::inflateLZMAFile: open output file failed" << decompressedFilename << outputFile.errorString();
        return false;
    }

    // liblzma initialises its CRC tables statically, so there is no per-process set-up here.
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret    ret  = lzma_stream_decoder(&strm, kDecoderMemoryLimit, LZMA_TELL_UNSUPPORTED_CHECK);
    if (ret != LZMA_OK) {
        qWarning() << "VyrLZMA::inflateLZMAFile: Memory allocation failed";
        return false;
    }

    constexpr size_t kBufferSize = 4096;
    uint8_t          inBuffer[kBufferSize];
    uint8_t          outBuffer[kBufferSize];
    lzma_action      action = LZMA_RUN;
    qint64           totalWritten = 0;
    bool             success = false;

    strm.next_in   = inBuffer;
    strm.avail_in  = 0;
    strm.next_out  = outBuffer;
    strm.avail_out = kBufferSize;

    // Writes what the decoder has put into outBuffer, then offers the whole buffer again: with
    // avail_out at 1000, 3096 bytes are pending. After a false answer the buffer is not reset, so
    // decoding must stop.
    auto flushOutput = [&]() -> bool {
        const qint64 count = static_cast<qint64>(kBufferSize - strm.avail_out);
        if (count > 0) {
            // Checked before the write, so the limit itself is still allowed: with the default
            // 8388608 bytes, 2048 full blocks pass and one more byte is refused.
            if (totalWritten + count > maxOutputBytes) {
                qWarning() << "VyrLZMA::inflateLZMAFile: Output size limit reached" << maxOutputBytes;
                return false;
            }
            if (outputFile.write(reinterpret_cast<const char*>(outBuffer), count) != count) {
                qWarning() << "VyrLZMA::inflateLZMAFile: output file write failed:" << decompressedFilename
                           << outputFile.errorString();
                return false;
            }
            totalWritten += count;
        }
        strm.next_out  = outBuffer;
        strm.avail_out = kBufferSize;
        return true;
    };

    while (true) {
        // A refill overwrites inBuffer from its start, so it must wait until the decoder has
        // consumed everything. Once the action is LZMA_FINISH it stays so, as liblzma requires.
        if (strm.avail_in == 0 && action == LZMA_RUN) {
            const qint64 bytesRead = inputFile.read(reinterpret_cast<char*>(inBuffer), kBufferSize);
            if (bytesRead < 0) {
                qWarning() << "VyrLZMA::inflateLZMAFile: input file read failed" << compressedFilename
                           << inputFile.errorString();
                break;
            }
            strm.next_in  = inBuffer;
            strm.avail_in = static_cast<size_t>(bytesRead);
            if (bytesRead == 0) {
                // End of input: from now on the decoder must finish the stream or report it
                // as truncated.
                action = LZMA_FINISH;
            }
        }

        ret = lzma_code(&strm, action);

        if (strm.avail_out == 0) {
            if (!flushOutput()) {
                break;
            }
        }

        if (ret == LZMA_OK) {
            continue;
        }
        // This is a notice requested by LZMA_TELL_UNSUPPORTED_CHECK, not an end state; decoding
        // can go on.
        if (ret == LZMA_UNSUPPORTED_CHECK) {
            qWarning() << "VyrLZMA::inflateLZMAFile: Unsupported check; not verifying file integrity";
            continue;
        }

        // The last block is usually only partly full and still unwritten. If writing it fails,
        // success stays false even after LZMA_STREAM_END.
        if (!flushOutput()) {
            break;
        }

        switch (ret) {
        case LZMA_STREAM_END:
            success = true;
            break;
        case LZMA_MEM_ERROR:
            qWarning() << "VyrLZMA::inflateLZMAFile: Memory allocation failed";
            break;
        case LZMA_MEMLIMIT_ERROR:
            qWarning() << "VyrLZMA::inflateLZMAFile: Memory usage limit reached";
            break;
        case LZMA_FORMAT_ERROR:
            qWarning() << "VyrLZMA::inflateLZMAFile: Not a .xz file";
            break;
        case LZMA_OPTIONS_ERROR:
            qWarning() << "VyrLZMA::inflateLZMAFile: Unsupported options in the .xz headers";
            break;
        case LZMA_DATA_ERROR:
        // Truncated and empty files end here: with no input left, liblzma gives LZMA_BUF_ERROR
        // once repeated calls make no progress.
        case LZMA_BUF_ERROR:
            qWarning() << "VyrLZMA::inflateLZMAFile: File is corrupt";
            break;
        default:
            qWarning() << "VyrLZMA::inflateLZMAFile: Bug!";
            break;
        }
        break;
    }

    lzma_end(&strm);
    // The file's write buffer still holds the tail: writing it may fail too (a full disk).
    if (!outputFile.flush() && success) {
        qWarning() << "VyrLZMA::inflateLZMAFile: output file write failed:" << decompressedFilename
                   << outputFile.errorString();
        success = false;
    }
    outputFile.close();
    return success;
}

} // namespace VyrLZMA
