/*
 * Keeps the camera settings of a plan section consistent: from the camera's specs, the distance to
 * the surface and the overlaps it works out image density and the ground covered per image. The
 * camera name fact drives everything: changing it runs _cameraNameChanged, which copies the specs
 * of a known camera and then calls _recalcTriggerDistance. Brand and model are a view for
 * selection that is translated to and from that name. Since the calculation writes facts whose
 * changes start it again, _disableRecalc suspends it during such writes and during a normal load.
 */
#include "CameraCalc.h"

#include "CameraMetaData.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "Vehicle.h"

#include <QCoreApplication>

// These untranslated texts are the values stored in the name fact and in saved plans, so changing
// them breaks the recognition of existing ones. The macro merely marks them for translation; the
// xlat methods return the translated form for display.
const char* const CameraCalc::manualCameraName = QT_TRANSLATE_NOOP("CameraCalc", "Manual (no camera specs)");
const char* const CameraCalc::customCameraName = QT_TRANSLATE_NOOP("CameraCalc", "Custom Camera");

namespace {
// Most of these names serve twice, as JSON keys in save and load and as keys into the fact
// metadata, so they must match the metadata file as well as stored plans.
const char* const kCameraName               = "CameraName";
const char* const kValueSetIsDistance       = "ValueSetIsDistance";
const char* const kDistanceToSurface        = "DistanceToSurface";
const char* const kImageDensity             = "ImageDensity";
const char* const kFrontalOverlap           = "FrontalOverlap";
const char* const kSideOverlap              = "SideOverlap";
const char* const kAdjustedFootprintSide    = "AdjustedFootprintSide";
const char* const kAdjustedFootprintFrontal = "AdjustedFootprintFrontal";
const char* const kDistanceMode             = "DistanceMode";
const char* const kVersion                  = "version";
// This key and the next one are read when loading older sections and are not written by save.
const char* const kCameraSpecType           = "CameraSpecType";
const char* const kDistanceToSurfaceRelative = "DistanceToSurfaceRelative";

QString key(const char* name) { return QString::fromLatin1(name); }
} // namespace

QMap<QString, FactMetaData*>& CameraCalc::_calcMetaDataMap()
{
    // The static local is filled on first use and then shared by all instances, so the metadata
    // file is parsed once.
    static QMap<QString, FactMetaData*> map =
        FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraCalc.FactMetaData.json"), nullptr);
    return map;
}

SettingsFact* CameraCalc::_newCalcFact(const QString& settingsGroup, const char* name)
{
    FactMetaData* metaData = _calcMetaDataMap().value(key(name));
    // The metadata file must describe each name passed in. The assertion is compiled out of
    // release builds, where a missing entry would go on as a null pointer.
    Q_ASSERT(metaData);
    return new SettingsFact(settingsGroup, metaData, this);
}

CameraCalc::CameraCalc(PlanMasterController* masterController, const QString& settingsGroup, QObject* parent)
    : CameraSpec(settingsGroup, parent)
    , _distanceMode(masterController->missionController()->globalAltitudeModeDefault())
    , _cameraNameFact               (_newCalcFact(settingsGroup, kCameraName))
    , _valueSetIsDistanceFact       (_newCalcFact(settingsGroup, kValueSetIsDistance))
    , _distanceToSurfaceFact        (_newCalcFact(settingsGroup, kDistanceToSurface))
    , _imageDensityFact             (_newCalcFact(settingsGroup, kImageDensity))
    , _frontalOverlapFact           (_newCalcFact(settingsGroup, kFrontalOverlap))
    , _sideOverlapFact              (_newCalcFact(settingsGroup, kSideOverlap))
    , _adjustedFootprintSideFact    (_newCalcFact(settingsGroup, kAdjustedFootprintSide))
    , _adjustedFootprintFrontalFact (_newCalcFact(settingsGroup, kAdjustedFootprintFrontal))
{
    // The list of known cameras is taken once, here; cameras that the vehicle learns of later do
    // not appear in it. Without a vehicle just the manual and custom entries remain.
    if (Vehicle* vehicle = masterController->controllerVehicle()) {
        for (const QVariant& entry : vehicle->staticCameraList()) {
            if (auto* camera = qobject_cast<const CameraMetaData*>(entry.value<QObject*>())) {
                _knownCameraList.append(camera);
            }
        }
    }

    for (Fact* fact : { static_cast<Fact*>(_valueSetIsDistanceFact), static_cast<Fact*>(_distanceToSurfaceFact),
                        static_cast<Fact*>(_imageDensityFact), static_cast<Fact*>(_frontalOverlapFact),
                        static_cast<Fact*>(_sideOverlapFact), static_cast<Fact*>(_adjustedFootprintSideFact),
                        static_cast<Fact*>(_adjustedFootprintFrontalFact), static_cast<Fact*>(_cameraNameFact) }) {
        connect(fact, &Fact::valueChanged, this, &CameraCalc::_setDirty);
    }
    connect(this, &CameraCalc::distanceModeChanged, this, &CameraCalc::_setDirty);
    // Direct connections run in the order they were made, so the specs have been updated by the
    // time the two signals below are emitted.
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::_cameraNameChanged);
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::isManualCameraChanged);
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::isCustomCameraChanged);
    // The inputs of the calculation. Density and distance are both listed although one of them is
    // also the result; the guard in _recalcTriggerDistance stops that from looping. The adjusted
    // footprints are pure results and are left out.
    for (Fact* fact : { static_cast<Fact*>(_distanceToSurfaceFact), static_cast<Fact*>(_imageDensityFact),
                        static_cast<Fact*>(_frontalOverlapFact), static_cast<Fact*>(_sideOverlapFact),
                        sensorWidth(), sensorHeight(), imageWidth(), imageHeight(), focalLength(), landscape() }) {
        connect(fact, &Fact::rawValueChanged, this, &CameraCalc::_recalcTriggerDistance);
    }

    // The two special entries are listed in translated form, which is why setCameraBrand compares
    // against the translated names. Each brand appears once, however many models it has.
    _cameraBrandList.append(xlatManualCameraName());
    _cameraBrandList.append(xlatCustomCameraName());
    for (const CameraMetaData* camera : qAsConst(_knownCameraList)) {
        if (!_cameraBrandList.contains(camera->brand())) {
            _cameraBrandList.append(camera->brand());
        }
    }

    // The name fact got its initial value before the connections existed, so its handler is run by
    // hand. It may replace an unknown name by the custom camera, hence brand and model are derived
    // afterwards from the name that results.
    _cameraNameChanged();
    _setBrandModelFromCameraName(_cameraNameFact->rawValue().toString());

    // Must stay last: the writes above can set the dirty flag through the connections, and a new
    // object should start unmodified.
    setDirty(false);
}

QString CameraCalc::xlatCustomCameraName() const
{
    return QCoreApplication::translate("CameraCalc", customCameraName);
}

QString CameraCalc::xlatManualCameraName() const
{
    return QCoreApplication::translate("CameraCalc", manualCameraName);
}

bool CameraCalc::isManualCamera() const
{
    // Compares with the untranslated name, so the answer does not depend on the interface
    // language.
    return _cameraNameFact->rawValue().toString() == key(manualCameraName);
}

bool CameraCalc::isCustomCamera() const
{
    return _cameraNameFact->rawValue().toString() == key(customCameraName);
}

// Returns null for an unknown name, including the manual and custom names unless a known camera
// bears one. Callers have to test the result.
const CameraMetaData* CameraCalc::_knownCamera(const QString& canonicalName) const
{
    for (const CameraMetaData* camera : _knownCameraList) {
        if (camera->canonicalName() == canonicalName) {
            return camera;
        }
    }
    return nullptr;
}

// The number is cast without a range check, so load verifies it beforehand. Setting the current
// mode again emits nothing and so does not mark the plan as changed.
void CameraCalc::setDistanceMode(int altMode)
{
    const auto mode = static_cast<TarvelinQmlGlobal::AltMode>(altMode);
    if (mode != _distanceMode) {
        _distanceMode = mode;
        emit distanceModeChanged(altMode);
    }
}

void CameraCalc::_setDirty()
{
    setDirty(true);
}

// Brings the specs in line with the camera name. It does nothing while _disableRecalc is set,
// which lets load restore specs from the plan without having them overwritten from the camera
// list.
void CameraCalc::_cameraNameChanged()
{
    if (_disableRecalc) {
        return;
    }

    if (isManualCamera() || isCustomCamera()) {
        fixedOrientation()->setRawValue(false);
        minTriggerInterval()->setRawValue(0);
        // A manual camera has no specs from which a density could be turned into a distance, so
        // the distance has to be the value that is set.
        if (isManualCamera() && !_valueSetIsDistanceFact->rawValue().toBool()) {
            _valueSetIsDistanceFact->setRawValue(true);
        }
    } else {
        const CameraMetaData* camera = _knownCamera(_cameraNameFact->rawValue().toString());
        if (!camera) {
            // Runs this again as the custom camera.
            _cameraNameFact->setRawValue(key(customCameraName));
            return;
        }
        // Each spec written below triggers a recalculation. Holding them back avoids results from
        // a mix of the old and the new camera; a single run follows once all specs are in place.
        _disableRecalc = true;
        sensorWidth()->setRawValue(camera->sensorWidth());
        sensorHeight()->setRawValue(camera->sensorHeight());
        imageWidth()->setRawValue(camera->imageWidth());
        imageHeight()->setRawValue(camera->imageHeight());
        focalLength()->setRawValue(camera->focalLength());
        landscape()->setRawValue(camera->landscape());
        fixedOrientation()->setRawValue(camera->fixedOrientation());
        minTriggerInterval()->setRawValue(camera->minTriggerInterval());
        _disableRecalc = false;
    }

    _recalcTriggerDistance();

    // Choosing a camera with specs turns the absolute mode into the relative one. A normal load
    // returns at the top of this method and thus keeps the stored mode.
    if (!isManualCamera() && _distanceMode == TarvelinQmlGlobal::AltitudeModeAbsolute) {
        setDistanceMode(TarvelinQmlGlobal::AltitudeModeRelative);
    }
}

// Derives density from distance or the reverse, then the image footprint and the footprint left
// after overlap. For a manual camera it returns at once, so the adjusted footprints keep the
// values entered or loaded.
void CameraCalc::_recalcTriggerDistance()
{
    if (_disableRecalc || isManualCamera()) {
        return;
    }

    const double focal          = focalLength()->rawValue().toDouble();
    const double sensorW        = sensorWidth()->rawValue().toDouble();
    const double sensorH        = sensorHeight()->rawValue().toDouble();
    const double imageW         = imageWidth()->rawValue().toDouble();
    const double imageH         = imageHeight()->rawValue().toDouble();
    double       density        = _imageDensityFact->rawValue().toDouble();
    // NaN fails these comparisons too and stops the calculation the same way.
    if (!(focal > 0) || !(sensorW > 0) || !(sensorH > 0) || !(imageW > 0) || !(imageH > 0) || !(density > 0)) {
        return;
    }

    // The writes below emit rawValueChanged, which is connected to this very method; without the
    // guard each result would start a nested calculation.
    _disableRecalc = true;
    if (_valueSetIsDistanceFact->rawValue().toBool()) {
        // With distance 50, sensor width 10, focal length 5 and image width 4000 the density is 50
        // * 10 * 100 / (4000 * 5) = 2.5. The other branch is the inverse: 2.5 * 4000 * 5 / (10 *
        // 100) = 50.
        density = _distanceToSurfaceFact->rawValue().toDouble() * sensorW * 100.0 / (imageW * focal);
        _imageDensityFact->setRawValue(density);
    } else {
        _distanceToSurfaceFact->setRawValue(density * imageW * focal / (sensorW * 100.0));
    }

    // In landscape the image width lies across the flight direction, otherwise the height does. A
    // density of 2.5 and an image of 4000 by 3000 give 100 to the side and 75 frontal; in portrait
    // the two are swapped.
    if (landscape()->rawValue().toBool()) {
        _imageFootprintSide     = density * imageW / 100.0;
        _imageFootprintFrontal  = density * imageH / 100.0;
    } else {
        _imageFootprintSide     = density * imageH / 100.0;
        _imageFootprintFrontal  = density * imageW / 100.0;
    }
    // Overlap is a percentage that shrinks the usable footprint: 70 percent side overlap leaves 30
    // of a 100 wide image, and 80 percent frontal overlap leaves 15 of 75.
    _adjustedFootprintSideFact->setRawValue(
        (100.0 - _sideOverlapFact->rawValue().toDouble()) / 100.0 * _imageFootprintSide);
    _adjustedFootprintFrontalFact->setRawValue(
        (100.0 - _frontalOverlapFact->rawValue().toDouble()) / 100.0 * _imageFootprintFrontal);

    emit imageFootprintSideChanged(_imageFootprintSide);
    emit imageFootprintFrontalChanged(_imageFootprintFrontal);
    _disableRecalc = false;
}

// Translates a brand picked from the list into a camera name. Brand, model and model list are
// updated first and the name fact last, so that handlers of the name change already find the
// matching selection.
void CameraCalc::setCameraBrand(const QString& cameraBrand)
{
    if (cameraBrand == _cameraBrand) {
        return;
    }
    _cameraBrand = cameraBrand;
    _cameraModel.clear();

    // A brand that is neither special nor known keeps the current camera.
    QString newCameraName = _cameraNameFact->rawValue().toString();
    if (cameraBrand == xlatManualCameraName()) {
        newCameraName = key(manualCameraName);
    } else if (cameraBrand == xlatCustomCameraName()) {
        newCameraName = key(customCameraName);
    } else {
        // The first listed camera of the brand becomes the default model; setCameraModel can then
        // choose another.
        for (const CameraMetaData* camera : qAsConst(_knownCameraList)) {
            if (camera->brand() == cameraBrand) {
                newCameraName = camera->canonicalName();
                _cameraModel = camera->model();
                break;
            }
        }
    }

    emit cameraBrandChanged();
    emit cameraModelChanged();
    _rebuildCameraModelList();
    _cameraNameFact->setRawValue(newCameraName);
}

void CameraCalc::setCameraModel(const QString& cameraModel)
{
    if (cameraModel == _cameraModel) {
        return;
    }
    _cameraModel = cameraModel;
    emit cameraModelChanged();
    // Brand and model must both match, as a model name alone need not be unique. Without a match
    // the model text is kept but the camera name, and with it the specs, stays the same.
    for (const CameraMetaData* camera : qAsConst(_knownCameraList)) {
        if (camera->brand() == _cameraBrand && camera->model() == cameraModel) {
            _cameraNameFact->setRawValue(camera->canonicalName());
            break;
        }
    }
}

// Replaces the list directly; the next brand change or load rebuilds it from the known cameras.
void CameraCalc::setCameraModelList(const QStringList& cameraModelList)
{
    if (cameraModelList != _cameraModelList) {
        _cameraModelList = cameraModelList;
        emit cameraModelListChanged();
    }
}

// The reverse of setCameraBrand: it derives the selection from the name. It assigns the members
// directly and writes no fact, so it neither changes the camera nor starts a calculation.
void CameraCalc::_setBrandModelFromCameraName(const QString& cameraName)
{
    // Fallback for a name that matches none of the cases below: it is shown as the brand, with no
    // model.
    _cameraBrand = cameraName;
    _cameraModel.clear();
    _cameraModelList.clear();

    if (cameraName == key(manualCameraName)) {
        _cameraBrand = xlatManualCameraName();
    } else if (cameraName == key(customCameraName)) {
        _cameraBrand = xlatCustomCameraName();
    } else if (const CameraMetaData* camera = _knownCamera(cameraName)) {
        _cameraBrand = camera->brand();
        _cameraModel = camera->model();
    }

    emit cameraBrandChanged();
    emit cameraModelChanged();
    _rebuildCameraModelList();
}

// Depends on _cameraBrand, which must be set beforehand. If no known camera has that brand, the
// list ends up empty.
void CameraCalc::_rebuildCameraModelList()
{
    _cameraModelList.clear();
    for (const CameraMetaData* camera : qAsConst(_knownCameraList)) {
        if (camera->brand() == _cameraBrand) {
            _cameraModelList.append(camera->model());
        }
    }
    emit cameraModelListChanged();
}

// Maps a name from a plan to the untranslated one used internally. It also accepts the translated
// forms of the special names and a camera's deprecated translated name, the latter just when it is
// not empty, as an empty one would match an empty input. Any other name becomes the custom camera,
// whose specs load then takes from the plan itself.
QString CameraCalc::_validCameraName(const QString& cameraName) const
{
    if (cameraName == key(customCameraName) || cameraName == key(manualCameraName)) {
        return cameraName;
    }
    if (cameraName == xlatManualCameraName()) {
        return key(manualCameraName);
    }
    if (cameraName == xlatCustomCameraName()) {
        return key(customCameraName);
    }
    for (const CameraMetaData* camera : _knownCameraList) {
        if (camera->canonicalName() == cameraName
            || (!camera->deprecatedTranslatedName().isEmpty() && camera->deprecatedTranslatedName() == cameraName)) {
            return camera->canonicalName();
        }
    }
    return key(customCameraName);
}

void CameraCalc::save(QJsonObject& json) const
{
    json[key(kVersion)]                     = 2;
    json[key(kAdjustedFootprintSide)]       = _adjustedFootprintSideFact->rawValue().toDouble();
    json[key(kAdjustedFootprintFrontal)]    = _adjustedFootprintFrontalFact->rawValue().toDouble();
    json[key(kDistanceToSurface)]           = _distanceToSurfaceFact->rawValue().toDouble();
    json[key(kDistanceMode)]                = static_cast<int>(_distanceMode);
    json[key(kCameraName)]                  = _cameraNameFact->rawValue().toString();

    // A manual camera is written without specs, overlaps and density; load makes the same
    // distinction, so the two conditions must change together.
    if (!isManualCamera()) {
        CameraSpec::save(json);
        json[key(kValueSetIsDistance)]  = _valueSetIsDistanceFact->rawValue().toBool();
        json[key(kImageDensity)]        = _imageDensityFact->rawValue().toDouble();
        json[key(kFrontalOverlap)]      = _frontalOverlapFact->rawValue().toDouble();
        json[key(kSideOverlap)]         = _sideOverlapFact->rawValue().toDouble();
    }
}

// Upgrades a copy of older sections step by step to the version 2 layout, checks it, and then
// fills the facts. All checks up to the distance mode happen before a fact is touched.
bool CameraCalc::load(const QJsonObject& json, bool deprecatedFollowTerrain, QString& errorString, bool forPresets)
{
    QJsonObject v2Json = json;

    // A section without a version key counts as version 0. A fractional version such as 1.5
    // becomes -1 and is refused.
    int version = 0;
    if (v2Json.contains(key(kVersion))) {
        const QJsonValue versionValue = v2Json.value(key(kVersion));
        if (!versionValue.isDouble()) {
            errorString = tr("CameraCalc section version %1 not supported").arg(versionValue.toVariant().toString());
            return false;
        }
        version = versionValue.toInt(-1);
        if (versionValue.toDouble() != version) {
            version = -1;
        }
    }
    if (version < 0 || version > 2) {
        errorString = tr("CameraCalc section version %1 not supported").arg(v2Json.value(key(kVersion)).toDouble());
        return false;
    }

    // Version 0 stored a number in place of the camera name: 1 is custom, 0 or a missing entry is
    // manual. For other numbers the CameraName already in the section is kept, and the key check
    // below demands that there is one.
    if (version == 0) {
        const int specType = v2Json.value(key(kCameraSpecType)).toInt(0);
        if (specType == 1) {
            v2Json[key(kCameraName)] = key(customCameraName);
        } else if (specType == 0) {
            v2Json[key(kCameraName)] = key(manualCameraName);
        }
        v2Json.remove(key(kCameraSpecType));
    }
    if (version <= 1) {
        int distanceMode;
        // The terrain flag from the caller takes precedence over the relative flag in the section;
        // with neither, the distance counts as absolute.
        if (deprecatedFollowTerrain) {
            distanceMode = TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain;
        } else if (v2Json.value(key(kDistanceToSurfaceRelative)).toBool(false)) {
            distanceMode = TarvelinQmlGlobal::AltitudeModeRelative;
        } else {
            distanceMode = TarvelinQmlGlobal::AltitudeModeAbsolute;
        }
        v2Json[key(kDistanceMode)] = distanceMode;
        v2Json.remove(key(kDistanceToSurfaceRelative));
    }

    const QList<JsonHelper::KeyCheck> keys = {
        { key(kCameraName),                 QJsonValue::String, true },
        { key(kAdjustedFootprintSide),      QJsonValue::Double, true },
        { key(kAdjustedFootprintFrontal),   QJsonValue::Double, true },
        { key(kDistanceToSurface),          QJsonValue::Double, true },
        { key(kDistanceMode),               QJsonValue::Double, true },
    };
    if (!JsonHelper::checkKeys(v2Json, keys, errorString)) {
        return false;
    }

    // A plan flies the altitudes of the modes below; any other number is not a distance mode.
    const double storedMode = v2Json.value(key(kDistanceMode)).toDouble();
    // The comparison is made on the double, before the cast to int, so that a value like 1.5 is
    // refused and not cut down to a valid mode.
    if (storedMode != TarvelinQmlGlobal::AltitudeModeRelative && storedMode != TarvelinQmlGlobal::AltitudeModeAbsolute
        && storedMode != TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain
        && storedMode != TarvelinQmlGlobal::AltitudeModeTerrainFrame) {
        errorString = tr("CameraCalc: distance mode %1 is not supported").arg(storedMode);
        return false;
    }

    // A normal load takes the stored values as they are, so recalculation is held back. Presets
    // leave it on, and the results follow from the values being loaded and the current camera.
    _disableRecalc = !forPresets;
    // Each failure after this point has to leave through here; otherwise the guard would stay set
    // and later edits would no longer be calculated.
    auto fail = [this]() {
        _disableRecalc = false;
        return false;
    };

    // The name comes first because isManualCamera below depends on it. The mode follows, since
    // with presets a name change may switch absolute to relative, and the stored mode has to win.
    _cameraNameFact->setRawValue(_validCameraName(v2Json.value(key(kCameraName)).toString()));
    setDistanceMode(static_cast<int>(storedMode));
    if (!loadNumber(_adjustedFootprintSideFact, v2Json, key(kAdjustedFootprintSide), errorString)
        || !loadNumber(_adjustedFootprintFrontalFact, v2Json, key(kAdjustedFootprintFrontal), errorString)
        || !loadNumber(_distanceToSurfaceFact, v2Json, key(kDistanceToSurface), errorString)) {
        return fail();
    }

    if (!isManualCamera()) {
        const QList<JsonHelper::KeyCheck> cameraKeys = {
            { key(kValueSetIsDistance), QJsonValue::Bool,   true },
            { key(kImageDensity),       QJsonValue::Double, true },
            { key(kFrontalOverlap),     QJsonValue::Double, true },
            { key(kSideOverlap),        QJsonValue::Double, true },
        };
        // The chain stops at the first failure, so errorString keeps the message of the step that
        // failed. The distance flag is loaded ahead of the density so that, with presets, a
        // calculation started by the density already knows which of the two is the input.
        if (!JsonHelper::checkKeys(v2Json, cameraKeys, errorString)
            || !loadBool(_valueSetIsDistanceFact, v2Json, key(kValueSetIsDistance), errorString)
            || !loadNumber(_frontalOverlapFact, v2Json, key(kFrontalOverlap), errorString)
            || !loadNumber(_sideOverlapFact, v2Json, key(kSideOverlap), errorString)
            || !loadNumber(_imageDensityFact, v2Json, key(kImageDensity), errorString)
            || !CameraSpec::load(v2Json, errorString)) {
            return fail();
        }
    }

    _disableRecalc = false;
    // Brand and model are not connected to the name fact, so they have to be refreshed explicitly
    // after a load.
    _setBrandModelFromCameraName(_cameraNameFact->rawValue().toString());
    return true;
}
