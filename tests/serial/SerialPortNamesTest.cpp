#include "engine/SerialPortNames.h"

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
