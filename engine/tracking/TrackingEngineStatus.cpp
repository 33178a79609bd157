#include "engine/tracking/TrackingEngine.h"

#include "logic/output/OscFormat.h"

// The status: put together on the message thread from its own state, the inputs'
// counters and the destinations' states.

EngineStatus TrackingEngine::getStatus()
{
    EngineStatus status;
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // The port another program held is asked for again, here so that the window and
    // the headless bridge, which both call this on a timer, take it once it is free.
    if (trackerPort.getState() == EngineStatus::OscInput::portInUse && now - lastPortTryMs >= (double) portRetryIntervalMs)
        startOscInput();

    status.osc = trackerPort.getState();
    status.oscPort = OscFormat::trackerPort;
    {
        auto serial = serialReader.getStatus();
        status.serial = serial.state;
        status.serialPort = std::move (serial.portName);
        status.serialReason = std::move (serial.reason);
        status.serialInStep = serial.inStep;
    }

    // A port the reader opened again is a new input: its activity is measured afresh.
    if (const auto reopenings = serialReopenings.load(); reopenings != reopeningsMeasured)
    {
        reopeningsMeasured = reopenings;
        activityMeter.restartFrom (inputActivity, samplesAtOpening.load(), malformedAtOpening.load(), now);
    }

    // The window keeps the two inputs apart; should both run, OSC is the one that listens.
    if (status.osc != EngineStatus::OscInput::off)
        status.input = EngineStatus::Input::osc;
    else if (status.serial != SerialReconnect::State::closed)
        status.input = EngineStatus::Input::serial;

    status.activity = activityMeter.read (inputActivity, now);

    const auto config = std::atomic_load (&outputConfig);
    config->main.messages->describe (status.anyMessageOn, status.rejectedAddresses);

    for (const auto& receiver : config->receivers)
    {
        EngineStatus::Receiver r;
        r.host = receiver.destination->getHost();
        r.port = receiver.destination->getPort();
        receiver.messages->describe (r.anyMessageOn, r.rejectedAddresses);
        status.receivers.push_back (std::move (r));
    }

    status.droppedForAddress = droppedForAddress.load (std::memory_order_relaxed);
    status.host = config->main.destination->getHost();
    status.port = config->main.destination->getPort();

    // A socket the system would not give is asked for again; the samples meanwhile
    // send through the others.
    forEachDestination ([] (OutputDestination& d) { d.reopenIfClosed(); });

    // Read under the lock, put into words after it: only codes cross from the
    // sending thread, and the words are made here.
    int mainError = 0;
    std::vector<int> receiverErrors (config->receivers.size());

    {
        const std::lock_guard<std::mutex> lock (senderLock);
        status.output = config->main.destination->getState();
        status.lookupRunning = config->main.destination->isLookupRunning();
        mainError = config->main.destination->getError();

        for (size_t i = 0; i < config->receivers.size(); ++i)
        {
            const auto& destination = *config->receivers[i].destination;
            status.receivers[i].output = destination.getState();
            status.receivers[i].lookupRunning = destination.isLookupRunning();
            receiverErrors[i] = destination.getError();
        }
    }

    const auto describe = [] (EngineStatus::Output output, int error)
    {
        const auto failed = output == EngineStatus::Output::noSocket || output == EngineStatus::Output::notSent;
        return failed ? UdpSockets::describeError (error) : juce::String();
    };

    status.failure = describe (status.output, mainError);

    for (size_t i = 0; i < config->receivers.size(); ++i)
        status.receivers[i].failure = describe (status.receivers[i].output, receiverErrors[i]);

    return status;
}
