#pragma once

#include "FactMetaData.h"
#include "FactPanelController.h"
#include "QmlObjectListModel.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>

class Fact;
class ParameterManager;
class Vehicle;

/// One group of parameters within a category of the parameter editor.
class ParameterEditorGroup : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString              name  MEMBER name  CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  facts READ facts   CONSTANT)

public:
    ParameterEditorGroup(QObject* parent) : QObject(parent) {}

    QmlObjectListModel* facts() { return &factList; }

    int                 componentId = -1;
    QString             name;
    QmlObjectListModel  factList;
};

/// One metadata category of the parameter editor with its groups.
class ParameterEditorCategory : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString              name   MEMBER name  CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  groups READ groups  CONSTANT)

public:
    ParameterEditorCategory(QObject* parent) : QObject(parent) {}

    QmlObjectListModel* groups() { return &groupList; }

    QString                                 name;
    QmlObjectListModel                      groupList;
    QMap<QString, ParameterEditorGroup*>    mapGroupName2Group;
};

/// One row of the load dialog: a parameter whose value in a loaded file differs from the
/// vehicle's (or which the vehicle does not have).
class ParameterEditorDiff : public QObject
{
    Q_OBJECT

    Q_PROPERTY(int      componentId     MEMBER componentId      CONSTANT)
    Q_PROPERTY(QString  name            MEMBER name             CONSTANT)
    Q_PROPERTY(QString  fileValue       MEMBER fileValue        CONSTANT)
    Q_PROPERTY(QString  vehicleValue    MEMBER vehicleValue     CONSTANT)
    Q_PROPERTY(bool     noVehicleValue  MEMBER noVehicleValue   CONSTANT)
    Q_PROPERTY(QString  units           MEMBER units            CONSTANT)
    Q_PROPERTY(bool     load            READ load WRITE setLoad NOTIFY loadChanged)

public:
    ParameterEditorDiff(QObject* parent) : QObject(parent) {}

    bool load() const { return _load; }
    void setLoad(bool load);

    int                         componentId = 0;
    QString                     name;
    FactMetaData::ValueType_t   valueType = FactMetaData::valueTypeInt32;
    QString                     fileValue;
    QVariant                    fileValueVar;
    QString                     vehicleValue;
    bool                        noVehicleValue = false;
    QString                     units;

signals:
    void loadChanged(bool load);

private:
    bool _load = true;
};

/// The parameter editor page's controller: the vehicle's parameters as a tree of categories and
/// groups, a search and modified-only filter over the default component, the parameter
/// white-list, saving to a parameter file, loading one as a list of differences to apply, and
/// the parameter resets.
class ParameterEditorController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(QString              searchText              READ searchText             WRITE setSearchText             NOTIFY searchTextChanged)
    Q_PROPERTY(QmlObjectListModel*  categories              READ categories             CONSTANT)
    Q_PROPERTY(QObject*             currentCategory         READ currentCategory        WRITE setCurrentCategory        NOTIFY currentCategoryChanged)
    Q_PROPERTY(QObject*             currentGroup            READ currentGroup           WRITE setCurrentGroup           NOTIFY currentGroupChanged)
    Q_PROPERTY(QmlObjectListModel*  parameters              READ parameters             WRITE setParameters             NOTIFY parametersChanged)
    Q_PROPERTY(bool                 showModifiedOnly        READ showModifiedOnly       WRITE setShowModifiedOnly       NOTIFY showModifiedOnlyChanged)
    Q_PROPERTY(bool                 diffOtherVehicle        READ diffOtherVehicle       WRITE setDiffOtherVehicle       NOTIFY diffOtherVehicleChanged)
    Q_PROPERTY(bool                 diffMultipleComponents  READ diffMultipleComponents WRITE setDiffMultipleComponents NOTIFY diffMultipleComponentsChanged)
    Q_PROPERTY(QmlObjectListModel*  diffList                READ diffList               CONSTANT)
    /// Lines of the last loaded file that could not be taken ("Line N: why"), for the load dialog.
    Q_PROPERTY(QStringList          diffErrors              READ diffErrors             NOTIFY diffErrorsChanged)
    /// The loaded file has no line of the parameter file format (it is not a parameter file).
    Q_PROPERTY(bool                 diffNotParameterFile    READ diffNotParameterFile   NOTIFY diffErrorsChanged)

public:
    ParameterEditorController();
    ~ParameterEditorController() override;

    Q_INVOKABLE QStringList searchParameters(const QString& searchText, bool searchInName = true,
                                             bool searchInDescriptions = true);

    /// Writes every parameter to the file (".params" added when its name has no dot); false with
    /// a message to the user when it cannot be written.
    Q_INVOKABLE bool saveToFile(const QString& filename);
    /// Reads a parameter file into diffList; false when the file cannot be opened.
    Q_INVOKABLE bool buildDiffFromFile(const QString& filename);
    Q_INVOKABLE void clearDiff();
    Q_INVOKABLE void sendDiff();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void resetAllToDefaults();
    Q_INVOKABLE void resetAllToVehicleConfiguration();

    Q_INVOKABLE bool isWhitelistedParam(const QString& paramName);
    Q_INVOKABLE bool areWhitelistedParamsFoundInParamGrp(QObject* paramGrp);
    Q_INVOKABLE bool areWhitelistedParamsFoundInParamCategory(QObject* paramCategory);

    QString             searchText() const              { return _searchText; }
    QmlObjectListModel* categories()                    { return &_categories; }
    QObject*            currentCategory() const         { return _currentCategory; }
    QObject*            currentGroup() const            { return _currentGroup; }
    QmlObjectListModel* parameters() const              { return _parameters; }
    bool                showModifiedOnly() const        { return _showModifiedOnly; }
    bool                diffOtherVehicle() const        { return _diffOtherVehicle; }
    bool                diffMultipleComponents() const  { return _diffMultipleComponents; }
    QmlObjectListModel* diffList()                      { return &_diffList; }
    QStringList         diffErrors() const              { return _diffErrors; }
    bool                diffNotParameterFile() const    { return _diffNotParameterFile; }

    void setSearchText(const QString& searchText);
    void setCurrentCategory(QObject* currentCategory);
    void setCurrentGroup(QObject* currentGroup);
    void setParameters(QmlObjectListModel* parameters);
    void setShowModifiedOnly(bool showModifiedOnly);
    void setDiffOtherVehicle(bool diffOtherVehicle);
    void setDiffMultipleComponents(bool diffMultipleComponents);

    /// Largest parameter file that is loaded.
    static constexpr qint64 kMaxParameterFileBytes = 8 * 1024 * 1024;
    /// Longest parameter name of the MAVLink parameter protocol, in UTF-8 bytes.
    static constexpr int    kMaxParameterNameLength = 16;
    /// Most parameter lines (lines that are not comments) of a file that is loaded: well above
    /// any vehicle's parameter count.
    static constexpr int    kMaxParameterFileLines = 20000;
    /// Most error lines listed for one file; the rest are counted in a last line.
    static constexpr int    kMaxDiffErrorsShown = 100;

signals:
    void searchTextChanged(QString searchText);
    void currentCategoryChanged();
    void currentGroupChanged();
    void parametersChanged();
    void showModifiedOnlyChanged();
    void diffOtherVehicleChanged(bool diffOtherVehicle);
    void diffMultipleComponentsChanged(bool diffMultipleComponents);
    void diffErrorsChanged();

private slots:
    void _currentCategoryChanged();
    void _currentGroupChanged();
    void _searchTextChanged();
    void _buildLists();
    void _buildListsForComponent(int compId);
    void _factAdded(int compId, Fact* fact);
    void _mavCommandResult(int vehicleId, int component, int command, int result, int failureCode);

private:
    ParameterEditorCategory* _categoryFor(const QString& name, bool sorted);
    ParameterEditorGroup*    _groupFor(ParameterEditorCategory* category, const QString& name, int compId, bool sorted);
    /// Adds a diff row from one file line, or an error line; lineNumber counts from 1.
    void _diffLine(int lineNumber, const QString& line, bool& componentSeen, int& firstComponentId);
    /// Why a typed value cannot be written as the type; empty when it can.
    static QString _valueProblem(FactMetaData::ValueType_t valueType, const QVariant& typedValue);

    QPointer<Vehicle>               _vehicleObject;
    QPointer<ParameterManager>      _parameterMgr;
    QString                         _searchText;
    QmlObjectListModel              _categories;
    QMap<QString, ParameterEditorCategory*> _mapCategoryName2Category;
    ParameterEditorCategory*        _currentCategory = nullptr;
    ParameterEditorGroup*           _currentGroup = nullptr;
    QmlObjectListModel*             _parameters = nullptr;
    QmlObjectListModel              _searchParameters;
    bool                            _showModifiedOnly = false;
    bool                            _diffOtherVehicle = false;
    bool                            _diffMultipleComponents = false;
    QmlObjectListModel              _diffList;
    QStringList                     _diffErrors;
    int                             _diffErrorCount = 0;    ///< error lines of the last file, listed or not
    int                             _diffReadableLines = 0; ///< lines of the last file in the parameter file format
    bool                            _diffNotParameterFile = false;
    bool                            _resetPending = false;  ///< a reset to defaults of ours awaits its result
    QSet<ParameterEditorGroup*>     _whitelistedGroups;
    QSet<ParameterEditorCategory*>  _whitelistedCategories;
};
