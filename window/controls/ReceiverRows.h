#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "logic/config/PresetsFile.h"
#include "logic/config/Receivers.h"
#include "logic/status/EngineStatus.h"
#include "window/controls/FieldWithHint.h"
#include "window/look/VantorelLookAndFeel.h"

#include <array>
#include <functional>

struct ReceiverRowsTestAccess;

/**
    The extra receivers' rows in the Options window: for each, a switch, its state in
    words and its send-rate limit on the first line; the preset it sends (or the main
    window's messages), host and port on the second. Below them a line says what of
    the stored value was left out.

    It shows and edits the "receivers" field's text (logic/config/Receivers): the program's
    own setText never rewrites it, so a value written by hand stays as it is until
    the user changes a row.

    [message thread] only.
*/
class ReceiverRows : public juce::Component
{
public:
    ReceiverRows (VantorelLookAndFeel& lookAndFeel, const juce::Font& textFont, const juce::Font& labelFont);

    /** Called after each edit the user makes here. */
    std::function<void()> onChange;

    /** Told of each edit the user makes here, before onChange (what a field's
        attachment listens to, as a juce::Label's listeners are told before its
        onTextChange). The listener must be removed before it is destroyed.
    */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void receiverRowsEdited (ReceiverRows& rows) = 0;
    };

    void addListener (Listener* listener)      { listeners.add (listener); }
    void removeListener (Listener* listener)   { listeners.remove (listener); }

    /** The presets each row may choose, by ID, besides the main window's messages. */
    void setPresets (const std::vector<PresetsFile::Entry>& presets);

    /** The field's text: as last given, or as the rows stand after the user's edits. */
    const juce::String& getText() const noexcept   { return text; }

    /** Shows a field's text, without notifications. */
    void setText (const juce::String& newText);

    /** Each row's state, in row order; rows beyond the list show nothing. */
    void showStates (const std::vector<StatusText::Short>& states);

    void resized() override;

    /** The height the rows and the line below them take. */
    static int getContentHeight();

    /** The text of the switch's button: "Receiver 1" ... */
    static juce::String rowTitle (int index)   { return "Receiver " + juce::String (index + 1); }

    /** The preset box's text for the main window's own messages. */
    static constexpr const char* asMainWindowText = "as main window";

private:
    friend struct ReceiverRowsTestAccess;

    struct RowControls
    {
        juce::TextButton enabled;
        juce::ComboBox preset;
        FieldWithHint host, port, rate;
        juce::Label state;
    };

    void showRow (size_t index);
    void showNote();
    void rowEdited (size_t index);
    static int itemIdFor (int preset)   { return preset + 1; }

    VantorelLookAndFeel& vantorelLookAndFeel;
    const juce::Font textFont, labelFont;

    std::array<RowControls, Receivers::maxRows> controls;
    juce::Label note;

    // The field's text, and the rows and left-out parts it reads as.
    juce::String text;
    Receivers::List list;
    std::vector<PresetsFile::Entry> presetEntries;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReceiverRows)
};
