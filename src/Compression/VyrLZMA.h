#pragma once

#include <QString>
#include <QtGlobal>

/// Inflates .xz files (component metadata that vehicles deliver compressed).
namespace VyrLZMA {

/// Memory the .xz decoder may use (dictionary and state). 80 MiB covers every standard xz
/// preset, up to -9e, while a hostile header cannot make the decoder take more.
constexpr quint64 kDecoderMemoryLimit = 80ull * 1024 * 1024;

/// Largest output the inflater writes before giving up (protects the disk and whatever parses
/// the result against a decompression bomb). Metadata files are a few hundred kilobytes.
constexpr qint64 kMaxOutputBytes = 8ll * 1024 * 1024;

/// Streams @p compressedFilename through the .xz decoder into @p decompressedFilename (created
/// or truncated). Returns false, with the reason in a warning, on any fault: unreadable or
/// unwritable files, a file that is not .xz, a corrupt, truncated or empty file, or an output
/// larger than @p maxOutputBytes.
bool inflateLZMAFile(const QString& compressedFilename, const QString& decompressedFilename,
                     qint64 maxOutputBytes = kMaxOutputBytes);

} // namespace VyrLZMA
