#pragma once

#include <QByteArray>

#include "VyrToolbox.h"

class LinkInterface;

class MAVLinkProtocol : public VyrTool
{
    Q_OBJECT

public:
    MAVLinkProtocol(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

public slots:
    // Filled in by the protocol work: parse a link's bytes, log the bytes a link sent.
    void receiveBytes(LinkInterface* link, QByteArray bytes);
    void logSentBytes(LinkInterface* link, QByteArray bytes);
};
