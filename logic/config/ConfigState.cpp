#include "logic/config/ConfigState.h"

#include <algorithm>

void ConfigState::addListener (Listener* listener)
{
    jassert (std::find (listeners.begin(), listeners.end(), listener) == listeners.end());
    listeners.push_back (listener);
}

void ConfigState::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void ConfigState::set (const ConfigValues& newValues)
{
    // Compared field by field before anyone hears: a listener sees the whole new state.
    std::vector<const FieldSpec*> changed;

    values.forEachFieldWith (newValues, [&changed] (const FieldSpec& field, const auto& value, const auto& newValue)
    {
        if (value != newValue)
            changed.push_back (&field);
    });

    values = newValues;

    for (auto* field : changed)
        tell (*field, nullptr);
}

void ConfigState::tell (const FieldSpec& field, const Listener* source)
{
    // A copy: a listener may add or remove listeners as it is told.
    const auto toTell = listeners;

    for (auto* listener : toTell)
        if (listener != source && std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->fieldChanged (field);
}
