/*
 * Presents four radio parameters of the vehicle to a QML page as a channel, a data rate and one
 * hexadecimal address. Nothing is cached: getters read the parameters on each call and setters
 * write them. The page refreshes through the parameters' own valueChanged signals, which the
 * constructor connects to the controller's change signals, so a change from elsewhere shows up
 * too. Each access goes through _fact(), whose null result turns reads into 0 or empty text and
 * writes into nothing.
 */
#include "SyslinkComponentController.h"

#include "Fact.h"

namespace {
// The radio's parameters live on the vehicle's default component.
constexpr int kDefaultComponent = -1;

/// The 32 bits of a parameter, whether it is signed or not.
quint32 bits(const Fact* fact)
{
    // Going through a 64-bit integer keeps both kinds intact: a signed -1 and an unsigned
    // 4294967295 both end as 0xFFFFFFFF.
    return static_cast<quint32>(fact->rawValue().toLongLong());
}

/// The 32 bits in the parameter's own type (a signed parameter takes the same bit pattern).
QVariant ofBits(const Fact* fact, quint32 value)
{
    // For example, 0xFFFFFFFE is stored as -2 in a signed parameter and as 4294967294 in an
    // unsigned one.
    return fact->type() == FactMetaData::valueTypeInt32 ? QVariant(static_cast<qint32>(value)) : QVariant(value);
}
}

SyslinkComponentController::SyslinkComponentController()
{
    // The three entries match the 0 to 2 range that setRadioRate() accepts, so a change in their
    // number needs that check changed too.
    _dataRates = QStringList{QStringLiteral("750Kb/s"), QStringLiteral("1Mb/s"), QStringLiteral("2Mb/s")};

    if (Fact* fact = _fact("SLNK_RADIO_CHAN")) {
        connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_channelChanged);
    }
    if (Fact* fact = _fact("SLNK_RADIO_RATE")) {
        connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_rateChanged);
    }
    if (Fact* fact = _fact("SLNK_RADIO_ADDR1")) {
        connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_addressChanged);
    }
    // Both halves lead to the same signal, since the address text is built from the pair.
    if (Fact* fact = _fact("SLNK_RADIO_ADDR2")) {
        connect(fact, &Fact::valueChanged, this, &SyslinkComponentController::_addressChanged);
    }
}

SyslinkComponentController::~SyslinkComponentController() = default;

Fact* SyslinkComponentController::_fact(const char* name)
{
    // Without any vehicle (a page made before one connects) there is nothing to report missing.
    return _vehicle ? getParameterFact(kDefaultComponent, QString::fromLatin1(name)) : nullptr;
}

int SyslinkComponentController::radioChannel()
{
    Fact* fact = _fact("SLNK_RADIO_CHAN");
    return fact ? static_cast<int>(bits(fact)) : 0;
}

void SyslinkComponentController::setRadioChannel(int channel)
{
    if (Fact* fact = _fact("SLNK_RADIO_CHAN")) {
        fact->setRawValue(channel);
    }
}

QString SyslinkComponentController::addressText(quint32 addr1, quint32 addr2)
{
    // Widening before the shift is essential, as shifting a 32-bit value by 32 is undefined. With
    // addr1 0xE7 and addr2 0xE7E7E7E7 the text is "e7e7e7e7e7"; leading zeros are dropped.
    const quint64 address = (quint64(addr1) << 32) | addr2;
    return QString::number(address, 16);
}

bool SyslinkComponentController::parseAddress(const QString& text, quint32& addr1, quint32& addr2)
{
    bool ok = false;
    // Empty text, non-hex characters and values beyond 64 bits clear ok, and the outputs then stay
    // untouched.
    const quint64 address = text.trimmed().toULongLong(&ok, 16);
    if (!ok) {
        return false;
    }
    addr1 = quint32(address >> 32);
    addr2 = quint32(address & 0xFFFFFFFFu);
    return true;
}

QString SyslinkComponentController::radioAddress()
{
    Fact* addr1 = _fact("SLNK_RADIO_ADDR1");
    Fact* addr2 = _fact("SLNK_RADIO_ADDR2");
    if (!addr1 || !addr2) {
        return QString();
    }
    return addressText(bits(addr1), bits(addr2));
}

void SyslinkComponentController::setRadioAddress(const QString& address)
{
    quint32 value1 = 0;
    quint32 value2 = 0;
    if (!parseAddress(address, value1, value2)) {
        // A mistyped address must not move the radio to address 0: the field shows the
        // parameters' address again.
        emit radioAddressChanged();
        return;
    }
    Fact* addr1 = _fact("SLNK_RADIO_ADDR1");
    Fact* addr2 = _fact("SLNK_RADIO_ADDR2");
    // Needs both parameters before writing either, so a missing one can't leave a half-changed
    // address.
    if (addr1 && addr2) {
        addr1->setRawValue(ofBits(addr1, value1));
        addr2->setRawValue(ofBits(addr2, value2));
    }
}

int SyslinkComponentController::radioRate()
{
    Fact* fact = _fact("SLNK_RADIO_RATE");
    return fact ? fact->rawValue().toInt() : 0;
}

void SyslinkComponentController::setRadioRate(int rate)
{
    // Also stops a write that would change nothing. A missing parameter reads as rate 0, so the
    // check below is still needed for 1 and 2.
    if (rate < 0 || rate > 2 || rate == radioRate()) {
        return;
    }
    if (Fact* fact = _fact("SLNK_RADIO_RATE")) {
        fact->setRawValue(rate);
    }
}

void SyslinkComponentController::resetDefaults()
{
    // Each parameter is reset independently, so a missing one doesn't keep the others from their
    // defaults.
    for (const char* name : {"SLNK_RADIO_CHAN", "SLNK_RADIO_RATE", "SLNK_RADIO_ADDR1", "SLNK_RADIO_ADDR2"}) {
        if (Fact* fact = _fact(name)) {
            fact->setRawValue(fact->rawDefaultValue());
        }
    }
}

// The new value is ignored here, because the page reads it again through the getter.
void SyslinkComponentController::_channelChanged(QVariant) { emit radioChannelChanged(); }
void SyslinkComponentController::_addressChanged(QVariant) { emit radioAddressChanged(); }
void SyslinkComponentController::_rateChanged(QVariant)    { emit radioRateChanged(); }
