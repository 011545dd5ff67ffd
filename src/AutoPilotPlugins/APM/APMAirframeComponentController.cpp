/*
 * Offers the ArduPilot frame classes as list entries with pictures, and loads a frame's parameter
 * set through two chained downloads: a JSON description, then the parameter file it points to.
 * loadParameters() starts the first, each completion slot starts the next step, and
 * _readParameterFile() turns the text into the difference entries that sendDiff() writes to the
 * vehicle. The _loading flag spans the whole chain: it blocks a second load, and the completion
 * slots drop their result once it is false. Failures along the chain go through _fail(), which
 * clears that flag. _server, set by loadParameters(), is what the address of the second download
 * is checked against.
 */
#include "APMAirframeComponentController.h"

#include "ArduCopterFirmwarePlugin.h"
#include "ArduRoverFirmwarePlugin.h"
#include "Fact.h"
#include "FirmwareUpgradeSettings.h"
#include "ParameterEditorController.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrFileDownload.h"
#include "VyrToolbox.h"

#include <QFile>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>

#include <cmath>

namespace {

struct FrameImage {
    int         frameClass;
    int         frameType;  // -1: the row has no frame type
    const char* image;
};

// Row order matters: the first row of a class gives its default type and picture, and the rows set
// the order in which its types are listed. Class 1 so defaults to type 1 with QuadRotorX, although
// type 0 is lower. A row with the AirframeUnknown picture still makes its type selectable.
const FrameImage copterImages[] = {
    {1, 1, "QuadRotorX"},        {1, 0, "QuadRotorPlus"},        {1, 2, "QuadRotorWide"},
    {1, 3, "QuadRotorH"},        {1, 4, "QuadRotorVTail"},       {1, 5, "QuadRotorATail"},
    {2, 1, "HexaRotorX"},        {2, 0, "HexaRotorPlus"},        {3, 1, "OctoRotorX"},
    {3, 0, "OctoRotorPlus"},     {3, 2, "AirframeUnknown"},      {3, 3, "AirframeUnknown"},
    {4, 1, "OctoRotorXCoaxial"}, {4, 0, "OctoRotorPlusCoaxial"}, {4, 2, "AirframeUnknown"},
    {4, 3, "AirframeUnknown"},   {5, 10, "Y6B"},                 {5, 11, "AirframeUnknown"},
    {5, -1, "Y6A"},              {12, 1, "AirframeUnknown"},     {12, 0, "AirframeUnknown"},
    {6, -1, "Helicopter"},       {7, -1, "YPlus"},
};

// Looked up by class alone, so the frame type column is -1 throughout.
const FrameImage roverImages[] = {
    {1, -1, "Rover"},
    {2, -1, "Boat"},
};

constexpr int kHelicopterClass = 6;

} // namespace

// Builds the constant part of an entry from the image tables. A class without a copter row still
// gets an entry, with the unknown picture, no types and a default type of -1. For rovers the
// default picture is simply the current one, which imageResource() can work out here because
// _copter and _frameClass are already initialised.
APMFrameClass::APMFrameClass(const QString& name, bool copter, int frameClass, Fact* frameTypeFact, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _copter(copter)
    , _frameClass(frameClass)
    , _frameTypeFact(frameTypeFact)
{
    // The picture depends on the frame type as well, so one change of the parameter has to notify
    // both properties; otherwise bound QML would keep the old picture.
    if (frameTypeFact) {
        connect(frameTypeFact, &Fact::rawValueChanged, this, &APMFrameClass::imageResourceChanged);
        connect(frameTypeFact, &Fact::rawValueChanged, this, &APMFrameClass::frameTypeChanged);
    }

    if (copter) {
        QList<int> candidates;
        for (const FrameImage& row : copterImages) {
            if (row.frameClass != frameClass) {
                continue;
            }
            // Taken from the first matching row only. A row of type -1 leaves _defaultFrameType at
            // -1, so it is the image test that marks the default as found. For class 5 the result
            // is type 10 with Y6B, and the candidates are 10 and 11, because the -1 row adds none.
            if (_defaultFrameType == -1 && _imageResourceDefault.isEmpty()) {
                _defaultFrameType     = row.frameType;
                _imageResourceDefault = APMAirframeComponentController::imagePath(QLatin1String(row.image));
            }
            if (row.frameType != -1) {
                candidates.append(row.frameType);
            }
        }
        if (_imageResourceDefault.isEmpty()) {
            _imageResourceDefault = APMAirframeComponentController::imagePath(QStringLiteral("AirframeUnknown"));
        }
        if (frameTypeFact) {
            // Keeps only the types that the parameter's own enum knows, in table order rather than
            // enum order. Values and strings are appended together so that an index means the same
            // type in both lists. The break takes the first match, so a value repeated in the enum
            // is listed once.
            const QVariantList values  = frameTypeFact->enumValues();
            const QStringList  strings = frameTypeFact->enumStrings();
            for (int type : qAsConst(candidates)) {
                for (int i = 0; i < values.count() && i < strings.count(); ++i) {
                    if (values[i].toInt() == type) {
                        _frameTypeEnumValues.append(type);
                        _frameTypeEnumStrings.append(strings[i]);
                        break;
                    }
                }
            }
        }
    } else {
        _imageResourceDefault = imageResource();
    }
    // Stays false for classes whose first row has no type, such as 6 and 7, and for rovers.
    _frameTypeSupported = _defaultFrameType != -1;
}

// The fact is held in a QPointer, so -1 also comes back after the fact has been destroyed.
int APMFrameClass::frameType() const
{
    return _frameTypeFact ? _frameTypeFact->rawValue().toInt() : -1;
}

// Computed on each read from the current FRAME_TYPE. A type that has no row for this class gives
// the unknown picture: class 1 with type 3 finds QuadRotorH, while class 1 with type 9 finds
// nothing.
QString APMFrameClass::imageResource() const
{
    const int currentType = frameType();
    const char* image = "AirframeUnknown";
    if (_copter) {
        for (const FrameImage& row : copterImages) {
            // Without a known type the first row of the class matches, which is the same row the
            // default picture comes from.
            if (row.frameClass == _frameClass && (currentType == -1 || row.frameType == currentType)) {
                image = row.image;
                break;
            }
        }
    } else {
        for (const FrameImage& row : roverImages) {
            if (row.frameClass == _frameClass) {
                image = row.image;
                break;
            }
        }
    }
    return APMAirframeComponentController::imagePath(QLatin1String(image));
}

// The model is filled once, here. It stays empty when FRAME_CLASS does not exist or the firmware
// plugin is neither copter nor rover.
APMAirframeComponentController::APMAirframeComponentController()
    : _frameClassModel(new QmlObjectListModel(this))
    , _diffList(new QmlObjectListModel(this))
{
    if (parameterExists(-1, QStringLiteral("FRAME_CLASS"))) {
        _frameClassFact = getParameterFact(-1, QStringLiteral("FRAME_CLASS"));
        // Keeps the QML engine from taking ownership of the fact and garbage-collecting an object
        // that C++ code still uses.
        QQmlEngine::setObjectOwnership(_frameClassFact, QQmlEngine::CppOwnership);
    }
    if (parameterExists(-1, QStringLiteral("FRAME_TYPE"))) {
        _frameTypeFact = getParameterFact(-1, QStringLiteral("FRAME_TYPE"));
        QQmlEngine::setObjectOwnership(_frameTypeFact, QQmlEngine::CppOwnership);
    }

    // qobject_cast passes a null pointer through, so a missing vehicle ends with both flags false
    // and the early return below.
    auto* vehicle = qobject_cast<Vehicle*>(_vehicle.data());
    FirmwarePlugin* firmware = vehicle ? vehicle->firmwarePlugin() : nullptr;
    const bool copter = qobject_cast<ArduCopterFirmwarePlugin*>(firmware) != nullptr;
    const bool rover  = qobject_cast<ArduRoverFirmwarePlugin*>(firmware) != nullptr;
    if (!_frameClassFact || (!copter && !rover)) {
        return;
    }
    const QStringList  strings = _frameClassFact->enumStrings();
    const QVariantList values  = _frameClassFact->enumValues();
    // Starts at 1, so the first enum entry is not offered. Both counts bound the loop because the
    // two lists are indexed in parallel.
    for (int i = 1; i < strings.count() && i < values.count(); ++i) {
        const int value = values[i].toInt();
        // Applies to copters only; a rover class with the same number would be kept.
        if (copter && value == kHelicopterClass) {
            continue;
        }
        // Inserting at the current count appends, which keeps the enum's order. The model is the
        // parent, so the entries are destroyed with it.
        _frameClassModel->insert(_frameClassModel->count(), new APMFrameClass(strings[i], copter, value, _frameTypeFact, _frameClassModel));
    }
}

APMAirframeComponentController::~APMAirframeComponentController()
{
    // A page closed during a load gives the cursor back.
    _setLoading(false);
}

// --- Frame parameter sets

namespace {

/// A repository file name: relative, of letters, digits and "-_.+/", no empty or dot-dot segment.
bool validParamFileName(const QString& name)
{
    // Both the parameter file name and the release tag pass through here before they go into an
    // address. "Sub/bluerov2-4_0_0.params" is accepted; "/a", "a//b", "a/" and "a/../b" are not.
    if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('/'))) {
        return false;
    }
    // The code limit of 128 is needed because isLetterOrNumber() also accepts letters of other
    // scripts. Characters with a meaning in addresses, such as "?", "#", "%" and ":", fail this
    // test.
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("-_.+/").contains(c)) {
            return false;
        }
    }
    for (const QString& segment : name.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

bool isLoopbackHost(const QString& host)
{
    // Compares text only, without a name lookup, so other spellings of a local address do not
    // count.
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

bool readSmallFile(const QString& fileName, QByteArray& bytes, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = file.errorString();
        return false;
    }
    // Checked before reading so that an oversized file is refused without loading it.
    if (file.size() > APMAirframeComponentController::maxFileBytes) {
        error = QObject::tr("file too large");
        return false;
    }
    // Asks for one byte more than allowed, so that a file which yields more than its earlier size
    // suggested is noticed instead of being cut off silently.
    bytes = file.read(APMAirframeComponentController::maxFileBytes + 1);
    if (bytes.size() > APMAirframeComponentController::maxFileBytes) {
        error = QObject::tr("file too large");
        return false;
    }
    return true;
}

// Tells whether a converted value is NaN or infinite; values of other types than double and float
// cannot be either and pass.
bool nonFinite(const QVariant& value)
{
    // Float has no entry in QVariant::Type, hence the comparison as int with the QMetaType number.
    if (value.type() == QVariant::Double || int(value.type()) == int(QMetaType::Float)) {
        return !std::isfinite(value.toDouble());
    }
    return false;
}

} // namespace

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The early return on
// an unchanged state keeps them balanced, which lets _fail() and the destructor call this without
// knowing the state.
void APMAirframeComponentController::_setLoading(bool loading)
{
    if (_loading == loading) {
        return;
    }
    _loading = loading;
    if (loading) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
    emit loadingChanged();
}

// Ends the load but not the caller, which has to return by itself. Clearing the flag also makes a
// completion signal that arrives afterwards fall through without effect.
void APMAirframeComponentController::_fail(const QString& message)
{
    qCWarning(FactPanelControllerLog) << message;
    VehicleUserFeedback::instance()->showAppMessage(message);
    _setLoading(false);
}

// Checks everything that goes into the request, then starts the first download and returns; the
// rest happens in the completion slots. Differences and errors of an earlier load are dropped even
// if this one fails.
void APMAirframeComponentController::loadParameters(const QString& paramFile)
{
    if (_loading) {
        qCWarning(FactPanelControllerLog) << "Frame parameter load already running, ignored:" << paramFile;
        return;
    }
    clearDiff();
    // Set before the checks, so that each failure below goes through the same change of state and
    // loadingChanged is emitted twice.
    _setLoading(true);

    if (!validParamFileName(paramFile)) {
        _fail(tr("Param file github json download failed: %1").arg(tr("invalid file name '%1'").arg(paramFile)));
        return;
    }
    auto* vehicle = qobject_cast<Vehicle*>(_vehicle.data());
    VyrToolbox* toolbox = vehicle ? vehicle->toolbox() : nullptr;
    FirmwareUpgradeSettings* settings =
        toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->firmwareUpgradeSettings() : nullptr;
    if (!settings) {
        _fail(tr("Param file github json download failed: %1").arg(tr("no vehicle")));
        return;
    }
    QString serverText = settings->frameParamsServer()->rawValue().toString().trimmed();
    // The path appended later begins with a slash, and the check below demands an empty path, so a
    // trailing slash in the setting is removed rather than refused.
    while (serverText.endsWith(QLatin1Char('/'))) {
        serverText.chop(1);
    }
    const QString ref = settings->frameParamsRef()->rawValue().toString().trimmed();
    _server = QUrl(serverText, QUrl::StrictMode);
    // The repository is reached over HTTPS; plain HTTP only to a server on this machine.
    const bool schemeOk = _server.scheme() == QLatin1String("https")
        || (_server.scheme() == QLatin1String("http") && isLoopbackHost(_server.host()));
    if (!_server.isValid() || _server.host().isEmpty() || !schemeOk || !_server.path().isEmpty()
        || _server.hasQuery() || !_server.userInfo().isEmpty()) {
        _fail(tr("Param file github json download failed: %1").arg(tr("invalid repository address '%1'").arg(serverText)));
        return;
    }
    // The tag shares the file name rules but must be a single segment: "v1.0" passes, "a/b" does
    // not.
    if (ref.isEmpty() || !validParamFileName(ref) || ref.contains(QLatin1Char('/'))) {
        _fail(tr("Param file github json download failed: %1").arg(tr("invalid release tag '%1'").arg(ref)));
        return;
    }

    // The two-argument arg() fills both places in one pass, so text from the file name is not
    // searched for place markers. The tag is percent-encoded because it may contain "+", which
    // many servers read as a space in a query.
    const QString path = QString::fromLatin1(contentsPath).arg(paramFile, QString::fromLatin1(QUrl::toPercentEncoding(ref)));
    auto* download = new VyrFileDownload(this);
    connect(download, &VyrFileDownload::downloadComplete, this,
            &APMAirframeComponentController::_githubJsonDownloadComplete);
    if (!download->download(serverText + path)) {
        _fail(tr("Param file github json download failed: %1").arg(tr("the download could not start")));
    }
}

// Second step: takes the address of the real file from the description and starts its download.
void APMAirframeComponentController::_githubJsonDownloadComplete(QString /*remoteFile*/, QString localFile,
                                                                 QString errorMsg)
{
    if (!_loading) {
        return;
    }
    if (!errorMsg.isEmpty()) {
        _fail(tr("Param file github json download failed: %1").arg(errorMsg));
        return;
    }
    QByteArray bytes;
    QString    error;
    if (!readSmallFile(localFile, bytes, error)) {
        _fail(tr("Unable to open github json file %1: %2").arg(localFile, error));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // The contents service answers with an array for a directory, so valid JSON alone is not
    // enough.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        _fail(tr("Unable to open json document %1: %2")
                  .arg(localFile, parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                               : tr("not an object")));
        return;
    }
    // A missing or non-text entry gives an empty string, which is no valid address and ends in the
    // failure below. Ports are compared as written: an explicit 443 against a server address
    // without a port is 443 against -1 and is refused.
    const QString downloadText = document.object().value(QStringLiteral("download_url")).toString();
    const QUrl    downloadUrl(downloadText, QUrl::StrictMode);
    // The file itself must come from the repository's own host, the same way.
    if (!downloadUrl.isValid() || downloadUrl.scheme() != _server.scheme() || downloadUrl.host() != _server.host()
        || downloadUrl.port(-1) != _server.port(-1) || !downloadUrl.userInfo().isEmpty()) {
        _fail(tr("Param file download failed: %1").arg(tr("download address '%1' is not on %2")
                                                            .arg(downloadText, _server.toString())));
        return;
    }
    auto* download = new VyrFileDownload(this);
    connect(download, &VyrFileDownload::downloadComplete, this,
            &APMAirframeComponentController::_paramFileDownloadComplete);
    if (!download->download(downloadUrl.toString())) {
        _fail(tr("Param file download failed: %1").arg(tr("the download could not start")));
    }
}

void APMAirframeComponentController::_paramFileDownloadComplete(QString /*remoteFile*/, QString localFile,
                                                                QString errorMsg)
{
    if (!_loading) {
        return;
    }
    if (!errorMsg.isEmpty()) {
        _fail(tr("Param file download failed: %1").arg(errorMsg));
        return;
    }
    _readParameterFile(localFile);
}

// Collects differences line by line, each line being a name, a comma and a value. A bad line is
// recorded and skipped while the rest is still read, so parametersLoaded can come with both
// differences and errors.
void APMAirframeComponentController::_readParameterFile(const QString& localFile)
{
    QByteArray bytes;
    QString    error;
    if (!readSmallFile(localFile, bytes, error)) {
        _fail(tr("Unable to open downloaded parameter file %1: %2").arg(localFile, error));
        return;
    }
    auto*             vehicle    = qobject_cast<Vehicle*>(_vehicle.data());
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    if (!parameters) {
        _fail(tr("Param file download failed: %1").arg(tr("no vehicle")));
        return;
    }

    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // The split yields one more, empty entry after a final newline, and that entry counts: 5000
    // lines ending in a newline make 5001 and are refused.
    if (lines.count() > maxParameterLines) {
        _fail(tr("Unable to open downloaded parameter file %1: %2").arg(localFile, tr("too many lines")));
        return;
    }
    for (int i = 0; i < lines.count(); ++i) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(','));
        const QString     name   = fields.value(0).trimmed();
        if (fields.count() < 2) {
            _diffErrors.append(tr("Line %1: no value").arg(i + 1));
            continue;
        }
        // Parameters the vehicle does not have are passed over without an error, before their
        // value is looked at.
        if (!parameters->parameterExists(-1, name)) {
            continue;
        }
        Fact*         fact     = parameters->getParameter(-1, name);
        FactMetaData* metaData = fact->metaData();
        QVariant      typedValue;
        QString       errorString;
        // The text is converted to the parameter's own type first, so that the comparison below is
        // between typed values and not between spellings of a number.
        if (!metaData || !metaData->convertAndValidateRaw(fields[1].trimmed(), false, typedValue, errorString)
            || nonFinite(typedValue)) {
            _diffErrors.append(tr("Line %1: %2: %3")
                                   .arg(i + 1)
                                   .arg(name, errorString.isEmpty() ? tr("invalid value") : errorString));
            continue;
        }
        if (fact->readOnly() || fact->rawValue() == typedValue) {
            continue;
        }
        // The entry keeps the typed value for sendDiff() and the text forms for display.
        auto* diff           = new ParameterEditorDiff(_diffList);
        diff->componentId    = fact->componentId();
        diff->name           = name;
        diff->valueType      = fact->type();
        diff->fileValueVar   = typedValue;
        diff->fileValue      = fields[1].trimmed();
        diff->vehicleValue   = fact->enumOrValueString();
        diff->units          = fact->rawUnits();
        _diffList->insert(_diffList->count(), diff);
    }
    // Emitted once for the whole file, after the last error was added.
    emit diffErrorsChanged();
    _setLoading(false);
    emit parametersLoaded();
}

void APMAirframeComponentController::sendDiff()
{
    auto*             vehicle    = qobject_cast<Vehicle*>(_vehicle.data());
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    // With nothing to write, only leftover errors are cleared and the parameters are not read
    // again.
    if (!parameters || _diffList->count() == 0) {
        clearDiff();
        return;
    }
    for (int i = 0; i < _diffList->count(); ++i) {
        auto* diff = qobject_cast<ParameterEditorDiff*>(_diffList->get(i));
        // The parameter is looked up again, as the list may have waited for the user's
        // confirmation for any length of time.
        if (diff && diff->load() && parameters->parameterExists(diff->componentId, diff->name)) {
            parameters->getParameter(diff->componentId, diff->name)->setRawValue(diff->fileValueVar);
        }
    }
    // Deletes the entries, so it has to follow the loop that reads them.
    clearDiff();
    parameters->refreshAllParameters(MAV_COMP_ID_ALL);
}

void APMAirframeComponentController::clearDiff()
{
    _diffList->clearAndDeleteAll();
    // The signal is tied to a real change, so clearing an already empty list stays quiet.
    if (!_diffErrors.isEmpty()) {
        _diffErrors.clear();
        emit diffErrorsChanged();
    }
}
