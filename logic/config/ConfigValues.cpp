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
}
