#pragma once

#include "window/options/OptionsComponent.h"

/** Reaches the Options window's controls the way a person would see them. */
struct OptionsComponentTestAccess
{
    /** A control the window made from its field's description. */
    template <typename Control>
    static Control& made (OptionsComponent& o, const FieldSpec& field)
    {
        auto* control = dynamic_cast<Control*> (o.find (field));
        jassert (control != nullptr);
        return *control;
    }

    static juce::ComboBox& inputKeyChoice (OptionsComponent& o)  { return o.inputKeyChoice; }
    static juce::Label& inputKey (OptionsComponent& o)           { return o.inputKey; }
    static juce::Label& inputKeyStatus (OptionsComponent& o)     { return o.inputKeyStatus; }
    static juce::TextButton& resetYawOnly (OptionsComponent& o)  { return made<juce::TextButton> (o, ConfigFields::resetYawOnly); }
    static ReceiverRows& receivers (OptionsComponent& o)         { return o.receivers; }

    static juce::TextButton& pageButton (OptionsComponent& o, OptionsComponent::Page p)   { return o.pageButtons[(size_t) p]; }
    static juce::Label& mounting (OptionsComponent& o)           { return o.mounting; }
    static juce::TextButton& calibrate (OptionsComponent& o)     { return o.calibrate; }
    static juce::TextButton& clearMounting (OptionsComponent& o) { return o.clearMounting; }
    static juce::TextButton& keep (OptionsComponent& o)          { return o.calibrationPanel.keep; }
    static juce::TextButton& tryAgain (OptionsComponent& o)      { return o.calibrationPanel.tryAgain; }
    static juce::TextButton& cancel (OptionsComponent& o)        { return o.calibrationPanel.cancel; }
    static juce::Label& calibrationPrompt (OptionsComponent& o)  { return o.calibrationPanel.prompt; }
    static juce::Label& calibrationDetail (OptionsComponent& o)  { return o.calibrationPanel.detail; }
    static juce::ComboBox& smoothing (OptionsComponent& o)       { return made<juce::ComboBox> (o, ConfigFields::smoothing); }
    static FieldWithHint& smoothingMinCutoff (OptionsComponent& o)  { return made<FieldWithHint> (o, ConfigFields::smoothingMinCutoff); }
    static FieldWithHint& smoothingBeta (OptionsComponent& o)    { return made<FieldWithHint> (o, ConfigFields::smoothingBeta); }
    static juce::TextButton& driftPull (OptionsComponent& o)     { return made<juce::TextButton> (o, ConfigFields::driftPull); }
    static FieldWithHint& driftWindow (OptionsComponent& o)      { return made<FieldWithHint> (o, ConfigFields::driftWindow); }
    static FieldWithHint& driftTimeConstant (OptionsComponent& o)   { return made<FieldWithHint> (o, ConfigFields::driftTimeConstant); }
    static FieldWithHint& sendRateLimit (OptionsComponent& o)    { return made<FieldWithHint> (o, ConfigFields::sendRateLimit); }
    static FieldWithHint& prediction (OptionsComponent& o)       { return made<FieldWithHint> (o, ConfigFields::prediction); }
    static FieldWithHint& trackerPort (OptionsComponent& o)      { return made<FieldWithHint> (o, ConfigFields::trackerPort); }
    static FieldWithHint& trackerFrom (OptionsComponent& o)      { return made<FieldWithHint> (o, ConfigFields::trackerFrom); }
    static juce::ComboBox& trackerListenOn (OptionsComponent& o) { return made<juce::ComboBox> (o, ConfigFields::trackerListenOn); }
    static FieldWithHint& customTrackerAddress (OptionsComponent& o)   { return made<FieldWithHint> (o, ConfigFields::customTrackerAddress); }
    static FieldWithHint& customTrackerArguments (OptionsComponent& o) { return made<FieldWithHint> (o, ConfigFields::customTrackerArguments); }
    static juce::ComboBox& customTrackerUnit (OptionsComponent& o)     { return made<juce::ComboBox> (o, ConfigFields::customTrackerUnit); }
    static FieldWithHint& customTrackerWorldAxes (OptionsComponent& o) { return made<FieldWithHint> (o, ConfigFields::customTrackerWorldAxes); }
    static FieldWithHint& customTrackerBodyAxes (OptionsComponent& o)  { return made<FieldWithHint> (o, ConfigFields::customTrackerBodyAxes); }
};

using Options = OptionsComponentTestAccess;

/** Reaches the extra receivers' rows. */
struct ReceiverRowsTestAccess
{
    static juce::TextButton& enabled (ReceiverRows& r, int row)   { return r.controls[(size_t) row].enabled; }
    static juce::ComboBox& preset (ReceiverRows& r, int row)      { return r.controls[(size_t) row].preset; }
    static juce::Label& host (ReceiverRows& r, int row)           { return r.controls[(size_t) row].host; }
    static juce::Label& port (ReceiverRows& r, int row)           { return r.controls[(size_t) row].port; }
    static FieldWithHint& rate (ReceiverRows& r, int row)         { return r.controls[(size_t) row].rate; }
    static juce::Label& state (ReceiverRows& r, int row)          { return r.controls[(size_t) row].state; }
    static juce::Label& note (ReceiverRows& r)                    { return r.note; }
};

using Rows = ReceiverRowsTestAccess;
