#pragma once

#include "logic/config/ConfigValues.h"

#include <vector>

/**
    The configuration a window edits, as the truth: controls attach to its fields
    (window/controls/FieldControls) and only show them. A user's edit sets the field
    here, and every change of a field is told to the listeners, so each control that
    shows it follows; nothing reads a value out of a control.

    [message thread] only, like the controls attached to it.
*/
class ConfigState
{
public:
    ConfigState() = default;

    /** Told of each field whose value changed, after it changed. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void fieldChanged (const FieldSpec& field) = 0;
    };

    /** The listener must be removed before it is destroyed. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    const ConfigValues& get() const noexcept   { return values; }

    /** Takes these values; the listeners hear of each field that changed. */
    void set (const ConfigValues& newValues);

    /** Sets one field to a value of its type (a bool, an int, a choice's enum or a
        juce::String, as ConfigValues holds it); the listeners other than source hear
        of it when it changed. A value of another type is a mistake, caught here.
    */
    template <typename Value>
    void setField (const FieldSpec& field, const Value& value, const Listener* source = nullptr)
    {
        bool changed = false;

        values.forEachField ([&] (const FieldSpec& f, auto& current)
        {
            if (&f != &field)
                return;

            if constexpr (std::is_same_v<std::decay_t<decltype (current)>, Value>)
            {
                changed = current != value;
                current = value;
            }
            else
            {
                jassertfalse;
            }
        });

        if (changed)
            tell (field, source);
    }

    /** A text field: setField with a juce::String. */
    void setField (const FieldSpec& field, const char* text, const Listener* source = nullptr)
    {
        setField (field, juce::String (text), source);
    }

private:
    void tell (const FieldSpec& field, const Listener* source);

    ConfigValues values;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfigState)
};
