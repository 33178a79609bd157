#include "logic/serial/SerialPortNames.h"

#include <gtest/gtest.h>

TEST (SerialPortNames, RecognisesTrackerPortNames)
{
    for (const char* name : { "ttyUSB0", "ttyACM12", "ttyAMA0", "rfcomm0", "ttyS3", "cu.usbmodem1421",
                              "cu.Bluetooth-Incoming-Port", "ttyUSB_tracker" })
        EXPECT_TRUE (isSerialPortName (name)) << name;

    for (const char* name : { "tty", "tty0", "tty12", "ttyUSB", "ttyS", "cu.", "console", "ptmx", "null",
                              "pts", "tty.usbmodem1421", "serial", "ttyprintk", "" })
        EXPECT_FALSE (isSerialPortName (name)) << name;
}

TEST (SerialPortNames, NaturalOrder)
{
    EXPECT_TRUE (naturalLess ("ttyACM2", "ttyACM10"));
    EXPECT_FALSE (naturalLess ("ttyACM10", "ttyACM2"));
    EXPECT_TRUE (naturalLess ("ttyACM10", "ttyAMA0"));
    EXPECT_TRUE (naturalLess ("ttyUSB", "ttyUSB0"));
    EXPECT_TRUE (naturalLess ("ttyUSB9", "ttyUSB10a"));
    EXPECT_TRUE (naturalLess ("cu.usbmodem2", "cu.usbmodem11"));

    // Equal by value: a consistent order all the same.
    EXPECT_NE (naturalLess ("ttyS01", "ttyS1"), naturalLess ("ttyS1", "ttyS01"));
    EXPECT_FALSE (naturalLess ("ttyS1", "ttyS1"));
}

TEST (SerialPortNames, SelectsAndOrdersAFoldersEntries)
{
    const std::vector<std::string> entries { "ttyUSB10", "null", "ttyS0", "ttyACM10", "ttyS4", "rfcomm1",
                                             "ttyUSB2", "tty7", "ttyACM2", "ttyAMA0", "cu.usbserial-A1", "ptmx" };

    int asked = 0;
    const auto names = selectSerialPortNames (entries, [&] (const std::string& name)
                                              {
                                                  ++asked;
                                                  EXPECT_TRUE (isLegacyUartName (name)) << name;
                                                  return name == "ttyS4";   // only this UART is fitted
                                              });

    const std::vector<std::string> expected { "cu.usbserial-A1", "rfcomm1", "ttyACM2", "ttyACM10",
                                              "ttyAMA0", "ttyS4", "ttyUSB2", "ttyUSB10" };
    EXPECT_EQ (names, expected);
    EXPECT_EQ (asked, 2);

    EXPECT_TRUE (selectSerialPortNames ({ "ttyS0", "ttyS1" }, nullptr).empty());
}

TEST (SerialPortNames, ADevicesByIdLinkGivesANameAPersonKnows)
{
    const std::pair<const char*, const char*> cases[] {
        { "usb-Arduino_LLC_Arduino_Leonardo-if00", "Arduino Leonardo" },
        { "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FTDI FT232R USB UART" },
        { "usb-1a86_USB_Serial-if00-port0", "1a86 USB Serial" },
        { "usb-Teensyduino_USB_Serial_12345670-if00", "Teensyduino USB Serial" },
        { "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0", "Silicon Labs CP2102 USB" },
        { "usb-Espressif_USB_JTAG_serial_debug_unit_7C:DF:A1:00:11:22-if00", "Espressif USB JTAG" },
        { "usb-Teensy-if00", "Teensy" },
        { "pci-Intel_Serial_Port", "Intel Serial Port" },
        { "usb--if00", "" },
        { "", "" },
    };

    for (const auto& [link, name] : cases)
        EXPECT_EQ (byIdDeviceName (link), name) << link;
}

TEST (SerialPortNames, PortsWithAByIdLinkAreKeptByIt)
{
    const std::vector<std::string> kernelNames { "ttyACM0", "ttyACM1", "ttyUSB0" };
    const auto ports = listSerialPorts ("/dev", kernelNames,
                                        { { "usb-Other_Board_9F31AB77-if00", "ttyACM1" },
                                          { "usb-Arduino_LLC_Arduino_Leonardo-if00", "ttyACM0" },
                                          { "usb-Arduino_LLC_Arduino_Leonardo-if02", "ttyACM0" },   // a second link to it
                                          { "usb-Odd_Driver-if00", "ttyXR0" } });                  // not a serial port name

    ASSERT_EQ (ports.size(), 4u);

    EXPECT_EQ (ports[0].name, "/dev/serial/by-id/usb-Arduino_LLC_Arduino_Leonardo-if00");
    EXPECT_EQ (ports[0].kernelPath, "/dev/ttyACM0");
    EXPECT_EQ (ports[0].label, "Arduino Leonardo (ttyACM0)");

    EXPECT_EQ (ports[1].name, "/dev/serial/by-id/usb-Other_Board_9F31AB77-if00");
    EXPECT_EQ (ports[1].label, "Other Board (ttyACM1)");

    // Without a link: kept by its kernel path, as before.
    EXPECT_EQ (ports[2].name, "/dev/ttyUSB0");
    EXPECT_EQ (ports[2].kernelPath, "/dev/ttyUSB0");
    EXPECT_EQ (ports[2].label, "/dev/ttyUSB0");

    // A link the system made is a serial port, whatever its device's name.
    EXPECT_EQ (ports[3].name, "/dev/serial/by-id/usb-Odd_Driver-if00");
    EXPECT_EQ (ports[3].kernelPath, "/dev/ttyXR0");
    EXPECT_EQ (ports[3].label, "Odd Driver (ttyXR0)");

    // No by-id folder (no udev, or a system without USB serial devices).
    const auto plain = listSerialPorts ("/dev", kernelNames, {});
    ASSERT_EQ (plain.size(), 3u);
    EXPECT_EQ (plain[1].name, "/dev/ttyACM1");
}
