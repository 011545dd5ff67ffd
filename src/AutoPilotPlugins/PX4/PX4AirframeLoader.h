#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(PX4AirframeLoaderLog)

/// Reads the PX4 airframe metadata file (which autostart ids exist, their groups and group
/// pictures) into a table shared by every PX4 vehicle of the process. The table is filled by
/// the first load that reads a file to its end and never changes afterwards; a file that stops
/// on an error adds nothing.
class PX4AirframeLoader : public QObject
{
    Q_OBJECT

public:
    explicit PX4AirframeLoader(QObject* parent = nullptr);

    struct Airframe {
        QString name;
        int     autostartId = 0;
    };

    struct AirframeGroup {
        QString         name;
        QString         imageResource;      ///< "qrc:" URL of the group's picture
        QList<Airframe> airframes;          ///< in file order
    };

    /// Groups by name, in name order.
    using AirframeTable = QMap<QString, AirframeGroup>;

    /// Fills the process-wide table from the cached copy beside the settings file when there is
    /// one that reads to its end, else from the compiled-in file. Does nothing once a load has
    /// completed; a load that failed leaves the table empty, and a later call tries again.
    static void loadAirframeMetaData();

    /// The process-wide table.
    static const AirframeTable& airframeTable();

    /// Adds the airframes of fileName to table; true when the document was read to its end.
    /// What was added before an error stays in table.
    static bool readAirframeFile(const QString& fileName, AirframeTable& table);

    /// Largest airframe file read.
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    static constexpr const char* compiledInFile = ":/AutoPilotPlugins/PX4/AirframeFactMetaData.xml";
};
