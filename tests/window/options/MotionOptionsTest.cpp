#include "OptionsTestAccess.h"
#include "support/UiTestSupport.h"
#include "logic/config/SettingsStore.h"
#include "logic/motion/RotationMath.h"
#include "logic/status/CalibrationText.h"

#include <EmbeddedResources.h>

#include <map>
#include <thread>

using Access = MainComponentTestAccess;
using Page = OptionsComponent::Page;
using namespace UiTest;

namespace
{
const juce::Colour darkColour { 0xff1d1d1d }, lightColour { 0xffd1dbf4 }, accentColour { 0xff6580c8 };

juce::Font segoe()
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (EmbeddedResources::segoeui_ttf,
                                                                (size_t) EmbeddedResources::segoeui_ttfSize));
}

/** A tracker worn with its sensor turned against the head, feeding the engine as a
    person takes the calibration's steps: about a hundred samples a second in real
    time (the steps go by the samples' arrival), the message loop running between
    them so the window follows. Pitch is the head's nod, down negative. */
class Wearer
{
public:
    Wearer (TrackingEngine& bridgeToFeed, const Quaternion& sensorOnHeadToUse)
        : engine (bridgeToFeed), sensorOnHead (sensorOnHeadToUse)
    {
    }

    /** Holds the head at this pitch until the condition holds; false after the deadline. */
    bool holdUntil (double pitchDegrees, const std::function<bool()>& condition)
    {
        return pumpUntil ([&]
        {
            send (pitchDegrees);
            return condition();
        });
    }

    /** Nods from one pitch to another over about a second. */
    void move (double fromDegrees, double toDegrees)
    {
        for (int i = 1; i <= 100; ++i)
        {
            send (fromDegrees + (toDegrees - fromDegrees) * i / 100.0);
            pumpFor (10);
        }
    }

private:
    void send (double pitchDegrees)
    {
        // The tracker's heading reference is its own: only gravity and the nod count.
        const auto head = Orientation::multiply (Orientation::aboutAxis (2, 70.0), Orientation::aboutAxis (0, pitchDegrees));
        engine.processSample (Orientation::multiply (head, sensorOnHead));
    }

    TrackingEngine& engine;
    const Quaternion sensorOnHead;
};

/** A 45-degree clip on a headband: the sensor's front tipped down against the head's. */
const Quaternion clipOnHeadband = Orientation::aboutAxis (0, -45.0);

/** Where a control lies in the Options component. */
juce::Rectangle<int> placeOf (OptionsComponent& options, juce::Component& control)
{
    return options.getLocalArea (&control, control.getLocalBounds());
}

/** How many pixels of an area are near a colour. */
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            count += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                             + std::abs (p.getBlue() - colour.getBlue())
                         < 40;
        }

    return count;
}

/** Kept beside the test binary for a person to look at; the checks are on the pixels. */
void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    // Beside the binary, whatever folder the test is started from (never the source tree).
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    EXPECT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream)) << file.getFullPathName();
}

class MotionOptionsTest : public ::testing::Test
{
protected:
    void TearDown() override { closeMessageBoxes(); }

    std::unique_ptr<MainComponent> makeComponent()
    {
        return std::make_unique<MainComponent> (settings.folder, presets.folder);
    }

    /** The Options window's content, the window opened at the mounting page. */
    static OptionsComponent& openAtMounting (MainComponent& c)
    {
        c.showOptions();
        auto& options = Access::optionsWindow (c)->getOptions();
        Options::pageButton (options, Page::mounting).triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return options.getPage() == Page::mounting; }));
        return options;
    }

    /** Waits until the delayed write has put this value in the settings file. */
    bool fileHolds (const juce::String& key, const juce::String& value) const
    {
        return pumpUntil ([&] { return valueOf (readSettingsFile (settingsFile()), key) == value; });
    }

    juce::File settingsFile() const { return settings.folder.getChildFile (SettingsStore::fileName); }

    TempFolder settings, presets;
};
} // namespace

TEST (CalibrationText, EachStepHasItsPromptAndItsButtons)
{
    using Actions = CalibrationText::Actions;
    using Step = CalibrationSteps::Step;

    const auto found = Orientation::aboutAxis (2, 90.0);

    struct Case
    {
        bool active;
        Step step;
        double depth;
        MountingCalibration::Result result;
        juce::String prompt;
        juce::String detail;
        Actions actions;
    };

    const Case cases[] = {
        { false, Step::lookAhead, 0.0, {}, "",
          "Finds how the tracker sits on the head: wear it, look ahead, then nod.", Actions::none },
        // A finished calibration that was cancelled shows nothing of its result.
        { false, Step::finished, 0.0, { true, found, {} }, "",
          "Finds how the tracker sits on the head: wear it, look ahead, then nod.", Actions::none },
        { true, Step::lookAhead, 0.0, {}, "Look straight ahead and hold still",
          "The nod comes next, once the head is still.", Actions::cancel },
        { true, Step::nod, 0.0, {}, "Nod slowly down and back up", "Down by 0 degrees so far (at least 10).", Actions::cancel },
        { true, Step::nod, 12.6, {}, "Nod slowly down and back up", "Down by 13 degrees so far (at least 10).", Actions::cancel },
        { true, Step::finished, 20.0, { true, found, {} }, MountingCalibration::describe (found),
          "Keep applies it to every sample; Cancel leaves the mounting as it was.", Actions::keepOrCancel },
        { true, Step::finished, 5.0, { false, {}, "nod further" }, "nod further", "Not kept. Try again, or Cancel.",
          Actions::retryOrCancel },
        { true, Step::finished, 20.0, { false, {}, "keep your head level while nodding" },
          "keep your head level while nodding", "Not kept. Try again, or Cancel.", Actions::retryOrCancel },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prompt + " " + c.detail);
        TrackingEngine::CalibrationState state;
        state.active = c.active;
        state.step = c.step;
        state.nodDepthDegrees = c.depth;
        state.result = c.result;

        const auto panel = CalibrationText::forState (state);
        EXPECT_EQ (panel.prompt, c.prompt);
        EXPECT_EQ (panel.detail, c.detail);
        EXPECT_EQ (panel.actions, c.actions);
    }
}

TEST (CalibrationText, AKeptMountingInWords)
{
    const auto turned = Orientation::aboutAxis (0, -45.0);

    EXPECT_EQ (CalibrationText::mountingInWords (""), "none");
    EXPECT_EQ (CalibrationText::mountingInWords ("1, 0, 0, 0"), "sensor aligned with the head");
    EXPECT_EQ (CalibrationText::mountingInWords (EngineSettings::mountingText (turned)), MountingCalibration::describe (turned));
    EXPECT_EQ (CalibrationText::mountingInWords ("1, 2"), "none: the stored value is not a rotation");
}

TEST (OptionsComponent, EachPageShowsOnlyItsOwnControlsInsideTheWindow)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    EXPECT_EQ (options.getPage(), Page::general);
    EXPECT_LE (options.getHeight(), 720) << "fits a small screen";

    std::map<juce::Component*, Page> seenOn;

    for (auto page : { Page::general, Page::mounting, Page::motion })
    {
        SCOPED_TRACE ((int) page);
        options.showPage (page);
        EXPECT_TRUE (Options::pageButton (options, page).getToggleState());
        saveScreenshot (options.createComponentSnapshot (options.getLocalBounds()),
                        "options-page-" + juce::String ((int) page + 1));
        std::vector<juce::Rectangle<int>> placed;

        for (auto* child : options.getChildren())
        {
            if (! child->isVisible())
                continue;

            EXPECT_TRUE (options.getLocalBounds().reduced (5).contains (child->getBounds())) << child->getName();

            for (const auto& other : placed)
                EXPECT_FALSE (child->getBounds().intersects (other)) << child->getName() << " " << child->getBounds().toString();

            placed.push_back (child->getBounds());

            // A control belongs to one page only (the page buttons to all).
            const auto isPageButton = child == &Options::pageButton (options, Page::general)
                                   || child == &Options::pageButton (options, Page::mounting)
                                   || child == &Options::pageButton (options, Page::motion);

            if (! isPageButton)
            {
                EXPECT_EQ (seenOn.count (child), 0u) << child->getName();
                seenOn[child] = page;
            }
        }
    }

    // From the keyboard: Tab reaches every motion control on its page, and none on another.
    ConfigValues values;
    values.smoothing = SmoothingStrength::custom;
    values.driftPull = true;
    options.write (values);
    const std::vector<juce::Component*> motionControls {
        &Options::smoothing (options), &Options::smoothingMinCutoff (options), &Options::smoothingBeta (options),
        &Options::driftPull (options), &Options::driftWindow (options), &Options::driftTimeConstant (options),
        &Options::sendRateLimit (options), &Options::prediction (options)
    };

    for (auto page : { Page::general, Page::motion })
    {
        options.showPage (page);
        const auto reached = options.createKeyboardFocusTraverser()->getAllComponents (&options);
        EXPECT_NE (std::find (reached.begin(), reached.end(), &Options::pageButton (options, Page::mounting)), reached.end());

        for (auto* control : motionControls)
            EXPECT_EQ (std::find (reached.begin(), reached.end(), control) != reached.end(), page == Page::motion)
                << control->getName();
    }

    // The calibration's own buttons show only while it runs.
    options.showPage (Page::mounting);
    EXPECT_TRUE (Options::calibrate (options).isVisible());
    EXPECT_FALSE (Options::cancel (options).isVisible());
    EXPECT_FALSE (Options::keep (options).isVisible());
    EXPECT_FALSE (Options::tryAgain (options).isVisible());

    for (auto field : { &ConfigFields::mountingRotation, &ConfigFields::smoothing, &ConfigFields::smoothingMinCutoff,
                        &ConfigFields::driftPull, &ConfigFields::sendRateLimit, &ConfigFields::prediction })
        EXPECT_EQ (seenOn.at (options.find (*field)), field == &ConfigFields::mountingRotation ? Page::mounting : Page::motion)
            << field->key;
}

TEST (OptionsComponent, TheExpertNumbersApplyToCustomAndShowTheNumbersInForce)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    int changes = 0;
    options.onChange = [&changes] { ++changes; };

    const auto hints = [] (OneEuroFilter::Strength s)
    {
        const auto numbers = OneEuroFilter::settingsFor (s);
        return std::pair<double, double> { numbers.minCutoffHz, numbers.beta };
    };

    struct Case
    {
        int choice;
        bool enabled;
        std::pair<double, double> hint;
    };

    const Case cases[] = { { 1, false, hints (OneEuroFilter::Strength::medium) },
                           { 2, false, hints (OneEuroFilter::Strength::light) },
                           { 3, false, hints (OneEuroFilter::Strength::medium) },
                           { 4, false, hints (OneEuroFilter::Strength::strong) },
                           { 5, true, hints (OneEuroFilter::Strength::medium) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.choice);
        ConfigValues values;
        values.smoothing = (SmoothingStrength) c.choice;
        options.write (values);

        for (auto* field : { &Options::smoothingMinCutoff (options), &Options::smoothingBeta (options) })
            EXPECT_EQ (field->isEnabled(), c.enabled);

        EXPECT_NEAR (Options::smoothingMinCutoff (options).getHint().getDoubleValue(), c.hint.first, 1e-3);
        EXPECT_NEAR (Options::smoothingBeta (options).getHint().getDoubleValue(), c.hint.second, 1e-3);
    }

    // The drift's numbers apply while it is on; the defaults show in the empty fields.
    ConfigValues values;
    options.write (values);
    EXPECT_FALSE (Options::driftWindow (options).isEnabled());
    EXPECT_EQ (Options::driftWindow (options).getHint(), "15");
    EXPECT_EQ (Options::driftTimeConstant (options).getHint(), "60");
    EXPECT_EQ (Options::sendRateLimit (options).getHint(), "every sample");
    EXPECT_EQ (Options::prediction (options).getHint(), "off");
    EXPECT_FALSE (Options::clearMounting (options).isEnabled()) << "nothing to clear";

    values.driftPull = true;
    values.mountingRotation = "1, 0, 0, 0";
    options.write (values);
    EXPECT_TRUE (Options::driftWindow (options).isEnabled());
    EXPECT_TRUE (Options::driftTimeConstant (options).isEnabled());
    EXPECT_TRUE (Options::clearMounting (options).isEnabled());
    EXPECT_EQ (changes, 0) << "the program's own showing is no edit";

    // Numbers only, as typed.
    auto& field = Options::sendRateLimit (options);
    field.showEditor();
    ASSERT_NE (field.getCurrentTextEditor(), nullptr);
    field.getCurrentTextEditor()->insertTextAtCaret ("6x0.5/s");
    field.hideEditor (false);
    EXPECT_EQ (field.getText(), "60.5");
    EXPECT_EQ (changes, 1);
}

TEST_F (MotionOptionsTest, TheWindowShowsTheThreePromptsAndKeepStoresTheMountingFound)
{
    const auto expectedWords = MountingCalibration::describe (RotationMath::conjugate (clipOnHeadband));
    juce::String kept;

    {
        auto c = makeComponent();
        auto& engine = Access::engine (*c);
        auto& options = openAtMounting (*c);
        auto& prompt = Options::calibrationPrompt (options);
        auto& detail = Options::calibrationDetail (options);
        EXPECT_EQ (Options::mounting (options).getText(), "");

        Options::calibrate (options).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return prompt.getText() == "Look straight ahead and hold still"; })) << prompt.getText();
        EXPECT_TRUE (engine.getCalibration().active);
        const auto lookAhead = options.createComponentSnapshot (options.getLocalBounds());

        Wearer wearer (engine, clipOnHeadband);
        ASSERT_TRUE (wearer.holdUntil (0.0, [&] { return prompt.getText() == "Nod slowly down and back up"; })) << prompt.getText();
        wearer.move (0.0, -20.0);
        ASSERT_TRUE (wearer.holdUntil (-20.0, [&] { return detail.getText() == "Down by 20 degrees so far (at least 10)."; }))
            << detail.getText();
        const auto nod = options.createComponentSnapshot (options.getLocalBounds());

        wearer.move (-20.0, 0.0);
        ASSERT_TRUE (wearer.holdUntil (0.0, [&] { return Options::keep (options).isVisible(); })) << prompt.getText();
        EXPECT_EQ (prompt.getText(), expectedWords);
        EXPECT_TRUE (Options::cancel (options).isVisible());
        EXPECT_FALSE (Options::tryAgain (options).isVisible());
        const auto result = options.createComponentSnapshot (options.getLocalBounds());

        saveScreenshot (lookAhead, "calibration-1-look-ahead");
        saveScreenshot (nod, "calibration-2-nod");
        saveScreenshot (result, "calibration-3-result");

        // Each prompt is drawn, in the window's light text, and each differs from the others.
        const auto promptArea = placeOf (options, prompt);
        const auto keepArea = placeOf (options, Options::keep (options)).reduced (2);
        const auto cancelArea = placeOf (options, Options::cancel (options)).reduced (2);

        for (const auto* shot : { &lookAhead, &nod, &result })
        {
            EXPECT_GT (pixelsNear (*shot, promptArea, lightColour), 30);
            EXPECT_GT (pixelsNear (*shot, cancelArea, accentColour), cancelArea.getWidth() * cancelArea.getHeight() / 2)
                << "Cancel is offered at every step";
        }

        EXPECT_EQ (pixelsNear (lookAhead, keepArea, accentColour), 0) << "no Keep before a result";
        EXPECT_EQ (pixelsNear (nod, keepArea, accentColour), 0);
        EXPECT_GT (pixelsNear (result, keepArea, accentColour), keepArea.getWidth() * keepArea.getHeight() / 2);

        const auto differs = [&promptArea] (const juce::Image& a, const juce::Image& b)
        {
            for (int y = promptArea.getY(); y < promptArea.getBottom(); ++y)
                for (int x = promptArea.getX(); x < promptArea.getRight(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        return true;

            return false;
        };

        EXPECT_TRUE (differs (lookAhead, nod));
        EXPECT_TRUE (differs (nod, result));
        EXPECT_TRUE (differs (lookAhead, result));

        // Keep stores the mounting found, applies it and ends the calibration.
        Options::keep (options).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return ! engine.getCalibration().active && prompt.getText().isEmpty(); }));
        kept = Options::mounting (options).getText();
        const auto rotation = EngineSettings::readMounting (kept);
        ASSERT_TRUE (rotation.has_value()) << kept;
        EXPECT_LT (juce::radiansToDegrees (RotationMath::angleBetween (*rotation, RotationMath::conjugate (clipOnHeadband))), 0.5);
        EXPECT_EQ (Access::config (*c).mountingRotation, kept);
        EXPECT_FALSE (Options::keep (options).isVisible());
        EXPECT_TRUE (Options::clearMounting (options).isEnabled());
        ASSERT_TRUE (fileHolds ("mountingRotation", kept));
    }

    // A restart applies it at once and shows it in words.
    auto c = makeComponent();
    EXPECT_EQ (Access::config (*c).mountingRotation, kept);
    auto& options = openAtMounting (*c);
    EXPECT_EQ (Options::mounting (options).getText(), kept);
    EXPECT_EQ (CalibrationText::mountingInWords (kept), expectedWords);
}

TEST_F (MotionOptionsTest, CancelAndARefusedNodStoreNothing)
{
    writeSettingsFile (settingsFile(), { { "ipAddress", "127.0.0.1" }, { "portNumber", "9" }, { "loadSettingsFile", "1" } });
    auto c = makeComponent();
    auto& engine = Access::engine (*c);
    auto& options = openAtMounting (*c);
    auto& prompt = Options::calibrationPrompt (options);
    Wearer wearer (engine, clipOnHeadband);

    // A good result, cancelled.
    Options::calibrate (options).triggerClick();
    ASSERT_TRUE (wearer.holdUntil (0.0, [&] { return prompt.getText() == "Nod slowly down and back up"; })) << prompt.getText();
    wearer.move (0.0, -20.0);
    wearer.move (-20.0, 0.0);
    ASSERT_TRUE (wearer.holdUntil (0.0, [&] { return Options::keep (options).isVisible(); })) << prompt.getText();
    Options::cancel (options).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.getCalibration().active && prompt.getText().isEmpty(); }));
    EXPECT_EQ (Options::mounting (options).getText(), "");

    // A nod too small: the reason, Try again and Cancel, and no Keep.
    Options::calibrate (options).triggerClick();
    ASSERT_TRUE (wearer.holdUntil (0.0, [&] { return prompt.getText() == "Nod slowly down and back up"; })) << prompt.getText();
    wearer.move (0.0, -5.0);
    wearer.move (-5.0, 0.0);
    ASSERT_TRUE (wearer.holdUntil (0.0, [&] { return prompt.getText() == "nod further"; })) << prompt.getText();
    EXPECT_TRUE (Options::tryAgain (options).isVisible());
    EXPECT_TRUE (Options::cancel (options).isVisible());
    EXPECT_FALSE (Options::keep (options).isVisible());

    // Try again starts over at the first step.
    const auto starts = engine.getCalibration().startCount;
    Options::tryAgain (options).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return prompt.getText() == "Look straight ahead and hold still"; })) << prompt.getText();
    EXPECT_EQ (engine.getCalibration().startCount, starts + 1);
    Options::cancel (options).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.getCalibration().active; }));

    // Nothing was stored: a later change is saved, the mounting still empty.
    Options::pageButton (options, Page::motion).triggerClick();
    Options::driftPull (options).triggerClick();
    ASSERT_TRUE (fileHolds ("driftPull", "1"));
    EXPECT_EQ (valueOf (readSettingsFile (settingsFile()), "mountingRotation"), "");
    EXPECT_EQ (Access::config (*c).mountingRotation, "");
}

TEST_F (MotionOptionsTest, AStartFromTheTrackerPortOpensTheWindowAtTheCalibrationAndClosingItCancels)
{
    auto c = makeComponent();
    auto& engine = Access::engine (*c);
    ASSERT_EQ (Access::optionsWindow (*c), nullptr);

    // As "/bridge/calibrate" does, from the input's thread.
    std::thread ([&engine] { engine.startCalibration(); }).join();

    ASSERT_TRUE (pumpUntil ([&] { return Access::optionsWindow (*c) != nullptr && Access::optionsWindow (*c)->isVisible(); }));
    auto& options = Access::optionsWindow (*c)->getOptions();
    EXPECT_EQ (options.getPage(), Page::mounting);
    ASSERT_TRUE (pumpUntil ([&] { return Options::calibrationPrompt (options).getText() == "Look straight ahead and hold still"; }));
    EXPECT_TRUE (pumpUntil ([&] { return Options::cancel (options).hasKeyboardFocus (false); })) << "Return or Space cancels";

    // Closed part way: the calibration ends with it.
    Access::optionsWindow (*c)->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.getCalibration().active; }));

    // With the window open at another page, a start turns it to the calibration.
    c->showOptions();
    Options::pageButton (options, Page::motion).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return options.getPage() == Page::motion; }));
    std::thread ([&engine] { engine.startCalibration(); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return options.getPage() == Page::mounting; }));
    ASSERT_TRUE (pumpUntil ([&] { return Options::calibrationPrompt (options).getText() == "Look straight ahead and hold still"; }));
    EXPECT_TRUE (engine.getCalibration().active);
}

TEST_F (MotionOptionsTest, EveryMotionSettingIsSavedAtOnceAndSurvivesARestart)
{
    const auto stored = EngineSettings::mountingText (Orientation::aboutAxis (2, 90.0));
    writeSettingsFile (settingsFile(), { { "ipAddress", "127.0.0.1" }, { "portNumber", "9" },
                                         { "mountingRotation", stored }, { "loadSettingsFile", "1" } });

    {
        auto c = makeComponent();
        auto& options = openAtMounting (*c);
        EXPECT_EQ (Options::mounting (options).getText(), stored);

        // Each written through its control, as a person does.
        Options::clearMounting (options).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return Options::mounting (options).getText().isEmpty(); }));

        Options::pageButton (options, Page::motion).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return options.getPage() == Page::motion; }));
        Options::smoothing (options).setSelectedId ((int) SmoothingStrength::custom, juce::sendNotificationSync);
        ASSERT_TRUE (Options::smoothingMinCutoff (options).isEnabled());
        Options::smoothingMinCutoff (options).setText ("0.5", juce::sendNotificationSync);
        Options::smoothingBeta (options).setText ("0.02", juce::sendNotificationSync);
        Options::driftPull (options).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return Options::driftWindow (options).isEnabled(); }));
        Options::driftWindow (options).setText ("10", juce::sendNotificationSync);
        Options::driftTimeConstant (options).setText ("120", juce::sendNotificationSync);
        Options::sendRateLimit (options).setText ("60", juce::sendNotificationSync);
        Options::prediction (options).setText ("40", juce::sendNotificationSync);

        Options::pageButton (options, Page::general).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return options.getPage() == Page::general; }));
        auto& rows = Options::receivers (options);
        Rows::host (rows, 1).setText ("127.0.0.1", juce::sendNotificationSync);
        Rows::port (rows, 1).setText ("9100", juce::sendNotificationSync);
        Rows::rate (rows, 1).setText ("30", juce::sendNotificationSync);

        // Each in the engine's hands at once, and in the file after the delayed write.
        const auto& config = Access::config (*c);
        EXPECT_EQ (config.mountingRotation, "");
        EXPECT_EQ (config.sendRateLimit, "60");
        const auto motion = EngineSettings::toMotionSettings (config);
        EXPECT_FALSE (motion.mounting.has_value());
        EXPECT_TRUE (motion.smoothingEnabled);
        EXPECT_DOUBLE_EQ (motion.smoothing.minCutoffHz, 0.5);
        EXPECT_DOUBLE_EQ (motion.smoothing.beta, 0.02);
        EXPECT_TRUE (motion.drift.enabled);
        EXPECT_DOUBLE_EQ (motion.drift.windowDegrees, 10.0);
        EXPECT_DOUBLE_EQ (motion.drift.timeConstantSeconds, 120.0);
        EXPECT_DOUBLE_EQ (motion.predictionSeconds, 0.04);

        ASSERT_TRUE (pumpUntil ([&]
        {
            const auto file = readSettingsFile (settingsFile());
            return valueOf (file, "sendRateLimit") == "60" && Receivers::read (valueOf (file, "receivers")).rows.size() == 2;
        }));

        const auto file = readSettingsFile (settingsFile());
        EXPECT_EQ (valueOf (file, "mountingRotation"), "");
        EXPECT_EQ (valueOf (file, "smoothing"), "5");
        EXPECT_EQ (valueOf (file, "smoothingMinCutoff"), "0.5");
        EXPECT_EQ (valueOf (file, "smoothingBeta"), "0.02");
        EXPECT_EQ (valueOf (file, "driftPull"), "1");
        EXPECT_EQ (valueOf (file, "driftWindow"), "10");
        EXPECT_EQ (valueOf (file, "driftTimeConstant"), "120");
        EXPECT_EQ (valueOf (file, "prediction"), "40");
        EXPECT_EQ (Receivers::read (valueOf (file, "receivers")).rows[1].rate, "30");
    }

    // Restarted: applied before the window opens, and shown in it.
    auto c = makeComponent();
    EXPECT_EQ (Access::config (*c).smoothingBeta, "0.02");
    EXPECT_EQ (Access::config (*c).sendRateLimit, "60");
    c->showOptions();
    auto& options = Access::optionsWindow (*c)->getOptions();
    EXPECT_EQ (Options::mounting (options).getText(), "");
    EXPECT_FALSE (Options::clearMounting (options).isEnabled());
    EXPECT_EQ (Options::smoothing (options).getText(), "custom");
    EXPECT_EQ (Options::smoothingMinCutoff (options).getText(), "0.5");
    EXPECT_EQ (Options::smoothingBeta (options).getText(), "0.02");
    EXPECT_TRUE (Options::driftPull (options).getToggleState());
    EXPECT_EQ (Options::driftWindow (options).getText(), "10");
    EXPECT_EQ (Options::driftTimeConstant (options).getText(), "120");
    EXPECT_EQ (Options::sendRateLimit (options).getText(), "60");
    EXPECT_EQ (Options::prediction (options).getText(), "40");
    EXPECT_EQ (Rows::rate (Options::receivers (options), 1).getText(), "30");
    EXPECT_EQ (Rows::port (Options::receivers (options), 1).getText(), "9100");
}
