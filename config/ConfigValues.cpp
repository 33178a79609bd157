#include "config/ConfigValues.h"

namespace ConfigFields
{
const FieldSpec* find (const juce::String& key)
{
    for (auto* spec : all)
        if (key == spec->key)
            return spec;

    return nullptr;
}
}
