#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <system_error>

namespace TestSupport
{
/** Creates a folder under the temporary folder that no other process has.
    Test processes run side by side (ctest -j, other checkouts' suites), and a
    name that is merely unused when it is picked can be picked by two of them:
    both would then write to, and delete, one folder. Creating the folder is
    what claims the name. An invalid File when the temporary folder takes none.
*/
inline juce::File createFreshFolder (const juce::String& prefix)
{
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = temporary.getChildFile (
            prefix + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

        std::error_code error;

        if (std::filesystem::create_directory (candidate.getFullPathName().toStdString(), error))
            return candidate;

        if (error)
            break;
    }

    return {};
}
} // namespace TestSupport
