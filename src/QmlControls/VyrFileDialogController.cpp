/*
 * Lists the files of a directory, composes full paths from a directory and a name, and wraps a few
 * Qt file calls, keeping no state between calls. The short overload of fullyQualifiedFilename
 * forwards to the long one with no filters, so the name stays as given.
 */
#include "VyrFileDialogController.h"
#include "VyrLoggingCategory.h"

#include <QDir>
#include <QFile>

VYR_LOGGING_CATEGORY(VyrFileDialogControllerLog, "VyrFileDialogControllerLog")

VyrFileDialogController::VyrFileDialogController(QObject* parent)
    : QObject(parent)
{
}

QStringList VyrFileDialogController::getFiles(const QString& directoryPath, const QStringList& nameFilters)
{
    qCDebug(VyrFileDialogControllerLog) << "getFiles" << directoryPath << nameFilters;

    QStringList files;
    const QDir dir(directoryPath);
    // QDir::Files leaves out directories. An empty filter list matches every name, and a directory
    // that does not exist gives an empty list.
    const QFileInfoList entries = dir.entryInfoList(nameFilters, QDir::Files, QDir::Name);
    for (const QFileInfo& info : entries) {
        qCDebug(VyrFileDialogControllerLog) << "getFiles found" << info.fileName();
        files << info.fileName();
    }
    return files;
}

QString VyrFileDialogController::fullyQualifiedFilename(const QString& directoryPath, const QString& filename, const QStringList& nameFilters)
{
    QString name = filename;

    // Starts as true so that an empty filter list adds no extension.
    bool    extensionFound = true;
    QString defaultExtension;

    if (!nameFilters.isEmpty()) {
        extensionFound = false;
        for (const QString& filter : nameFilters) {
            if (filter.startsWith(QLatin1String("*."))) {
                const QString extension = filter.mid(2);
                if (extension == QLatin1String("*")) {
                    continue;
                }
                // The first concrete extension becomes the default. With "*.plan" and "*.kml",
                // "survey" becomes "survey.plan", while "survey.kml" matches the second filter and
                // stays.
                if (defaultExtension.isEmpty()) {
                    defaultExtension = extension;
                }
                if (name.endsWith(extension)) {
                    extensionFound = true;
                    break;
                }
            } else if (filter != QLatin1String("*")) {
                qCWarning(VyrFileDialogControllerLog) << "unsupported name filter format" << filter;
            }
        }
    }

    // Filters that name no extension ("*.*", "*") leave the name alone rather than giving
    // it a bare trailing dot.
    if (!extensionFound && !defaultExtension.isEmpty()) {
        // The two-argument arg() substitutes both in one pass, so a "%2" inside the name itself is
        // not replaced.
        name = QStringLiteral("%1.%2").arg(name, defaultExtension);
    }

    return directoryPath + QLatin1Char('/') + name;
}

QString VyrFileDialogController::fullyQualifiedFilename(const QString& directoryPath, const QString& filename)
{
    return fullyQualifiedFilename(directoryPath, filename, QStringList());
}

bool VyrFileDialogController::fileExists(const QString& filename)
{
    return QFile::exists(filename);
}

void VyrFileDialogController::deleteFile(const QString& filename)
{
    QFile::remove(filename);
}

QString VyrFileDialogController::urlToLocalFile(QUrl url)
{
    // A URL whose scheme is not "file" gives an empty string.
    return url.toLocalFile();
}

QString VyrFileDialogController::fullFolderPathToShortMobilePath(const QString& fullFolderPath)
{
    qWarning() << "VyrFileDialogController::fullFolderPathToShortMobilePath should only be used in mobile builds";
    return fullFolderPath;
}
