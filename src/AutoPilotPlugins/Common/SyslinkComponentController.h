#pragma once

#include "FactPanelController.h"

#include <QStringList>
#include <QVariant>

/// The Syslink radio page's controller: channel, address and data rate of a Crazyflie's radio
/// (SLNK_RADIO_* of the vehicle's default component).
class SyslinkComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(int          radioChannel    READ radioChannel   WRITE setRadioChannel   NOTIFY radioChannelChanged)
    Q_PROPERTY(QString      radioAddress    READ radioAddress   WRITE setRadioAddress   NOTIFY radioAddressChanged)
    Q_PROPERTY(int          radioRate       READ radioRate      WRITE setRadioRate      NOTIFY radioRateChanged)
    Q_PROPERTY(QStringList  radioRates      READ radioRates                             CONSTANT)

public:
    SyslinkComponentController();
    ~SyslinkComponentController() override;

    Q_INVOKABLE void resetDefaults();

    int         radioChannel();
    QString     radioAddress();
    int         radioRate();
    QStringList radioRates() const  { return _dataRates; }

    void setRadioChannel(int channel);
    /// A text that is not a hexadecimal number of at most 64 bits changes nothing.
    void setRadioAddress(const QString& address);
    void setRadioRate(int rate);

    /// The address text of the two address parameters: ADDR1 * 2^32 + ADDR2 in lower-case hex.
    static QString addressText(quint32 addr1, quint32 addr2);
    /// The two parameter values of an address text; false for a text that is not hexadecimal.
    static bool parseAddress(const QString& text, quint32& addr1, quint32& addr2);

signals:
    void radioChannelChanged();
    void radioAddressChanged();
    void radioRateChanged();

private slots:
    void _channelChanged(QVariant value);
    void _addressChanged(QVariant value);
    void _rateChanged(QVariant value);

private:
    Fact* _fact(const char* name);

    QStringList _dataRates;
};
