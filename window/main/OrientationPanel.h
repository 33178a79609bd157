#pragma once

#include "window/headview/BinauralHeadView.h"
#include "window/main/PanelLook.h"

/**
    The orientation section: the head as the tracker turns it, the roll, pitch
    and yaw read-outs, and Reset, which reports to the listener given.

    [message thread] only.
*/
class OrientationPanel : public juce::Component
{
public:
    /** [message thread] */
    OrientationPanel (const PanelLook&, juce::Button::Listener&);

    /** [message thread] */
    void paint (juce::Graphics&) override;
    /** [message thread] */
    void resized() override;

    // [message thread] The owner wires these and shows the angles in them.
    juce::TextButton resetButton;
    juce::Label rollLabel, pitchLabel, yawLabel;
    BinauralHeadView headView;

private:
    const PanelLook& look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrientationPanel)
};
