#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Fact;
class FactGroup;
class FactValueGrid;
class MultiVehicleManager;
class Vehicle;

/// One cell of an instrument value grid: a fact of the active vehicle (named by fact group and
/// fact name, bound again on every vehicle change), its label (text or icon, units or not) and
/// an optional range rule that turns the fact's raw value into a colour, an opacity or an icon.
class InstrumentValueData : public QObject
{
    Q_OBJECT

public:
    enum RangeType {
        NoRangeInfo = 0,
        ColorRange,
        OpacityRange,
        IconSelectRange,
    };
    Q_ENUM(RangeType)

    /// The cell follows the active vehicle of the grid's vehicle manager (or, without a grid,
    /// of the application's).
    InstrumentValueData(FactValueGrid* factValueGrid, QObject* parent);

    Q_PROPERTY(FactValueGrid*   factValueGrid   MEMBER _factValueGrid                           CONSTANT)
    Q_PROPERTY(QStringList      factGroupNames  READ factGroupNames                             NOTIFY factGroupNamesChanged)
    Q_PROPERTY(QStringList      factValueNames  READ factValueNames                             NOTIFY factValueNamesChanged)
    Q_PROPERTY(QString          factGroupName   READ factGroupName                              NOTIFY factGroupNameChanged)
    Q_PROPERTY(QString          factName        READ factName                                   NOTIFY factNameChanged)
    Q_PROPERTY(Fact*            fact            READ fact                                       NOTIFY factChanged)
    Q_PROPERTY(QString          text            READ text           WRITE setText               NOTIFY textChanged)
    Q_PROPERTY(QString          icon            READ icon           WRITE setIcon               NOTIFY iconChanged)
    Q_PROPERTY(bool             showUnits       READ showUnits      WRITE setShowUnits          NOTIFY showUnitsChanged)
    Q_PROPERTY(QStringList      rangeTypeNames  MEMBER _rangeTypeNames                          CONSTANT)
    Q_PROPERTY(RangeType        rangeType       READ rangeType      WRITE setRangeType          NOTIFY rangeTypeChanged)
    Q_PROPERTY(QVariantList     rangeValues     READ rangeValues    WRITE setRangeValues        NOTIFY rangeValuesChanged)
    Q_PROPERTY(QVariantList     rangeColors     READ rangeColors    WRITE setRangeColors        NOTIFY rangeColorsChanged)
    Q_PROPERTY(QVariantList     rangeIcons      READ rangeIcons     WRITE setRangeIcons         NOTIFY rangeIconsChanged)
    Q_PROPERTY(QVariantList     rangeOpacities  READ rangeOpacities WRITE setRangeOpacities     NOTIFY rangeOpacitiesChanged)
    Q_PROPERTY(QColor           currentColor    READ currentColor   WRITE setCurrentColor       NOTIFY currentColorChanged)
    Q_PROPERTY(double           currentOpacity  READ currentOpacity WRITE setCurrentOpacity     NOTIFY currentOpacityChanged)
    Q_PROPERTY(QString          currentIcon     READ currentIcon    WRITE setCurrentIcon        NOTIFY currentIconChanged)

    Q_INVOKABLE void    setFact(const QString& factGroupName, const QString& factName);
    Q_INVOKABLE void    clearFact();
    Q_INVOKABLE bool    isValidColor(const QColor& color) const { return color.isValid(); }
    Q_INVOKABLE QColor  invalidColor() const { return QColor(); }
    Q_INVOKABLE void    addRangeValue();
    Q_INVOKABLE void    removeRangeValue(int index);

    FactValueGrid*  factValueGrid() const   { return _factValueGrid; }
    QStringList     factGroupNames() const;
    QStringList     factValueNames() const;
    QString         factGroupName() const   { return _factGroupName; }
    QString         factName() const        { return _factName; }
    /// The bound fact; null when none is bound or its vehicle has gone.
    Fact*           fact() const;
    QString         text() const            { return _text; }
    QString         icon() const            { return _icon; }
    bool            showUnits() const       { return _showUnits; }
    RangeType       rangeType() const       { return _rangeType; }
    QVariantList    rangeValues() const     { return _rangeValues; }
    QVariantList    rangeColors() const     { return _rangeColors; }
    QVariantList    rangeIcons() const      { return _rangeIcons; }
    QVariantList    rangeOpacities() const  { return _rangeOpacities; }
    QColor          currentColor() const    { return _currentColor; }
    double          currentOpacity() const  { return _currentOpacity; }
    QString         currentIcon() const     { return _currentIcon; }
    /// The vehicle whose facts the cell shows (the active one, else the offline-editing one).
    Vehicle*        vehicle() const;

    void setText(const QString& text);
    void setIcon(const QString& icon);
    void setShowUnits(bool showUnits);
    void setRangeType(RangeType rangeType);
    void setRangeValues(const QVariantList& rangeValues);
    void setRangeColors(const QVariantList& rangeColors);
    void setRangeIcons(const QVariantList& rangeIcons);
    void setRangeOpacities(const QVariantList& rangeOpacities);
    void setCurrentColor(const QColor& currentColor);
    void setCurrentOpacity(double currentOpacity);
    void setCurrentIcon(const QString& currentIcon);

    /// The range index of a value: 0 for NaN, else the first limit the value does not exceed,
    /// else the number of limits.
    int valueRangeIndex(const QVariant& value) const;

    /// The display names of the range types, by value.
    static QStringList rangeTypeNames();

signals:
    void factChanged(Fact* fact);
    void factNameChanged(const QString& factName);
    void factGroupNameChanged(const QString& factGroup);
    void textChanged(const QString& text);
    void showUnitsChanged(bool showUnits);
    void iconChanged(const QString& icon);
    void factGroupNamesChanged();
    void factValueNamesChanged();
    void rangeTypeChanged(InstrumentValueData::RangeType rangeType);
    void rangeValuesChanged(const QVariantList& rangeValues);
    void rangeColorsChanged(const QVariantList& rangeColors);
    void rangeIconsChanged(const QVariantList& rangeIcons);
    void rangeOpacitiesChanged(const QVariantList& rangeOpacities);
    void currentColorChanged(const QColor& currentColor);
    void currentOpacityChanged(double currentOpacity);
    void currentIconChanged(const QString& currentIcon);

public slots:
    void _resetRangeInfo();
    void _updateRanges();
    void _activeVehicleChanged(Vehicle* activeVehicle);
    void _lookForMissingFact();

private:
    void        _bindFact();
    void        _bindFactQuietly();
    /// The group that factGroupName names on the vehicle, or null.
    FactGroup*  _group() const;
    QVariant    _defaultRangeEntry() const;
    void        _emitRangeLists();

    FactValueGrid*          _factValueGrid = nullptr;
    QPointer<MultiVehicleManager> _vehicleManager;
    QPointer<Vehicle>       _activeVehicle;
    QMetaObject::Connection _groupNamesConnection;
    QPointer<Fact>          _fact;
    QMetaObject::Connection _rawValueConnection;
    QMetaObject::Connection _factGoneConnection;
    QString                 _factName;
    QString                 _factGroupName;
    QString                 _text;
    bool                    _showUnits = true;
    QString                 _icon;
    QColor                  _currentColor;
    double                  _currentOpacity = 1.0;
    QString                 _currentIcon;
    RangeType               _rangeType = NoRangeInfo;
    QVariantList            _rangeValues;
    QVariantList            _rangeColors;
    QVariantList            _rangeIcons;
    QVariantList            _rangeOpacities;
    const QStringList       _rangeTypeNames = rangeTypeNames();

public:
    static const char* vehicleFactGroupName;
};
