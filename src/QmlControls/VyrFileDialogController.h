#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(VyrFileDialogControllerLog)

/// Stateless helper of the QML file dialog and of the plan editors that pick files.
/// Paths are plain local paths with "/" as separator.
class VyrFileDialogController : public QObject
{
    Q_OBJECT

public:
    explicit VyrFileDialogController(QObject* parent = nullptr);

    /// Bare names of the files in directoryPath that match any of nameFilters, sorted by name.
    Q_INVOKABLE QStringList getFiles(const QString& directoryPath, const QStringList& nameFilters);

    /// directoryPath + "/" + filename, with the first filter's extension added when the name
    /// ends with none of the filters' extensions.
    Q_INVOKABLE QString fullyQualifiedFilename(const QString& directoryPath, const QString& filename, const QStringList& nameFilters);
    Q_INVOKABLE QString fullyQualifiedFilename(const QString& directoryPath, const QString& filename);

    Q_INVOKABLE bool    fileExists(const QString& filename);
    Q_INVOKABLE void    deleteFile(const QString& filename);
    Q_INVOKABLE QString urlToLocalFile(QUrl url);
    Q_INVOKABLE QString fullFolderPathToShortMobilePath(const QString& fullFolderPath);
};
