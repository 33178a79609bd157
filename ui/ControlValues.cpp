#include "ui/ControlValues.h"

bool ControlValues::operator== (const ControlValues& other) const
{
    return portListCB == other.portListCB
        && quatsOscActive == other.quatsOscActive
        && rollOscActive == other.rollOscActive
        && pitchOscActive == other.pitchOscActive
        && yawOscActive == other.yawOscActive
        && rpyOscActive == other.rpyOscActive
        && quatsOscAddress == other.quatsOscAddress
        && quatsKey == other.quatsKey
        && rollOscAddress == other.rollOscAddress
        && pitchOscAddress == other.pitchOscAddress
        && yawOscAddress == other.yawOscAddress
        && rpyOscAddress == other.rpyOscAddress
        && rollOscMin == other.rollOscMin
        && pitchOscMin == other.pitchOscMin
        && yawOscMin == other.yawOscMin
        && rollOscMax == other.rollOscMax
        && pitchOscMax == other.pitchOscMax
        && yawOscMax == other.yawOscMax
        && yprOrderCB == other.yprOrderCB
        && ipAddress == other.ipAddress
        && portNumber == other.portNumber;
}
