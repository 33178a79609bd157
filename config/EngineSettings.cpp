#include "config/EngineSettings.h"
#include "engine/OscFormat.h"

#include <climits>
#include <cstdlib>
#include <type_traits>

namespace EngineSettings
{
namespace
{
    int componentOfToken (const juce::String& token)
    {
        // The test order decides for a token naming several components ('XW' is w).
        if (token.containsChar ('W'))  return 0;
        if (token.containsChar ('X'))  return 1;
        if (token.containsChar ('Y'))  return 2;
        if (token.containsChar ('Z'))  return 3;
        return -1;
    }
}

bool repairTexts (ConfigValues& values)
{
    bool changed = false;

    values.forEachField ([&changed] (const FieldSpec& field, auto& value)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype (value)>, juce::String>)
        {
            // Only a truly empty field counts: a text of spaces is the user's.
            if (value.isEmpty() && field.whenEmpty != nullptr)
            {
                value = field.whenEmpty;
                changed = true;
            }

            // Only the leading slash is mended; the library judges the rest when sending.
            if (field.kind == FieldKind::oscAddress && ! value.startsWithChar ('/'))
            {
                value = "/" + value;
                changed = true;
            }
        }
    });

    return changed;
}

bool parseQuatsKey (const juce::String& key, juce::Array<int>& order, juce::Array<int>& signs)
{
    juce::StringArray tokens;
    tokens.addTokens (key, ",", "\"");

    if (tokens.size() != 4)
        return false;

    // Parsed aside and committed whole, so a bad key never leaves half a layout.
    juce::Array<int> newOrder, newSigns;

    for (auto& token : tokens)
    {
        const auto component = componentOfToken (token);

        if (component < 0)
            return false;

        newOrder.add (component);
        newSigns.add (token.containsChar ('-') ? -1 : 1);
    }

    order = newOrder;
    signs = newSigns;
    return true;
}

float readNumber (const juce::String& text)
{
    return text.getFloatValue();
}

int readInteger (const juce::String& text)
{
    // strtol reads exactly what atoi reads (C locale white space, sign, digits)
    // but reports overflow, which atoi leaves undefined.
    const auto value = std::strtol (text.toRawUTF8(), nullptr, 10);

    if (value > INT_MAX)  return INT_MAX;
    if (value < INT_MIN)  return INT_MIN;
    return (int) value;
}

const juce::StringArray& orderItemTexts()
{
    static const juce::StringArray texts = []
    {
        juce::StringArray t;

        for (auto& order : OscFormat::rpyOrders)
            t.add (order.itemText);

        return t;
    }();

    return texts;
}

juce::String orderCodeForIndex (int itemIndex)
{
    if (itemIndex < 0 || itemIndex >= (int) OscFormat::rpyOrders.size())
        return {};

    return OscFormat::rpyOrders[(size_t) itemIndex].code;
}

juce::String orderCodeForId (int itemId)
{
    return orderCodeForIndex (itemId - 1);
}

int orderIdForCode (const juce::String& code)
{
    return OscFormat::findRpyOrder (code) + 1;
}

InputSource readInputSource (const juce::String& text)
{
    if (text == "serial")  return InputSource::serial;
    if (text == "osc")     return InputSource::osc;
    return InputSource::none;
}

juce::String inputSourceText (InputSource source)
{
    switch (source)
    {
        case InputSource::serial:  return "serial";
        case InputSource::osc:     return "osc";
        case InputSource::none:    break;
    }

    return "none";
}

BridgeValues toBridgeValues (const ConfigValues& v)
{
    BridgeValues b;

    b.portIndex = v.portListCB > 0 ? v.portListCB - 1 : -1;

    b.quatKeyValid = parseQuatsKey (v.quatsKey, b.quatOrder, b.quatSigns);
    b.quatEnabled = v.quatsOscActive;
    b.quatAddress = v.quatsOscAddress;

    b.roll  = { v.rollOscActive,  v.rollOscAddress,  readNumber (v.rollOscMin),  readNumber (v.rollOscMax) };
    b.pitch = { v.pitchOscActive, v.pitchOscAddress, readNumber (v.pitchOscMin), readNumber (v.pitchOscMax) };
    b.yaw   = { v.yawOscActive,   v.yawOscAddress,   readNumber (v.yawOscMin),   readNumber (v.yawOscMax) };

    b.rpyEnabled = v.rpyOscActive;
    b.rpyAddress = v.rpyOscAddress;
    b.rpyOrder = orderCodeForId (v.yprOrderCB);

    b.host = v.ipAddress;
    b.port = readInteger (v.portNumber);

    b.inputKey = InputKey::parse (v.inputKey).key;
    b.resetYawOnly = v.resetYawOnly;

    return b;
}
}
