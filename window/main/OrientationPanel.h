#pragma once

#include "window/headview/BinauralHeadView.h"
#include "window/main/PanelLook.h"

#include <array>
#include <functional>
#include <optional>

struct MainComponentTestAccess;

/**
    The orientation section: the head as the tracker turns it, the roll, pitch
    and yaw read-outs, and Reset, which it reports.

    [message thread] only.
*/
class OrientationPanel : public juce::Component
{
public:
    /** [message thread] */
    explicit OrientationPanel (const PanelLook&);

    /** [message thread] Reset pressed (only while it is offered). */
    std::function<void()> onReset;

    /** [message thread] Shows the angles in degrees in the read-outs and on the head;
        a read-out whose value did not change is left alone. */
    void showOrientation (float roll, float pitch, float yaw);

    /** [message thread] Offers Reset, or greys it out (no pose to reset to). */
    void offerReset (bool offered);
    /** [message thread] */
    bool isResetOffered() const;

    /** [message thread] */
    void paint (juce::Graphics&) override;
    /** [message thread] */
    void resized() override;

private:
    friend struct MainComponentTestAccess;

    const PanelLook& look;
    juce::TextButton resetButton;
    juce::Label rollLabel, pitchLabel, yawLabel;
    BinauralHeadView headView;

    // The angles last shown by the read-outs: roll, pitch, yaw; empty until the first.
    std::array<std::optional<float>, 3> shownAngles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrientationPanel)
};
