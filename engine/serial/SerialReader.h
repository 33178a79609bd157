#pragma once

#include "engine/serial/SerialPort.h"
#include "logic/input/SerialLineFramer.h"
#include "logic/serial/SerialReconnect.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    The serial tracker input: the port list, and a reader of one port on a thread of
    its own that opens the port, sleeps until its bytes come, cuts them into lines and
    hands each complete line to its owner. It keeps the port wanted: one that goes away
    is reopened by its name as soon as it is back (SerialReconnect's rules; here is
    only the I/O around them). What a line means is the owner's.

    Threads: the port list, connecting, disconnecting and the getters run on the
    message thread. The reader's thread opens, reads, loses and reopens the port and
    calls the callbacks; while it runs it alone touches the open port, the framer and
    the serial layer. The reconnect state is shared by both, behind linkLock. An open
    that takes long can be let go of: disconnect does not wait for it, and the thread
    then closes what it opened and ends without touching this object again.
*/
class SerialReader
{
public:
    /** What the reader tells its owner, on the reader's thread. */
    struct Callbacks
    {
        /** Each complete line, without its line end, in arrival order; the text is
            valid only during the call. Lines read before the port went away still
            come. */
        std::function<void (const std::string& line)> lineReceived;

        /** The port was opened (the first time or again); its lines follow. */
        std::function<void()> portOpened;
    };

    /** The port wanted and what is happening to it, for the status. */
    struct Status
    {
        SerialReconnect::State state = SerialReconnect::State::closed;
        juce::String portName, reason;

        /** The open port's reader has found where the tracker's lines begin. Until
            then what comes is dropped as the tail of a line the opening cut. */
        bool inStep = false;
    };

    /** [message thread] Nothing is read until connect. The callbacks must stay
        callable until this reader is disconnected or destroyed. */
    explicit SerialReader (Callbacks callbacks);

    /** [message thread] Disconnects. */
    ~SerialReader();

    //==============================================================================
    /** [message thread] Enumerates the serial ports and returns their names in table
        order. A port still open is closed first (enumerating rebuilds the table). */
    juce::StringArray getPortNames();

    /** [message thread] What a person reads for each port of the last getPortNames
        list, position for position: "Arduino Leonardo (ttyACM0)" for a port kept by
        its by-id link, else its name. */
    juce::StringArray getPortLabels() const;

    /** [message thread] What getPortNames last returned. */
    const juce::StringArray& getListedPorts() const noexcept   { return listedPorts; }

    /** [message thread] The position in the last getPortNames list of the port known
        by this name: its listed name, or the kernel device's path of a port listed
        by its by-id link (what older settings files hold). -1 when none is. */
    int findListedPort (const juce::String& name) const;

    //==============================================================================
    /** [message thread] Starts reading the port of this name (as getPortNames lists
        it); a port already connected is disconnected first. Returns at once: true when
        the port is now wanted (the status says opening until the first open ends);
        false when there is nothing to open (an empty name) or no thread to open it
        with, which the status reports as a refusal. keepTrying: a port that cannot be
        opened now is waited for as a lost one is; otherwise it is reported refused. */
    bool connect (const juce::String& portName, bool keepTrying);

    /** [message thread] Stops the reader, closes the port and gives up any wait for
        it; harmless when not connected. Returns as soon as the reader has left its
        wait: an open in progress is left to end on its own thread, which then closes
        the port unread. No callback comes after this returns. */
    void disconnect();

    /** [message thread] True while a port is wanted: opening, open, lost or waited for. */
    bool isEngaged() const;

    /** [message thread] The port wanted, its state and the reason of its last failure. */
    Status getStatus() const;

private:
    // An opening of the port, shared by the reader and its thread, so that the reader
    // can let go of an open that takes long: the thread then closes what it opened and
    // ends without touching the reader. lock guards both flags; they are set by the
    // message thread and the reader's.
    struct Opening
    {
        std::mutex lock;
        bool inProgress = false;   // the reader's thread is in serial::openDevice
        bool abandoned = false;    // disconnect stopped the reader: nothing is wanted any more
    };

    enum class OpenResult
    {
        opened,
        failed,
        abandoned   // let go of while it opened: the thread ends at once
    };

    OpenResult openWantedPort (Opening& running);
    // Opens the device unless the reader lets go of it meanwhile; then closes it
    // again and returns false.
    static bool openUnlessLetGo (Opening& running, const std::string& path, int baudRate,
                                 serial::OpenedDevice& device, juce::String& error);
    bool startThread();
    void run (Opening& running);
    void readPort (char (&buffer)[serial::readBufferSize]);
    void portLost();

    // Set at construction; called on the reader's thread.
    const Callbacks callbacks;

    // The port list; message thread only.
    int baudRate = 115200;
    juce::StringPairArray portNames { true };   // each listed port's name and its label
    juce::StringArray listedPorts;     // what getPortNames last returned, in its order
    juce::StringArray listedAliases;   // each listed port's kernel device path, or empty

    // The open port and its bytes. While the reader's thread runs, it alone touches
    // these and the serial layer; otherwise the message thread does.
    int connectedIndex = -1;   // the table index actually open
    SerialLineFramer framer;
    std::vector<std::string> lines;

    // The framer's isInStep after the last poll of the open port, for the status:
    // written by the reader's thread, read by getStatus on the message thread.
    std::atomic<bool> inStep { false };

    // The thread, and what wakes it to stop it. Started and stopped on the message
    // thread. (A std::thread: on Windows it computes with the floating-point precision
    // of the thread that starts it, as the message thread that used to read the port did.)
    std::unique_ptr<serial::PortWaiter> waiter;
    std::thread thread;
    std::shared_ptr<Opening> opening;   // the running thread's; message thread only

    // The port wanted, and when to look for it again: changed by the reader's thread
    // when the port goes or comes back, by the message thread when the user connects,
    // read by getStatus. linkLock guards it.
    mutable std::mutex linkLock;
    SerialReconnect link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SerialReader)
};
