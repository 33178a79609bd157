#include "logic/config/ConfigState.h"

#include <gtest/gtest.h>

namespace
{
/** Records the keys of the fields it is told of, in order. */
struct Recorder  : ConfigState::Listener
{
    void fieldChanged (const FieldSpec& field) override   { told.add (field.key); }
    juce::StringArray told;
};
} // namespace

TEST (ConfigState, ListenersHearOfEachChangedFieldOnceAndAnEditorNotOfItsOwnEdit)
{
    ConfigState state;
    Recorder control, page;
    state.addListener (&control);
    state.addListener (&page);

    // Whole values: only the fields that differ are told, in table order.
    auto values = state.get();
    values.driftPull = true;
    values.smoothing = SmoothingStrength::strong;
    values.ipAddress = "10.0.0.1";
    state.set (values);
    EXPECT_EQ (control.told, juce::StringArray ({ "ipAddress", "smoothing", "driftPull" }));
    EXPECT_EQ (page.told, control.told);

    state.set (values);   // the same again: nothing changed, no one is told
    EXPECT_EQ (control.told.size(), 3);

    // One field, from a control: everyone but that control hears of it, and only once.
    state.setField (ConfigFields::smoothing, SmoothingStrength::custom, &control);
    state.setField (ConfigFields::smoothing, SmoothingStrength::custom, &control);
    EXPECT_EQ (state.get().smoothing, SmoothingStrength::custom);
    EXPECT_EQ (control.told.size(), 3);
    EXPECT_EQ (page.told, juce::StringArray ({ "ipAddress", "smoothing", "driftPull", "smoothing" }));

    state.removeListener (&page);
    state.setField (ConfigFields::ipAddress, "10.0.0.2");
    EXPECT_EQ (state.get().ipAddress, "10.0.0.2");
    EXPECT_EQ (control.told[3], "ipAddress");
    EXPECT_EQ (page.told.size(), 4);

    state.removeListener (&control);
}
