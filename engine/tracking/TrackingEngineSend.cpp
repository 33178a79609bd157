#include "engine/tracking/TrackingEngine.h"

// The last stage of a sample's path, per destination: its messages and its send,
// now or (TrackingEngineDueSender.cpp) at its rate limit's slot.

void TrackingEngine::sendToEach (const OutputConfig& config, const OutputDestination::Pose& pose,
                                 const MessageKinds::Values& mainValues, double now)
{
    // [an input's thread]
    const std::lock_guard<std::mutex> lock (senderLock);

    // A destination with a rate limit may keep the pose for its slot instead.
    if (config.main.destination->offer (pose, now, config.main.messages->getSettings().maxRate))
        sendOutputs (*config.main.messages, *config.main.destination, mainValues);
    else
        sendWhenDue (config.main.destination->dueTime());

    // Each receiver maps the same angles into its own ranges, through the same code,
    // so it sends what the main output would with its settings, bit for bit.
    for (const auto& receiver : config.receivers)
    {
        if (receiver.destination->offer (pose, now, receiver.messages->getSettings().maxRate))
            sendPose (receiver, pose);
        else
            sendWhenDue (receiver.destination->dueTime());
    }
}

void TrackingEngine::sendPose (const Output& output, const OutputDestination::Pose& pose)
{
    // [a sending thread, holding senderLock] Scaled with the settings in force now.
    sendOutputs (*output.messages, *output.destination, output.messages->valuesFor (pose.relative, pose.angles));
}

void TrackingEngine::sendOutputs (const OutputMessages& messages, const OutputDestination& destination,
                                  const MessageKinds::Values& values)
{
    // [input thread, holding senderLock] Each message goes out as its own datagram, in
    // the table's order; one whose address the library rejected is skipped without
    // holding up the others.
    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        const auto& message = messages.getMessage (k);

        if (! message.sent)
            continue;

        if (! message.encoded)
        {
            droppedForAddress.fetch_add (1, std::memory_order_relaxed);
            continue;
        }

        float args[MessageKinds::maxArguments];
        MessageKinds::kinds[k].arguments (messages, values, args);
        send (*message.encoded, destination, args);
    }
}

void TrackingEngine::send (const OscFloatMessage& message, const OutputDestination& destination, const float* values)
{
    // The buffer grows only for a longer message than any before, after a change.
    const auto size = message.getSize();

    if (sendBuffer.size() < size)
        sendBuffer.resize (size);

    message.write (values, sendBuffer.data());
    destination.send (sendBuffer.data(), (int) size);
}
