#include "EndToEndFixture.h"
#include "window/options/OptionsComponent.h"

#include <juce_osc/juce_osc.h>

using namespace EndToEnd;

// The Motion page's plot in the running program: a known motion sent to its
// tracker port on loopback, the two traces photographed where their angles put them.

namespace
{
/** Where the plot is in the Options window, laid out as the program lays it out. */
MotionPlot::Area plotArea()
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, {}, {});
    const auto b = options.getMotionPlot().getBounds().toFloat();
    return { b.getX(), b.getY(), b.getWidth(), b.getHeight() };
}

/** Whether a column shows a theme colour within two pixels of a row. */
bool showsAt (const juce::Image& image, int x, float row, juce::Colour colour)
{
    for (int y = (int) std::floor (row) - 2; y <= (int) std::ceil (row) + 2; ++y)
        if (nearestThemeColour (image.getPixelAt (x, y)) == colour)
            return true;

    return false;
}

struct Trace
{
    const char* what;
    MotionPlot::Angle angle;
    float halfRange, degrees;
    juce::Colour colour;
    bool shown;   // false: must not show there
};

/** The traces a picture of the Options window misses, one a line; empty when all show. */
juce::String missing (const juce::Image& options, const std::vector<Trace>& traces)
{
    if (! options.isValid())
        return "no picture of the Options window";

    const auto whole = plotArea();
    juce::String wrong;

    for (const auto& t : traces)
    {
        const auto strip = MotionPlot::stripArea (whole, t.angle);

        // Within the last three seconds, all held at these angles.
        for (const auto secondsAgo : { 0.5, 1.5, 2.5 })
        {
            const auto x = (int) MotionPlot::xFor (-secondsAgo, 0.0, strip);
            const auto y = MotionPlot::yFor (t.degrees, t.halfRange, strip);

            if (showsAt (options, x, y, t.colour) != t.shown)
                wrong << t.what << (t.shown ? " missing" : " drawn") << " at " << x << ", " << juce::roundToInt (y) << "\n";
        }
    }

    return wrong;
}
} // namespace

TEST_F (EndToEndTest, TheMotionPageDrawsTheMotionAsTheTrackerSentItAndAsItGoesOut)
{
    // Light smoothing on: settled at rest, out is exactly in less the Reset reference.
    writeSettings ({}, { { "smoothing", "2" } });
    OutputListener listener;
    ASSERT_TRUE (listener.connected);
    startAndExpectWindow();
    ASSERT_TRUE (program->clickOnce (oscButtonCentre, [this] { return oscIsOn (program->screenshot()); }));

    juce::OSCSender tracker;
    ASSERT_TRUE (tracker.connect ("127.0.0.1", 8888));
    const auto send = [&tracker] (float yaw) { tracker.send ("/bridge/ypr", yaw, 0.0f, 0.0f); };

    // Nothing listens on 8888 until the click is handled: send until a sample came through.
    ASSERT_TRUE (waitFor ([&]
    {
        send (30.0f);
        const auto got = listener.latest();
        return got.count ("/y") > 0 && near (got.at ("/y"), { 30.0f });
    }, 20000, 50));

    // The Options window at its Motion page (the page's button lit).
    const auto optionsWindow = [this]
    {
        return run ({ "xdotool", "search", "--all", "--onlyvisible", "--pid", juce::String (program->processId()),
                      "--name", "^Vantorel Options$" })
            .trim();
    };

    ASSERT_TRUE (program->clickOnce (optionsButtonCentre, [&] { return optionsWindow().isNotEmpty(); }));
    const auto options = optionsWindow();
    const juce::Point<int> motionButton { 245, 25 };
    const auto motionShown = [&]
    {
        const auto shot = program->screenshotOfWindow (options);
        return shot.isValid() && nearestThemeColour (shot.getPixelAt (motionButton.x - 30, 15)) == onColour;
    };

    ASSERT_TRUE (waitFor ([&] { return program->screenshotOfWindow (options).isValid(); }));
    run ({ "xdotool", "mousemove", "--window", options, juce::String (motionButton.x), juce::String (motionButton.y),
           "click", "1" });
    program->parkPointer();
    ASSERT_TRUE (waitFor (motionShown)) << "the Motion page did not show after one click on its button";

    // The head looks 30 degrees right, Reset there, turns slowly on to 40 and holds it
    // for three seconds, at 50 samples a second: in shows 40, out 10.
    send (30.0f);
    tracker.send (juce::OSCMessage ("/bridge/reset"));

    for (int i = 0; i <= 50; ++i)
    {
        send (30.0f + 0.2f * (float) i);
        juce::Thread::sleep (20);
    }

    for (int i = 0; i < 150; ++i)
    {
        send (40.0f);
        juce::Thread::sleep (20);
    }

    ASSERT_TRUE (waitFor ([&] { const auto got = listener.latest(); return got.count ("/y") > 0 && std::abs (got.at ("/y")[0] - 10.0f) < 0.01f; }))
        << "the program did not settle at yaw 10";

    // Yaw holds 40 and 10 in its +-45 scale; pitch and roll are 0 in both, out over in.
    const std::vector<Trace> expected {
        { "yaw in", MotionPlot::Angle::yaw, 45.0f, 40.0f, accentColour, true },
        { "yaw out", MotionPlot::Angle::yaw, 45.0f, 10.0f, onColour, true },
        { "yaw out at in's angle", MotionPlot::Angle::yaw, 45.0f, 40.0f, onColour, false },
        { "yaw in at out's angle", MotionPlot::Angle::yaw, 45.0f, 10.0f, accentColour, false },
        { "pitch out", MotionPlot::Angle::pitch, 5.0f, 0.0f, onColour, true },
        { "roll out", MotionPlot::Angle::roll, 5.0f, 0.0f, onColour, true },
    };

    juce::Image shot;
    const auto drawn = waitFor ([&]
    {
        shot = program->screenshotOfWindow (options);
        return missing (shot, expected).isEmpty();
    });

    EXPECT_TRUE (drawn) << missing (shot, expected);
}
