#pragma once

/*  The serial port layer: the only code that calls the platform's serial
    functions. Ports live in a process-wide table that the last enumeratePorts
    built and are addressed by their index in it; every operation checks the
    index against the table and does nothing (or fails) outside it.

    Kept free of JUCE so the Windows backend compiles on its own.

    The table's functions: [message thread] (the table is not locked). While the
    TrackingEngine's serial reader runs, its thread calls them instead, and the message
    thread leaves the table alone until it has stopped the reader. Opening a
    device (openDevice) needs no table, so an open that takes long (a Bluetooth
    port whose device is off) can go on on a thread that nobody waits for.
*/
#include <atomic>
#include <cstdint>
#include <functional>

namespace serial
{
    /** The table never holds more ports than this. */
    constexpr int maxPorts = 64;

    /** The most bytes one readPort returns. */
    constexpr int readBufferSize = 128;

    /** Rebuilds the port table from the system's device list and returns the
        number of ports found (0 on failure). Any port the table still holds
        open is closed first, so no handle outlives its entry.
        [message thread] */
    int enumeratePorts();

    /** The name the port is kept by ("COM5" on Windows; elsewhere its path under
        /dev/serial/by-id where the system gives it one, which stays with the device
        whatever kernel name it gets, else its device's path), or nullptr for an
        index outside the table. The text stays valid until the next call to this
        function or to enumeratePorts.
        [message thread] */
    const char* getPortName (int index);

    /** What a person reads for the port: "COM5"; "Arduino Leonardo (ttyACM0)" for a
        port known by its by-id link; else its device's path. nullptr for an index
        outside the table. Valid until the next enumeratePorts.
        [message thread] */
    const char* getPortLabel (int index);

    /** The other name the port is known by: its kernel device's path (/dev/ttyACM0)
        when it is kept by a by-id link; nullptr when it has none (always on
        Windows) or for an index outside the table. Valid until the next
        enumeratePorts.
        [message thread] */
    const char* getPortAlias (int index);

    /** The path that openPort opens ("//./COM5" on Windows, the port's name
        elsewhere), or nullptr for an index outside the table. Valid until the
        next call to this function or to enumeratePorts.
        [message thread] */
    const char* getPortDevicePath (int index);

    /** Opens the port exclusively with the given baud rate, 8 data bits, no
        parity, one stop bit and reads that never wait. A port of the same index
        that is open is closed first. Returns 1 on success, 0 on failure (then
        getLastError says why).
        [message thread] */
    int openPort (int index, int baudRate);

    /** A device that openDevice opened and the table does not hold yet. */
    struct OpenedDevice
    {
        std::intptr_t handle = -1;   // the system's descriptor or handle; -1: none

        bool isOpen() const noexcept   { return handle != -1; }
    };

    /** Opens the device at devicePath as openPort opens a port, without the table:
        it may take long, and may run on any thread while another owns the table.
        On failure the result is not open and getLastError, on this thread, says why.
        [any thread] */
    OpenedDevice openDevice (const char* devicePath, int baudRate);

    /** Closes a device that openDevice opened and no table took. [any thread] */
    void closeDevice (OpenedDevice& device);

    /** Puts an opened device into the table at index, closing a port open there
        first; from then on it is that entry's port. Returns 1; 0 for an index
        outside the table, and the device is then closed. Either way the device
        given is left not open.
        [message thread] */
    int adoptDevice (int index, OpenedDevice& device);

    /** Something run by every device opening, on its thread, just before the system
        opens the device; given its path. Tests make an open take long with it, as a
        Bluetooth port whose device is off does. Empty: nothing.
        [any thread] */
    using BeforeOpen = std::function<void (const char* devicePath)>;
    void setBeforeOpen (BeforeOpen hook);

    /** Closes the port if it is open; does nothing otherwise. [message thread] */
    void closePort (int index);

    /** One read that never waits: copies what has arrived, at most
        readBufferSize bytes, and returns the byte count. Nothing waiting, a
        closed port and an invalid index give 0. A port that is gone (a read
        error, end of file, the device hung up or unplugged) gives -1, and
        getLastError says why; the port stays open until closePort. The data is
        not terminated.
        [message thread] */
    int readPort (int index, char (&buffer)[readBufferSize]);

    /** The system's words for this thread's last failure of openPort, openDevice
        or readPort, such as "Permission denied"; empty before any. Valid until
        this thread's next call of one of them.
        [any thread] */
    const char* getLastError();

    /** Lets the thread that reads a port sleep until the port has bytes, a time
        has run out or another thread wakes it, for good, to stop it. The reader
        never polls, and stopping it never waits for a poll to come round.
    */
    class PortWaiter
    {
    public:
        PortWaiter();
        ~PortWaiter();

        /** False when the system gave no means of waking it; nothing may wait on it then. */
        bool isValid() const noexcept;

        /** [any thread] Ends the wait in progress at once, and makes every later one
            return at once. */
        void wake() noexcept;

        /** [any thread] True once wake was called. */
        bool isWoken() const noexcept   { return woken.load(); }

        /** [the reading thread] Waits until the open port at index has bytes, for up to
            timeoutMs (-1: as long as it takes), then reads as readPort does. Returns the
            byte count; 0 when the time ran out, the waiter was woken or there was
            nothing after all; -1 when the port is gone (getLastError says why).
            On Windows a wait longer than maxWaitMs returns 0 after that long. */
        int read (int index, char (&buffer)[readBufferSize], int timeoutMs);

        /** [the reading thread] Sleeps for timeoutMs unless woken; false when woken. */
        bool sleep (int timeoutMs);

        /** The longest a Windows read waits before it looks at wake again: the
            driver's read times out, it cannot be woken. */
        static constexpr int maxWaitMs = 20;

    private:
        std::atomic<bool> woken { false };
       #if defined (_WIN32)
        void* wakeEvent = nullptr;
       #else
        int wakeRead = -1, wakeWrite = -1;   // a byte in the pipe ends every wait
       #endif

        PortWaiter (const PortWaiter&) = delete;
        PortWaiter& operator= (const PortWaiter&) = delete;
    };

   #if defined (_WIN32)
    /** The open port's handle (a HANDLE), or nullptr when the index is outside the
        table or the port is closed; for checks of the settings openPort left.
        [message thread] */
    void* getPortHandle (int index);
   #else
    /** Sets the folder that enumeratePorts scans for serial devices ("/dev"
        until changed); tests point it at a folder of their own.
        [message thread] */
    void setPortScanDirectory (const char* directory);
   #endif
}
