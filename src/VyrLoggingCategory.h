#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

/// Declares a logging category in a .cpp file and enters its name into the process-wide
/// register at static-initialisation time:
///
///     VYR_LOGGING_CATEGORY(FooLog, "FooLog")
///
/// The header that shares the category declares it with Q_DECLARE_LOGGING_CATEGORY(FooLog).
#define VYR_LOGGING_CATEGORY(name, ...)                                           \
    static VyrLoggingCategory vyrLoggingCategoryRegistration_##name(__VA_ARGS__);             \
    Q_LOGGING_CATEGORY(name, __VA_ARGS__)

/// Enters a category name into the register without declaring a category object (used for
/// switches such as "VideoAllLog" and for categories made elsewhere on first use).
#define VYR_LOGGING_CATEGORY_NAME(id, categoryName)                               \
    static VyrLoggingCategory vyrLoggingCategoryNameRegistration_##id(categoryName)

// Categories shared by several subsystems; their accessors live in VyrLoggingCategory.cpp.
Q_DECLARE_LOGGING_CATEGORY(FirmwareUpgradeLog)
Q_DECLARE_LOGGING_CATEGORY(FirmwareUpgradeVerboseLog)
Q_DECLARE_LOGGING_CATEGORY(MissionCommandsLog)
Q_DECLARE_LOGGING_CATEGORY(ParameterManagerLog)
Q_DECLARE_LOGGING_CATEGORY(GeotaggingLog)
Q_DECLARE_LOGGING_CATEGORY(RTKGPSLog)
Q_DECLARE_LOGGING_CATEGORY(ADSBVehicleManagerLog)
Q_DECLARE_LOGGING_CATEGORY(LocalizationLog)

/// The process-wide list of logging category names. It builds Qt's filter rules from the
/// "LoggingFilters" settings group and the "--logging" command-line list.
class VyrLoggingCategoryRegister : public QObject
{
    Q_OBJECT

public:
    static VyrLoggingCategoryRegister* instance();

    /// Appends a name not registered yet; called during static initialisation.
    void registerCategory(const char* category);

    /// The registered names, sorted by character code (the stored list is sorted in place).
    Q_INVOKABLE QStringList registeredCategories();

    Q_INVOKABLE void setCategoryLoggingOn(const QString& category, bool enable);
    Q_INVOKABLE bool categoryLoggingOn(const QString& category);

    /// Builds and installs the filter rules. An empty list keeps the list given earlier, so
    /// the command-line list stays in force for the whole run.
    void setFilterRulesFromSettings(const QString& commandLineLoggingOptions);

    /// The rules text for the given categories whose switch is on (in register order) and
    /// the command-line list in force.
    static QString buildFilterRules(const QStringList& enabledCategories, const QString& commandLineLoggingOptions);

    /// The command-line list in force (the last non-empty one given).
    QString commandLineLoggingOptions() const { return _commandLineLoggingOptions; }

    static constexpr const char* filterRulesListKey = "LoggingFilters";
    static constexpr const char* videoAllLogName    = "VideoAllLog";

private:
    VyrLoggingCategoryRegister() = default;

    QStringList _registeredCategories;
    QString     _commandLineLoggingOptions;
};

/// Registers its name on construction; VYR_LOGGING_CATEGORY makes one per category.
class VyrLoggingCategory
{
public:
    explicit VyrLoggingCategory(const char* category, QtMsgType = QtDebugMsg)
    {
        VyrLoggingCategoryRegister::instance()->registerCategory(category);
    }
};
