#include "engine/tracking/TrackerInputs.h"

#include "logic/input/SerialLineParser.h"
#include "logic/input/TrackerAddresses.h"

namespace
{
    // The MIDI system until one is given: none, so nothing is listed or opened.
    class NoMidiDevices final : public MidiDevices
    {
    public:
        std::vector<PortInfo> listInputs() override    { return {}; }
        std::vector<PortInfo> listOutputs() override   { return {}; }

        std::unique_ptr<Input> openInput (const juce::String&, BytesCallback, juce::String& error) override
        {
            error = "no MIDI devices";
            return {};
        }

        std::unique_ptr<Output> openOutput (const juce::String&, juce::String& error) override
        {
            error = "no MIDI devices";
            return {};
        }

        void setChangeCallback (std::function<void()>) override {}
    };
}

TrackerInputs::TrackerInputs (Listener& l)
    : listener (l),
      serialReader ({ [this] (const std::string& line) { serialLineReceived (line); },
                      [this] { serialPortOpened(); } })
{
    static_assert (std::atomic<InputKey>::is_always_lock_free, "the inputs read the key on every sample");
    midiDevices = std::make_shared<NoMidiDevices>();
    makeMidiInput();
}

TrackerInputs::~TrackerInputs()
{
    midiInput.reset();
    serialReader.disconnect();
    trackerPort.stop();
}

//==============================================================================
void TrackerInputs::makeMidiInput()
{
    midiInput = std::make_unique<MidiTrackerInput> (*midiDevices,
                                                    MidiTrackerInput::Callbacks { [this] (const Quaternion& pose)
                                                    {
                                                        // Read through the input key as any quaternion is, so a
                                                        // device whose signs differ from its maker's word is
                                                        // mended in the Options window.
                                                        const double numbers[4] { pose.w, pose.x, pose.y, pose.z };
                                                        listener.trackerSample (inputKey.load().apply (numbers));
                                                    } });
}

void TrackerInputs::setMidiDevices (std::shared_ptr<MidiDevices> devices)
{
    // The old input lets go of its device (and of the old devices' change callback)
    // before the devices it was made over can go.
    midiInput.reset();
    midiDevices = devices != nullptr ? std::move (devices) : std::make_shared<NoMidiDevices>();
    makeMidiInput();
}

bool TrackerInputs::connectMidi (const juce::String& deviceName, bool keepTrying)
{
    // As for the serial port: the old device is let go before the activity is
    // measured afresh, so none of its samples count for the new one.
    midiInput->disconnect();

    if (deviceName.isNotEmpty())
    {
        meter.restart (activity, juce::Time::getMillisecondCounterHiRes());
        lastReading = {};
    }

    return midiInput->connect (deviceName, keepTrying);
}

bool TrackerInputs::isMidiEngaged() const
{
    const auto state = midiInput->getStatus().state;
    return state != SerialReconnect::State::closed && state != SerialReconnect::State::refused;
}

//==============================================================================
bool TrackerInputs::startOscInput()
{
    // A restart lets go of the port before binding it again.
    trackerPort.stop();
    lastPortTryMs = juce::Time::getMillisecondCounterHiRes();
    meter.restart (activity, lastPortTryMs);
    activity.forgetSeen();
    lastReading = {};
    return trackerPort.start (oscPort, [this] (const char* data, size_t size) { datagramReceived (data, size); },
                              loopbackOnly, allowed, [this] { activity.countElsewhere(); });
}

void TrackerInputs::stopOscInput()
{
    trackerPort.stop();
}

void TrackerInputs::setOscPort (int port)
{
    if (port == oscPort)
        return;

    oscPort = port;

    // On (listening, or waiting for a held port): moved at once, so the old port is free.
    if (trackerPort.getState() != EngineStatus::OscInput::off)
        startOscInput();
}

void TrackerInputs::setListenOn (bool loopback)
{
    if (loopback == loopbackOnly)
        return;

    loopbackOnly = loopback;

    // Bound again at once, as a new port is.
    if (trackerPort.getState() != EngineStatus::OscInput::off)
        startOscInput();
}

void TrackerInputs::setSenders (const juce::String& list)
{
    if (list == sendersText)
        return;

    sendersText = list;
    sendersRead = SenderFilter::parse (list);
    namesFound.clear();
    namesNotFound.clear();

    if (sendersRead.names.isEmpty())
        senderNames.cancel();
    else
        senderNames.lookUp (sendersRead.names);

    lastNamesLookUpMs = juce::Time::getMillisecondCounterHiRes();
    sendersChanged();
}

void TrackerInputs::sendersChanged()
{
    auto filter = sendersRead.filter;

    for (const auto& network : namesFound)
        filter.add (network);

    if (filter == allowed)
        return;

    allowed = filter;
    trackerPort.setSenders (allowed);
}

void TrackerInputs::setTrackerForms (SharedTrackerForms forms)
{
    if (forms == nullptr)
        forms = std::make_shared<const TrackerForms>();

    formsShown = forms;
    std::atomic_store (&trackerForms, std::move (forms));

    // The last sample's entry was one of the old table's.
    activity.noteForm (-1);
}

void TrackerInputs::datagramReceived (const char* data, size_t size)
{
    const auto forms = std::atomic_load (&trackerForms);
    const auto reading = TrackerParser::readDatagram (data, size, inputKey.load(), forms.get());

    // Meant for the tracker, but not what it takes: counted, so the window can say so.
    if (reading.malformed)
        activity.countMalformed();

    // Another program's OSC on the same port: not the tracker's fault, counted apart.
    if (reading.other)
    {
        activity.countOther();
        activity.noteOtherAddress (reading.otherAddress);
    }

    if (reading.event.kind == TrackerParser::Event::Kind::sample)
        activity.noteForm (reading.form);

    switch (reading.event.kind)
    {
        case TrackerParser::Event::Kind::sample:    listener.trackerSample (reading.event.sample); break;
        case TrackerParser::Event::Kind::reset:     listener.trackerReset(); break;
        case TrackerParser::Event::Kind::calibrate: listener.trackerCalibrate(); break;
        case TrackerParser::Event::Kind::nothing:   break;
    }
}

//==============================================================================
void TrackerInputs::serialLineReceived (const std::string& line)
{
    if (const auto sample = TrackerParser::parseSerialLine (line, inputKey.load()))
        listener.trackerSample (*sample);
    else
        activity.countMalformed();
}

void TrackerInputs::serialPortOpened()
{
    // Samples may come before poll notices the opening: they count from here.
    samplesAtOpening = activity.getSamples();
    malformedAtOpening = activity.getMalformed();
    ++serialReopenings;
}

bool TrackerInputs::connectSerial()
{
    const auto& listed = serialReader.getListedPorts();

    if (! juce::isPositiveAndBelow (portIndex, listed.size()))
        return false;

    return connectSerial (listed[portIndex], false);
}

bool TrackerInputs::connectSerial (const juce::String& portName, bool keepTrying)
{
    // The old port's reader is stopped before the activity is measured afresh, so
    // none of its samples count for the new one.
    serialReader.disconnect();

    if (portName.isNotEmpty())
    {
        meter.restart (activity, juce::Time::getMillisecondCounterHiRes());
        lastReading = {};
        reopeningsMeasured = serialReopenings.load();
    }

    return serialReader.connect (portName, keepTrying);
}

//==============================================================================
void TrackerInputs::poll (double now)
{
    // The port another program held is asked for again, here so that the window and
    // the headless bridge, which both poll on a timer, take it once it is free.
    if (trackerPort.getState() == EngineStatus::OscInput::portInUse && now - lastPortTryMs >= (double) portRetryIntervalMs)
        startOscInput();

    // A port the reader opened again is a new input: its activity is measured afresh.
    if (const auto reopenings = serialReopenings.load(); reopenings != reopeningsMeasured)
    {
        reopeningsMeasured = reopenings;
        meter.restartFrom (activity, samplesAtOpening.load(), malformedAtOpening.load(), now);
    }

    // A MIDI device opened again (back after a loss, or found at last) is a new
    // input too; samples may come as soon as it opens, so the counts are taken first.
    {
        const auto before = midiInput->getStatus().state;
        const auto samplesBefore = activity.getSamples();
        const auto malformedBefore = activity.getMalformed();
        midiInput->poll();

        if (before != SerialReconnect::State::connected
            && midiInput->getStatus().state == SerialReconnect::State::connected)
            meter.restartFrom (activity, samplesBefore, malformedBefore, now);
    }

    // The names of the senders' list, found or found again.
    if (! sendersRead.names.isEmpty())
    {
        if (auto found = senderNames.takeResult())
        {
            namesFound = std::move (found->networks);
            namesNotFound = std::move (found->notFound);
            sendersChanged();
        }

        if (now - lastNamesLookUpMs >= (double) senderNamesRefreshMs)
        {
            lastNamesLookUpMs = now;
            senderNames.lookUp (sendersRead.names);
        }
    }

    lastReading = meter.read (activity, now);
}

void TrackerInputs::describe (EngineStatus& status) const
{
    status.osc = trackerPort.getState();
    status.oscPort = oscPort;
    status.oscLoopbackOnly = loopbackOnly;
    status.sendersNotFound = namesNotFound;

    auto serial = serialReader.getStatus();
    status.serial = serial.state;
    status.serialPort = std::move (serial.portName);
    status.serialReason = std::move (serial.reason);
    status.serialInStep = serial.inStep;

    const auto midi = midiInput->getStatus();
    status.midi = midi.state;
    status.midiDevice = midi.deviceName;
    status.midiReason = midi.reason;
    status.midiSwitchedOn = midi.switchedOn;

    // The window keeps the inputs apart; should two run, OSC is the one that listens,
    // then the serial port.
    if (status.osc != EngineStatus::OscInput::off)
        status.input = EngineStatus::Input::osc;
    else if (status.serial != SerialReconnect::State::closed)
        status.input = EngineStatus::Input::serial;
    else if (status.midi != SerialReconnect::State::closed)
        status.input = EngineStatus::Input::midi;

    status.activity = lastReading;

    if (status.input == EngineStatus::Input::osc)
    {
        const auto form = activity.getLastForm();

        if (juce::isPositiveAndBelow (form, (int) formsShown->size()))
            status.trackerApp = juce::String ((*formsShown)[(size_t) form].app);

        status.otherAddresses = activity.getOtherAddresses();
    }
}
