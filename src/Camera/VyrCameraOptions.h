#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

/// One "exclusions" element of one option of a camera setting: while the owning setting holds
/// the option's value, the named settings are hidden from the active list.
class VyrCameraOptionExclusion : public QObject
{
    Q_OBJECT

public:
    VyrCameraOptionExclusion(QObject* parent, const QString& param, const QString& value, const QStringList& names);

    QString     paramName;      ///< the setting that owns the option
    QString     paramValue;     ///< the option's value as written in the definition
    QStringList excludedNames;  ///< settings hidden while the option is selected
};

/// One "parameterrange" element of one option of a camera setting: while the owning setting
/// holds the option's value (and the condition holds), the target setting offers only the listed
/// options.
class VyrCameraOptionRange : public QObject
{
    Q_OBJECT

public:
    VyrCameraOptionRange(QObject* parent, const QString& param, const QString& value, const QString& target,
                         const QString& condition, const QStringList& names, const QStringList& values);

    QString      paramName;      ///< the setting that owns the option
    QString      paramValue;     ///< the option's value as written in the definition
    QString      targetName;     ///< the setting whose options are limited
    QString      condition;      ///< empty: always
    QStringList  optionNames;    ///< the names offered; in step with optionVariants once converted
    QStringList  optionValues;   ///< the values as written
    QVariantList optionVariants; ///< the values in the target's type, filled after loading
};
