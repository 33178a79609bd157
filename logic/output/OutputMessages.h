#pragma once

#include "logic/output/MessageKinds.h"
#include "logic/output/OscFloatMessage.h"

#include <optional>

/**
    One output's messages made ready from its settings, once per change, so that a
    sample only fills in its numbers: per kind whether it is sent and its address and
    type tags encoded (none when the OSC library rejects the address: that message
    alone is then skipped).

    Made on the message thread; immutable afterwards, so [any thread] reads it.
*/
class OutputMessages
{
public:
    /** One kind's message. */
    struct Message
    {
        bool sent = false;                       // switched on and complete
        std::optional<OscFloatMessage> encoded;  // none when the address is rejected
    };

    /** [message thread] Bounds that are not finite read as 0, as an empty range field
        does, so no message carries NaN or an infinity; a rate limit that is not a
        positive number reads as 0 (every sample). */
    explicit OutputMessages (const OutputSettings& settings);

    /** [any thread] The settings as sent, after the readings above. */
    const OutputSettings& getSettings() const noexcept   { return settings; }

    /** [any thread] The combined message's order (an index into OscFormat::combinedOrders), -1 when unknown. */
    int getCombinedOrder() const noexcept                 { return combinedOrder; }

    /** [any thread] The message of kind k (an index into MessageKinds::kinds). */
    const Message& getMessage (size_t k) const noexcept   { return messages[k]; }

    /** [any thread] What a pose and its angles give these messages: the angles mapped
        into this output's ranges. */
    MessageKinds::Values valuesFor (const Quaternion& pose, const EulerAngles& angles) const noexcept;

    /** [any thread] For the status: whether any message is sent, and the address of each
        sent one the library rejected (added once). */
    void describe (bool& anyMessageOn, juce::StringArray& rejectedAddresses) const;

private:
    OutputSettings settings;
    int combinedOrder = -1;
    std::array<Message, MessageKinds::count> messages;

    JUCE_LEAK_DETECTOR (OutputMessages)
};
