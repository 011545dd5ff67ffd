#include "ProtocolDeviceWait.h"

#include "ProtocolTimeSource.h"

#include <QIODevice>
#include <QThread>

namespace {

/// The longest real wait under a manual source, so that the caller soon looks at the clock
/// the test moves.
constexpr int kManualRealWaitMSecs = 5;

ManualProtocolTimeSource* manualSource()
{
    return dynamic_cast<ManualProtocolTimeSource*>(ProtocolTimeSource::instance());
}

} // namespace

bool protocolWaitForReadyRead(QIODevice& device, int msecs)
{
    msecs = qMax(0, msecs);
    if (manualSource()) {
        return device.waitForReadyRead(qMin(msecs, kManualRealWaitMSecs));
    }
    return device.waitForReadyRead(msecs);
}

void protocolSleep(int msecs)
{
    if (msecs <= 0) {
        return;
    }
    if (ManualProtocolTimeSource* source = manualSource()) {
        source->stall(msecs);
        return;
    }
    QThread::msleep(static_cast<unsigned long>(msecs));
}
