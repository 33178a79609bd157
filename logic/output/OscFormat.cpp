#include "logic/output/OscFormat.h"

namespace OscFormat
{

std::optional<juce::OSCAddressPattern> makeAddressPattern (const juce::String& address)
{
    try
    {
        return juce::OSCAddressPattern (address);
    }
    catch (const juce::OSCFormatError&)
    {
        return std::nullopt;
    }
}

bool isQuaternionFormat (const juce::Array<int>& order, const juce::Array<int>& signs) noexcept
{
    return order.size() == 4 && signs.size() == 4;
}

std::array<float, 4> quaternionArguments (const Quaternion& q,
                                          const juce::Array<int>& order,
                                          const juce::Array<int>& signs) noexcept
{
    const float v[] = { (float) q.w, (float) q.x, (float) q.y, (float) q.z };
    std::array<float, 4> args;

    for (int k = 0; k < 4; ++k)
    {
        const auto i = order.getUnchecked (k);
        const auto component = (i >= 0 && i <= 3) ? v[i] : 0.0f;
        args[(size_t) k] = (float) signs.getUnchecked (k) * component;
    }

    return args;
}

int findCombinedOrder (const juce::String& code) noexcept
{
    for (int i = 0; i < (int) combinedOrders.size(); ++i)
        if (code == combinedOrders[(size_t) i].code)
            return i;

    return -1;
}

std::array<float, 3> combinedArguments (int orderIndex, float roll, float pitch, float yaw) noexcept
{
    switch (orderIndex)
    {
        case 1:  return { yaw, pitch, roll };
        case 2:  return { pitch, roll, yaw };
        case 3:  return { yaw, roll, pitch };
        case 4:  return { roll, yaw, pitch };
        case 5:  return { pitch, yaw, roll };
        default: return { roll, pitch, yaw };
    }
}

} // namespace OscFormat
