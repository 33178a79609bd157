#pragma once

#include <functional>
#include <string>
#include <utility>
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

/** The device's name, for people, in the name of its link in /dev/serial/by-id
    (udev's "usb-" vendor_model_serial "-if" interface): without the bus, the
    interface, the serial number and a vendor name the model repeats, and short.
    "usb-Arduino_LLC_Arduino_Leonardo-if00" gives "Arduino Leonardo". Empty when
    nothing is left.
    [any thread] */
std::string byIdDeviceName (const std::string& linkName);

/** One serial port as it is listed. */
struct ListedSerialPort
{
    std::string name;         // what it is kept and opened by: its by-id link's path where it has one
    std::string kernelPath;   // the kernel's device, e.g. /dev/ttyACM0
    std::string label;        // what a person reads: "Arduino Leonardo (ttyACM0)", or the kernel path
};

/** The ports of a device folder. kernelNames are its serial port entries, as
    selectSerialPortNames gives them; byIdLinks pairs the name of each link in
    folder/serial/by-id that leads to a device with the name of the device entry
    it leads to (ttyACM0 for "../../ttyACM0"). A port with a by-id link is kept by
    it (the first in natural order when it has several), so another device that
    later gets its kernel name is never taken for it; a by-id link to a device
    whose kernel name is not a serial port name is listed too, after the rest.
    [any thread] */
std::vector<ListedSerialPort> listSerialPorts (const std::string& folder,
                                               const std::vector<std::string>& kernelNames,
                                               std::vector<std::pair<std::string, std::string>> byIdLinks);
