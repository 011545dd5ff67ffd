#pragma once

#include "FactPanelController.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

class Fact;
class QmlObjectListModel;

/// One selectable ArduPilot frame class of the frame page: its name, value, the frame types it
/// allows and the picture of the class with the vehicle's current frame type.
class APMFrameClass : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString      name                    MEMBER _name                    CONSTANT)
    Q_PROPERTY(int          frameClass              MEMBER _frameClass              CONSTANT)
    Q_PROPERTY(int          frameType               READ frameType                  NOTIFY frameTypeChanged)
    Q_PROPERTY(QStringList  frameTypeEnumStrings    MEMBER _frameTypeEnumStrings    CONSTANT)
    Q_PROPERTY(QVariantList frameTypeEnumValues     MEMBER _frameTypeEnumValues     CONSTANT)
    Q_PROPERTY(int          defaultFrameType        MEMBER _defaultFrameType        CONSTANT)
    Q_PROPERTY(QString      imageResource           READ imageResource              NOTIFY imageResourceChanged)
    Q_PROPERTY(QString      imageResourceDefault    MEMBER _imageResourceDefault    CONSTANT)
    Q_PROPERTY(bool         frameTypeSupported      MEMBER _frameTypeSupported      CONSTANT)

public:
    APMFrameClass(const QString& name, bool copter, int frameClass, Fact* frameTypeFact, QObject* parent = nullptr);

    /// The FRAME_TYPE raw value, -1 without a FRAME_TYPE parameter.
    int     frameType() const;
    QString imageResource() const;

    int          frameClassValue() const       { return _frameClass; }
    int          defaultFrameType() const      { return _defaultFrameType; }
    QString      imageResourceDefault() const  { return _imageResourceDefault; }
    QVariantList frameTypeEnumValues() const   { return _frameTypeEnumValues; }
    QStringList  frameTypeEnumStrings() const  { return _frameTypeEnumStrings; }

signals:
    void imageResourceChanged();
    void frameTypeChanged();

private:
    QString         _name;
    bool            _copter;
    int             _frameClass;
    QPointer<Fact>  _frameTypeFact;
    QStringList     _frameTypeEnumStrings;
    QVariantList    _frameTypeEnumValues;
    int             _defaultFrameType = -1;
    QString         _imageResourceDefault;
    bool            _frameTypeSupported = false;
};

/// Controller of the ArduPilot frame page: the selectable frame classes of the vehicle's
/// firmware, and loading a frame's parameter set from the frame-parameter repository.
class APMAirframeComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(QmlObjectListModel* frameClassModel  READ frameClassModel  CONSTANT)
    /// The differences between a loaded frame parameter set and the vehicle, to confirm.
    Q_PROPERTY(QmlObjectListModel* diffList   READ diffList   CONSTANT)
    Q_PROPERTY(QStringList         diffErrors       READ diffErrors       NOTIFY diffErrorsChanged)
    Q_PROPERTY(bool                loading          READ loading          NOTIFY loadingChanged)
    // For the load dialog: a frame set is neither another vehicle's file nor one of several components.
    Q_PROPERTY(bool                diffOtherVehicle       READ falseValue CONSTANT)
    Q_PROPERTY(bool                diffMultipleComponents READ falseValue CONSTANT)

public:
    APMAirframeComponentController();
    ~APMAirframeComponentController() override;

    QmlObjectListModel* frameClassModel() const { return _frameClassModel; }
    QmlObjectListModel* diffList() const  { return _diffList; }
    QStringList         diffErrors() const      { return _diffErrors; }
    bool                loading() const         { return _loading; }
    bool                falseValue() const      { return false; }

    /// Fetches the frame parameter set paramFile (a relative path such as "Sub/bluerov2-4_0_0.params")
    /// from the frame-parameter repository named by the settings, and lists the values that
    /// differ from the vehicle's in diffList (parametersLoaded). Nothing is written
    /// before sendDiff(). One load at a time; the wait cursor shows while it runs.
    Q_INVOKABLE void loadParameters(const QString& paramFile);
    /// Writes the checked differences to the vehicle, then reads all parameters again.
    Q_INVOKABLE void sendDiff();
    Q_INVOKABLE void clearDiff();

    /// The repository path of a frame parameter file.
    static constexpr const char* contentsPath = "/repos/ArduPilot/ardupilot/contents/Tools/Frame_params/%1?ref=%2";
    /// Largest parameter set or description read.
    static constexpr qint64 maxFileBytes = 1024 * 1024;
    static constexpr int    maxParameterLines = 5000;

signals:
    void diffErrorsChanged();
    void loadingChanged();
    /// The parameter set arrived and diffList holds its differences.
    void parametersLoaded();

public slots:
    void _githubJsonDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);
    void _paramFileDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);

    static QString imagePath(const QString& image) { return QStringLiteral("/qmlimages/Airframe/") + image; }

private:
    void _setLoading(bool loading);
    void _fail(const QString& message);
    void _readParameterFile(const QString& localFile);

    Fact*               _frameClassFact = nullptr;
    Fact*               _frameTypeFact  = nullptr;
    QmlObjectListModel* _frameClassModel = nullptr;
    QmlObjectListModel* _diffList = nullptr;
    QStringList         _diffErrors;
    bool                _loading = false;
    QUrl                _server;
};
