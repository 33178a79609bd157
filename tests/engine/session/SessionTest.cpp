#include "engine/session/Session.h"

#include <gtest/gtest.h>

// What the window asks of the session besides running a configuration: when an
// output key that does not parse asks for the alert, and which item of a port
// list shows the port a settings file keeps by name.

TEST (Session, TheBadKeyAlertIsDueOnceForTheEditThatMadeTheKeyBad)
{
    struct Step
    {
        const char* key;
        bool bad, alertDue;
        const char* why;
    };

    // The first apply is the configuration the program starts with.
    const Step steps[] = {
        { "qW, qX", true, false, "a start with a bad key" },
        { "qW, qX, qY, qZ", false, false, "made good" },
        { "qW, qX, qY", true, true, "an edit that makes it bad" },
        { "qW, qX, qY", true, false, "another change, the key as it was" },
        { "qW, qY", true, true, "another bad key" },
        { "qW, -qX, qY, qZ", false, false, "good again" },
    };

    Session session;
    ConfigValues values;
    values.quatsOscActive = true;

    for (const auto& step : steps)
    {
        values.quatsKey = step.key;
        session.apply (values);
        EXPECT_EQ (session.isQuatKeyBad(), step.bad) << step.why;
        EXPECT_EQ (session.isBadKeyAlertDue(), step.alertDue) << step.why;
    }
}

TEST (Session, APortKeptByNameIsTheItemOfItsNameInTheList)
{
    const Session session;
    const juce::StringArray listed { "/dev/serial/by-id/usb-Arduino_Leonardo-if00", "/dev/ttyUSB0", "/dev/ttyS0" };

    struct Case
    {
        const char* name;
        int item;
    };

    // Item IDs are 1, 2, 3 ... in list order; 0 selects nothing.
    for (const auto& c : { Case { "/dev/serial/by-id/usb-Arduino_Leonardo-if00", 1 }, Case { "/dev/ttyUSB0", 2 },
                           Case { "/dev/ttyS0", 3 }, Case { "/dev/ttyACM5", 0 }, Case { "", 0 } })
        EXPECT_EQ (session.portItemFor (c.name, listed), c.item) << c.name;

    EXPECT_EQ (session.portItemFor ("/dev/ttyUSB0", {}), 0) << "an empty list";
}
