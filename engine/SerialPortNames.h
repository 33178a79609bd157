#pragma once

#include <functional>
#include <string>
#include <vector>

/*  Which entries of a device folder are serial ports a tracker could be on,
    and their order. Pure, so every rule is tested without real devices.
*/

/** True for the device names listed as serial ports: on Linux ttyUSB*,
    ttyACM*, ttyAMA*, rfcomm* and ttyS*, on macOS cu.* (the call-out devices,
    which open without waiting for carrier).
    [any thread] */
bool isSerialPortName (const std::string& name);

/** True for the legacy UART names (ttyS*), which the kernel creates whether or
    not a port is fitted: they are listed only where a real device stands behind.
    [any thread] */
bool isLegacyUartName (const std::string& name);

/** Natural order: runs of digits compare by value, so ttyACM2 comes before
    ttyACM10. Names equal by value (ttyS01, ttyS1) fall back to plain order.
    [any thread] */
bool naturalLess (const std::string& a, const std::string& b);

/** The serial port names among a folder's entries, in natural order.
    hasRealDevice is asked only about legacy UART names.
    [any thread] */
std::vector<std::string> selectSerialPortNames (std::vector<std::string> entries,
                                                const std::function<bool (const std::string&)>& hasRealDevice);
