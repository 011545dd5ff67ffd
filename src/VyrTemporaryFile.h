#pragma once

#include <QFile>

#include <functional>

/// A file in the system's temporary folder whose name is made unique from a template each
/// time it is opened: every "XXXXXX" in the template becomes six random decimal digits (or
/// the digits are appended when the template has none). The file stays on disk after the
/// object is destroyed.
class VyrTemporaryFile : public QFile
{
    Q_OBJECT

public:
    explicit VyrTemporaryFile(const QString& fileTemplate);
    ~VyrTemporaryFile() override;

    /// Chooses a new unique name and opens the file with the given mode. The file is always
    /// created anew (exclusive create), so an existing file is never opened or overwritten.
    bool open(OpenMode openMode) override;

    /// The folder of the file; the system's temporary folder when empty (the default).
    void setFolder(const QString& folder) { _folder = folder; }

    /// The candidate name for the template and six digits (no folder).
    static QString nameForDigits(const QString& fileTemplate, const QString& digits);

    /// Replaces the secure random digits (tests make name collisions happen on purpose);
    /// an empty function restores them.
    static void setDigitSourceForTesting(std::function<QString()> source);

private:
    QString _nextCandidatePath() const;
    static QString _randomDigits();

    QString _template;
    QString _folder;
};
