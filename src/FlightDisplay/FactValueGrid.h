#pragma once

#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSettings>
#include <QString>
#include <QStringList>

class Fact;
class InstrumentValueData;
class MultiVehicleManager;
class QmlObjectListModel;
class Vehicle;
class VyrToolbox;

/// An editable grid of instrument values: columns of InstrumentValueData cells, stored per
/// vehicle class in the settings store. The layout loads from the user's group, or from the
/// default group that the core plugin fills; the first edit moves the whole layout into the
/// user's group. A visual item so that QML can place it.
class FactValueGrid : public QQuickItem
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    enum FontSize {
        DefaultFontSize = 0,
        SmallFontSize,
        MediumFontSize,
        LargeFontSize,
    };
    Q_ENUM(FontSize)

    /// The grid takes the vehicles of the application's tool box.
    explicit FactValueGrid(QQuickItem* parent = nullptr);
    /// The grid takes the vehicles of @p toolbox (the core plugin's and the tests' grids).
    FactValueGrid(VyrToolbox* toolbox, QQuickItem* parent);
    ~FactValueGrid() override;

    Q_PROPERTY(QmlObjectListModel*  columns                 READ columns                WRITE setColumns                NOTIFY columnsChanged)
    Q_PROPERTY(int                  rowCount                READ rowCount               WRITE setRowCount               NOTIFY rowCountChanged)
    Q_PROPERTY(QString              userSettingsGroup       READ userSettingsGroup      WRITE setUserSettingsGroup      NOTIFY userSettingsGroupChanged)
    Q_PROPERTY(QString              defaultSettingsGroup    READ defaultSettingsGroup   WRITE setDefaultSettingsGroup   NOTIFY defaultSettingsGroupChanged)
    Q_PROPERTY(QStringList          iconNames               READ iconNames              CONSTANT)
    Q_PROPERTY(FontSize             fontSize                READ fontSize               WRITE setFontSize               NOTIFY fontSizeChanged)
    Q_PROPERTY(QStringList          fontSizeNames           MEMBER _fontSizeNames       CONSTANT)

    Q_INVOKABLE void                resetToDefaults();
    Q_INVOKABLE QmlObjectListModel* appendColumn();
    Q_INVOKABLE void                deleteLastColumn();
    Q_INVOKABLE void                appendRow();
    Q_INVOKABLE void                deleteLastRow();

    QmlObjectListModel* columns() const                 { return _columns; }
    int                 rowCount() const                { return _rowCount; }
    QString             userSettingsGroup() const       { return _userSettingsGroup; }
    QString             defaultSettingsGroup() const    { return _defaultSettingsGroup; }
    FontSize            fontSize() const                { return _fontSize; }
    int                 vehicleClass() const            { return _vehicleClass; }
    MultiVehicleManager* multiVehicleManager() const;

    void setColumns(QmlObjectListModel* columns);
    void setRowCount(int rowCount);
    void setUserSettingsGroup(const QString& userSettingsGroup);
    void setDefaultSettingsGroup(const QString& defaultSettingsGroup);
    void setFontSize(FontSize fontSize);

    /// The cells, column by column, top to bottom: what the grid shows, for readers in code
    /// (the video subtitles take the facts of these cells).
    QList<InstrumentValueData*> cells() const;
    /// The cell at column @p column, row @p row; null outside the grid.
    InstrumentValueData* cell(int column, int row) const;

    /// Rebuilds the grid from the store.
    void _loadSettings();
    /// Writes the grid to the store (nothing while it loads).
    void _saveSettings();
    /// A new cell bound to the vehicle's relative altitude.
    InstrumentValueData* _createNewValue(QObject* parent);

    // QQmlParserStatus
    void componentComplete() override;

    /// The entries of ":/InstrumentValueIcons/", by name ignoring case.
    static QStringList iconNames();
    static QStringList fontSizeNames();

    /// The stored group of a settings group for a vehicle class: "%1-%2".
    static QString settingsGroupName(const QString& group, int vehicleClass);

    /// Stored layouts are bounded: larger counts are clamped on load.
    static constexpr int maxColumns = 32;
    static constexpr int maxRows    = 32;

signals:
    void userSettingsGroupChanged(const QString& userSettingsGroup);
    void defaultSettingsGroupChanged(const QString& defaultSettingsGroup);
    void fontSizeChanged(FactValueGrid::FontSize fontSize);
    void columnsChanged(QmlObjectListModel* model);
    void rowCountChanged(int rowCount);

public slots:
    void _offlineVehicleTypeChanged();

private:
    void    _init();
    int     _offlineVehicleClass() const;
    void    _connectValueSignals(InstrumentValueData* value);
    void    _loadValueData(QSettings& settings, InstrumentValueData* value);
    void    _saveValueData(QSettings& settings, InstrumentValueData* value);
    void    _writeDefaultLayout();
    void    _showMessage(const QString& message, const QString& title);

    VyrToolbox*                     _toolbox = nullptr;
    QPointer<MultiVehicleManager>   _vehicleManager;
    int                             _vehicleClass = 0;
    QString                         _defaultSettingsGroup;
    QString                         _userSettingsGroup;
    FontSize                        _fontSize = DefaultFontSize;
    bool                            _preventSaveSettings = false;
    QmlObjectListModel*             _columns = nullptr;
    int                             _rowCount = 0;
    const QStringList               _fontSizeNames = fontSizeNames();
};
