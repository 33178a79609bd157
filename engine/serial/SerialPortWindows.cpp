#include "engine/serial/SerialPort.h"
#include "logic/serial/ComPortList.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace serial
{
namespace
{
    struct PortEntry
    {
        int comNumber = 0;
        HANDLE handle = nullptr;   // null while closed
        DWORD readWaitMs = 0;      // how long a read waits for its first byte; 0: not at all
    };

    // Process-wide, touched only by the thread that owns the table (see SerialPort.h).
    PortEntry portTable[maxPorts];
    int portTableSize = 0;

    char nameBuffer[32];
    char pathBuffer[32];

    // Per thread: an open may run on a reader's thread while the owner of the table
    // reads its own failures.
    thread_local char lastError[256] = "";

    // Replaced whole, read by whichever thread opens.
    std::shared_ptr<const BeforeOpen> beforeOpen;

    HANDLE toHandle (std::intptr_t handle)
    {
        return reinterpret_cast<HANDLE> (handle);
    }

    void setLastError (const char* text)
    {
        std::snprintf (lastError, sizeof (lastError), "%s", text);
    }

    // The system's words for a Win32 error code, without the trailing line end.
    void setLastErrorFromCode (DWORD code)
    {
        const DWORD length = FormatMessageA (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                             nullptr, code, 0, lastError, sizeof (lastError), nullptr);

        if (length == 0)
        {
            std::snprintf (lastError, sizeof (lastError), "error %lu", static_cast<unsigned long> (code));
            return;
        }

        for (DWORD i = length; i > 0 && (lastError[i - 1] == '\r' || lastError[i - 1] == '\n' || lastError[i - 1] == '.'); --i)
            lastError[i - 1] = '\0';
    }

    // QueryDosDevice lists are a few tens of KiB; a size past this means the
    // call keeps asking for more, and doubling on would overflow its DWORD.
    constexpr std::size_t maxDeviceListSize = std::size_t { 1 } << 26;

    bool isValidIndex (int index)
    {
        return index >= 0 && index < portTableSize;
    }
}

int enumeratePorts()
{
    std::vector<char> buffer;
    std::size_t size = 16384;
    DWORD length = 0;

    try
    {
        buffer.resize (size);
        SetLastError (ERROR_SUCCESS);
        length = QueryDosDeviceA (nullptr, buffer.data(), static_cast<DWORD> (size));

        while (GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        {
            size *= 2;

            if (size > maxDeviceListSize)
                return 0;

            buffer.resize (size);
            SetLastError (ERROR_SUCCESS);
            length = QueryDosDeviceA (nullptr, buffer.data(), static_cast<DWORD> (size));
        }
    }
    catch (const std::bad_alloc&)
    {
        return 0;   // the previous table stays
    }

    // Any other failure leaves the list empty.
    const auto numbers = findComPortNumbers (buffer.data(), length, maxPorts);

    // Entries keep no identity across enumerations: a port still open here
    // could never be closed (nor, being exclusive, opened again) later.
    for (int i = 0; i < portTableSize; ++i)
        closePort (i);

    portTableSize = 0;

    for (const int number : numbers)
        portTable[portTableSize++] = { number, nullptr };

    return portTableSize;
}

const char* getPortName (int index)
{
    if (! isValidIndex (index))
        return nullptr;

    std::snprintf (nameBuffer, sizeof (nameBuffer), "COM%i", portTable[index].comNumber);
    return nameBuffer;
}

const char* getPortLabel (int index)
{
    return getPortName (index);
}

const char* getPortAlias (int)
{
    return nullptr;
}

const char* getPortDevicePath (int index)
{
    if (! isValidIndex (index))
        return nullptr;

    std::snprintf (pathBuffer, sizeof (pathBuffer), "//./COM%i", portTable[index].comNumber);
    return pathBuffer;
}

void setBeforeOpen (BeforeOpen hook)
{
    std::atomic_store (&beforeOpen, hook ? std::make_shared<const BeforeOpen> (std::move (hook))
                                         : std::shared_ptr<const BeforeOpen>());
}

OpenedDevice openDevice (const char* devicePath, int baudRate)
{
    if (devicePath == nullptr)
    {
        setLastError ("no such port");
        return {};
    }

    if (const auto hook = std::atomic_load (&beforeOpen))
        (*hook) (devicePath);

    const HANDLE handle = CreateFileA (devicePath, GENERIC_READ | GENERIC_WRITE,
                                       0, nullptr, OPEN_EXISTING, 0, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        setLastErrorFromCode (GetLastError());   // e.g. "Access is denied" while another program has it
        return {};
    }

    // A port that refuses any of its settings is not used half set up: the reads
    // that never wait and the line settings are what the input relies on.
    const auto refuse = [handle]
    {
        setLastErrorFromCode (GetLastError());
        CloseHandle (handle);
        return OpenedDevice {};
    };

    if (! SetupComm (handle, 64, 64))
        return refuse();

    // Reads return at once with whatever the driver has received.
    COMMTIMEOUTS timeouts {};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;

    if (! SetCommTimeouts (handle, &timeouts))
        return refuse();

    // The line settings, with DTR and RTS raised and no flow control of any kind:
    // many boards with a native USB port send nothing until DTR is up, and a
    // tracker never answers a handshake. The rest stays as the driver reports it.
    DCB dcb {};
    dcb.DCBlength = sizeof (dcb);

    if (! GetCommState (handle, &dcb))
        return refuse();

    dcb.BaudRate = static_cast<DWORD> (baudRate);
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fAbortOnError = 0;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.EvtChar = '\n';
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fInX = 0;
    dcb.fOutX = 0;

    if (! SetCommState (handle, &dcb))
        return refuse();

    return { reinterpret_cast<std::intptr_t> (handle) };
}

void closeDevice (OpenedDevice& device)
{
    if (device.isOpen())
        CloseHandle (toHandle (device.handle));

    device = {};
}

int adoptDevice (int index, OpenedDevice& device)
{
    if (! isValidIndex (index) || ! device.isOpen())
    {
        closeDevice (device);
        return 0;
    }

    closePort (index);
    portTable[index] = { portTable[index].comNumber, toHandle (device.handle), 0 };
    device = {};
    return 1;
}

int openPort (int index, int baudRate)
{
    if (! isValidIndex (index))
    {
        setLastError ("no such port");
        return 0;
    }

    if (portTable[index].handle != nullptr)
        closePort (index);

    char path[32];
    std::snprintf (path, sizeof (path), "//./COM%i", portTable[index].comNumber);
    auto device = openDevice (path, baudRate);

    if (! device.isOpen())
        return 0;

    return adoptDevice (index, device);
}

void closePort (int index)
{
    if (! isValidIndex (index) || portTable[index].handle == nullptr)
        return;

    CloseHandle (portTable[index].handle);
    portTable[index].handle = nullptr;
}

namespace
{
    // Sets how long a read waits for its first byte: 0 returns at once with what
    // has arrived; otherwise a read returns as soon as one byte is there, or after
    // waitMs with nothing.
    bool setReadWait (PortEntry& entry, DWORD waitMs)
    {
        if (entry.readWaitMs == waitMs)
            return true;

        COMMTIMEOUTS timeouts {};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = waitMs == 0 ? 0 : MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = waitMs;

        if (! SetCommTimeouts (entry.handle, &timeouts))
        {
            setLastErrorFromCode (GetLastError());
            return false;
        }

        entry.readWaitMs = waitMs;
        return true;
    }
}

int readPort (int index, char (&buffer)[readBufferSize])
{
    if (! isValidIndex (index) || portTable[index].handle == nullptr)
        return 0;

    // A PortWaiter may have left the port waiting for its first byte.
    if (! setReadWait (portTable[index], 0))
        return -1;

    DWORD count = 0;

    // A device unplugged fails every read from then on (access denied, device not
    // connected ...); the handle is of no use any more.
    if (! ReadFile (portTable[index].handle, buffer, readBufferSize, &count, nullptr))
    {
        setLastErrorFromCode (GetLastError());
        return -1;
    }

    return static_cast<int> (count > static_cast<DWORD> (readBufferSize) ? readBufferSize : count);
}

void* getPortHandle (int index)
{
    return isValidIndex (index) ? static_cast<void*> (portTable[index].handle) : nullptr;
}

const char* getLastError()
{
    return lastError;
}

//==============================================================================
PortWaiter::PortWaiter()
    : wakeEvent (CreateEventW (nullptr, TRUE, FALSE, nullptr))
{
}

PortWaiter::~PortWaiter()
{
    if (wakeEvent != nullptr)
        CloseHandle (static_cast<HANDLE> (wakeEvent));
}

bool PortWaiter::isValid() const noexcept
{
    return wakeEvent != nullptr;
}

void PortWaiter::wake() noexcept
{
    woken = true;

    if (wakeEvent != nullptr)
        SetEvent (static_cast<HANDLE> (wakeEvent));
}

int PortWaiter::read (int index, char (&buffer)[readBufferSize], int timeoutMs)
{
    if (woken || ! isValidIndex (index) || portTable[index].handle == nullptr)
        return 0;

    // The read itself waits, for its first byte, no longer than maxWaitMs, so that a
    // wake is seen that soon.
    const auto waitMs = (DWORD) (timeoutMs < 0 || timeoutMs > maxWaitMs ? maxWaitMs : (timeoutMs < 1 ? 1 : timeoutMs));

    if (! setReadWait (portTable[index], waitMs))
        return -1;

    DWORD count = 0;

    if (! ReadFile (portTable[index].handle, buffer, readBufferSize, &count, nullptr))
    {
        setLastErrorFromCode (GetLastError());
        return -1;
    }

    return static_cast<int> (count > static_cast<DWORD> (readBufferSize) ? readBufferSize : count);
}

bool PortWaiter::sleep (int timeoutMs)
{
    if (wakeEvent != nullptr)
        WaitForSingleObject (static_cast<HANDLE> (wakeEvent), timeoutMs < 0 ? INFINITE : (DWORD) timeoutMs);

    return ! woken;
}
}
