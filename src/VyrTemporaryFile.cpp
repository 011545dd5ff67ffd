#include "VyrTemporaryFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {
// A name collision needs another process to create the very same six digits in between;
// the bound only stops an endless loop in a folder that rejects every new file.
constexpr int _maxCreateAttempts = 1000;
std::function<QString()> _digitSource;
}

void VyrTemporaryFile::setDigitSourceForTesting(std::function<QString()> source)
{
    _digitSource = std::move(source);
}

QString VyrTemporaryFile::_randomDigits()
{
    if (_digitSource) {
        return _digitSource();
    }
    static const char digitChars[] = "0123456789";
    QString digits;
    for (int i = 0; i < 6; i++) {
        digits += QLatin1Char(digitChars[QRandomGenerator::system()->generate() % 10]);
    }
    return digits;
}

VyrTemporaryFile::VyrTemporaryFile(const QString& fileTemplate)
    : QFile()
    , _template(fileTemplate)
{
}

VyrTemporaryFile::~VyrTemporaryFile()
{
    close();
}

QString VyrTemporaryFile::nameForDigits(const QString& fileTemplate, const QString& digits)
{
    const QString placeholder = QStringLiteral("XXXXXX");
    if (fileTemplate.contains(placeholder)) {
        QString name = fileTemplate;
        return name.replace(placeholder, digits);
    }
    return fileTemplate + digits;
}

QString VyrTemporaryFile::_nextCandidatePath() const
{
    const QDir tempDir(_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) : _folder);
    QString name;
    do {
        name = nameForDigits(_template, _randomDigits());
    } while (tempDir.exists(name));

    return tempDir.absoluteFilePath(name);
}

bool VyrTemporaryFile::open(OpenMode openMode)
{
    // Creating with NewOnly is atomic: when another process took the name between choosing
    // it and opening it, the open fails and a new name is chosen.
    for (int attempt = 0; attempt < _maxCreateAttempts; attempt++) {
        const QString path = _nextCandidatePath();
        setFileName(path);
        if (QFile::open(openMode | QIODevice::NewOnly)) {
            return true;
        }
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            return false;   // not a collision: the error text tells why
        }
    }
    return false;
}
