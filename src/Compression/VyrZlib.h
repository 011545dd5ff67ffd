#pragma once

#include <QString>
#include <QtGlobal>

/// Inflates gzip files (component definition files, firmware manifests).
namespace VyrZlib {

/// Largest output the inflater writes before giving up (protects the disk against a
/// decompression bomb).
constexpr qint64 kMaxOutputBytes = 256ll * 1024 * 1024;

/// Streams the first gzip member of @p compressedFilename into @p decompressedFilename (created
/// or truncated). Returns false, with the reason in a warning, on any fault: unreadable or
/// unwritable files, data that is not gzip, a truncated or empty file, or an output larger than
/// @p maxOutputBytes. Bytes after the end of the first member are ignored.
bool inflateGzipFile(const QString& compressedFilename, const QString& decompressedFilename,
                     qint64 maxOutputBytes = kMaxOutputBytes);

} // namespace VyrZlib
