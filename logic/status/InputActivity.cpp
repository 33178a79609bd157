#include "logic/status/InputActivity.h"

#include <cstring>

namespace
{
    constexpr double rateWindowMs = 1000.0;
}

void InputActivity::Meter::restart (const InputActivity& activity, double nowMs)
{
    restartFrom (activity, activity.getSamples(), activity.getMalformed(), nowMs);
}

void InputActivity::Meter::restartFrom (const InputActivity& activity, std::uint64_t samplesAtStart,
                                        std::uint64_t malformedAtStart, double nowMs)
{
    startSamples = windowSamples = lastSeenSamples = samplesAtStart;
    startMalformed = windowMalformed = malformedAtStart;
    startOthers = windowOthers = activity.getOthers();
    startElsewhere = windowElsewhere = activity.getElsewhere();
    elsewhereInWindow = 0;
    windowStartMs = lastSampleMs = nowMs;
    hadSample = false;
    rate = 0.0;
    malformedInWindow = 0;
    othersInWindow = 0;
}

InputActivity::Reading InputActivity::Meter::read (const InputActivity& activity, double nowMs)
{
    const auto samplesNow = activity.getSamples();
    const auto malformedNow = activity.getMalformed();
    const auto othersNow = activity.getOthers();
    const auto elsewhereNow = activity.getElsewhere();

    if (samplesNow != lastSeenSamples)
    {
        lastSeenSamples = samplesNow;
        lastSampleMs = nowMs;
        hadSample = true;
    }

    // The rate changes once a second, so a display that shows it repaints no more often.
    const auto elapsed = nowMs - windowStartMs;

    if (elapsed >= rateWindowMs)
    {
        rate = (double) (samplesNow - windowSamples) * 1000.0 / elapsed;
        malformedInWindow = malformedNow - windowMalformed;
        windowSamples = samplesNow;
        windowMalformed = malformedNow;
        othersInWindow = othersNow - windowOthers;
        windowOthers = othersNow;
        elsewhereInWindow = elsewhereNow - windowElsewhere;
        windowElsewhere = elsewhereNow;
        windowStartMs = nowMs;
    }

    Reading reading;
    reading.samplesPerSecond = rate;
    reading.malformedLastSecond = malformedInWindow;
    reading.malformedSinceStart = malformedNow - startMalformed;
    reading.otherLastSecond = othersInWindow;
    reading.otherSinceStart = othersNow - startOthers;
    reading.elsewhereLastSecond = elsewhereInWindow;
    reading.elsewhereSinceStart = elsewhereNow - startElsewhere;
    reading.hadSample = hadSample;
    reading.secondsSinceSample = juce::jmax (0.0, (nowMs - lastSampleMs) / 1000.0);
    return reading;
}

//==============================================================================
void InputActivity::noteOtherAddress (std::string_view address) noexcept
{
    if (address.empty() || addressesKept.load (std::memory_order_relaxed) >= maxAddressesKept)
        return;

    const auto cut = address.size() > longestAddressKept;
    const auto length = cut ? longestAddressKept : address.size();
    const std::lock_guard<std::mutex> lock (addressLock);

    for (int i = 0; i < addressCount; ++i)
    {
        const auto* kept = addresses[(size_t) i].data();

        if (std::strncmp (kept, address.data(), length) == 0 && kept[length] == (cut ? '.' : '\0'))
            return;
    }

    if (addressCount >= maxAddressesKept)
        return;

    auto& slot = addresses[(size_t) addressCount];
    std::memcpy (slot.data(), address.data(), length);
    std::memcpy (slot.data() + length, cut ? "...\0" : "\0", cut ? 4 : 1);
    addressesKept.store (++addressCount, std::memory_order_relaxed);
}

juce::StringArray InputActivity::getOtherAddresses() const
{
    juce::StringArray kept;
    const std::lock_guard<std::mutex> lock (addressLock);

    for (int i = 0; i < addressCount; ++i)
        kept.add (juce::String::fromUTF8 (addresses[(size_t) i].data()));

    return kept;
}

void InputActivity::forgetSeen() noexcept
{
    lastForm.store (-1, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> lock (addressLock);
    addressCount = 0;
    addressesKept.store (0, std::memory_order_relaxed);
}
