#include "logic/config/ConfigValues.h"

namespace ConfigFields
{
const FieldSpec* find (const juce::String& key)
{
    for (auto* field : all)
        if (key == field->key)
            return field;

    return nullptr;
}

const FieldSpec* findFlag (const juce::String& flagName)
{
    for (auto* field : all)
        if (field->flag.name != nullptr && flagName == field->flag.name)
            return field;

    return nullptr;
}

juce::String shortNumber (double value)
{
    return juce::String::formatted ("%g", value);
}

juce::String rangeWords (const FieldSpec& field)
{
    if (field.range.words != nullptr)
        return field.range.words;

    if (! field.range.isGiven())
        return {};

    return shortNumber (field.range.lowest) + " to " + shortNumber (field.range.highest);
}

juce::String valueWords (const FieldSpec& field)
{
    if (field.choices.size > 0)
    {
        juce::String words;

        for (int i = 0; i < field.choices.size; ++i)
            words << (i == 0 ? "" : i + 1 == field.choices.size ? " or " : ", ") << field.choices.names[i];

        return words;
    }

    const auto range = rangeWords (field);
    const juce::String words (field.flag.valueWords);
    return range.isEmpty() ? words : words + ", " + range;
}

juce::String helpText (const FieldSpec& field)
{
    return juce::String (field.flag.help).replace ("{range}", rangeWords (field))
                                         .replace ("{default}", shortNumber (field.range.fallback));
}

juce::String choiceName (const FieldSpec& field, int itemId)
{
    return itemId >= 1 && itemId <= field.choices.size ? juce::String (field.choices.names[itemId - 1]) : juce::String();
}

int findChoice (const FieldSpec& field, const juce::String& name)
{
    for (int i = 0; i < field.choices.size; ++i)
        if (name.equalsIgnoreCase (field.choices.names[i]))
            return i + 1;

    return 0;
}
}
