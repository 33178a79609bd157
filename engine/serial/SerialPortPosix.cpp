#include "engine/serial/SerialPort.h"
#include "logic/serial/SerialPortNames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace serial
{
namespace
{
    struct PortEntry
    {
        std::string path;         // name and device path alike (a by-id link's where it has one)
        std::string kernelPath;   // the kernel's device node, e.g. /dev/ttyACM0
        std::string label;        // what a person reads
        int handle = -1;          // open file descriptor, -1 while closed
    };

    // Process-wide, touched only by the thread that owns the table (see SerialPort.h).
    std::vector<PortEntry> portTable;
    std::string scanDirectory = "/dev";

    // Per thread: an open may run on a reader's thread while the owner of the table
    // reads its own failures.
    thread_local std::string lastError;

    // Replaced whole, read by whichever thread opens.
    std::shared_ptr<const BeforeOpen> beforeOpen;

    void setLastError (const std::string& text)
    {
        lastError = text;
    }

    void setLastErrorFromErrno (int error)
    {
        lastError = std::strerror (error);
    }

    bool isValidIndex (int index)
    {
        return index >= 0 && index < static_cast<int> (portTable.size());
    }

    bool isCharacterDevice (const std::string& path)
    {
        struct stat info;
        return ::stat (path.c_str(), &info) == 0 && S_ISCHR (info.st_mode);
    }

    std::string readFirstLine (const std::string& path)
    {
        std::ifstream file (path);
        std::string line;
        std::getline (file, line);
        return line;
    }

    // Every PC has ttyS0..ttyS31 whether or not a UART is fitted; the kernel
    // reports a port type of 0 (unknown) for the ghosts. Where the type is not
    // exported, a UART that is not a bare platform placeholder counts as real.
    bool hasRealUart (const std::string& folder, const std::string& name)
    {
        std::string kernelName = name;
        char resolved[PATH_MAX];

        if (::realpath ((folder + "/" + name).c_str(), resolved) != nullptr)
        {
            const std::string target (resolved);
            kernelName = target.substr (target.find_last_of ('/') + 1);
        }

        const std::string sysDir = "/sys/class/tty/" + kernelName;
        struct stat info;

        if (::stat ((sysDir + "/device").c_str(), &info) != 0)
            return false;

        const std::string type = readFirstLine (sysDir + "/type");

        if (! type.empty())
            return std::atoi (type.c_str()) != 0;

        if (::realpath ((sysDir + "/device/subsystem").c_str(), resolved) != nullptr)
            return std::strstr (resolved, "/platform") == nullptr;

        return false;
    }

    // The links udev makes in folder/serial/by-id, each with the name of the device
    // entry it leads to (udev's links are "../../ttyACM0"). Only links that lead to
    // a device count: an unplugged device's link may linger a moment.
    std::vector<std::pair<std::string, std::string>> readByIdLinks (const std::string& folder)
    {
        std::vector<std::pair<std::string, std::string>> links;
        const std::string byId = (folder == "/" ? std::string() : folder) + "/serial/by-id";
        DIR* dir = ::opendir (byId.c_str());

        if (dir == nullptr)
            return links;

        while (const dirent* item = ::readdir (dir))
        {
            const std::string name (item->d_name);
            const std::string path = byId + "/" + name;
            char target[PATH_MAX];
            const auto length = ::readlink (path.c_str(), target, sizeof (target) - 1);

            if (name == "." || name == ".." || length <= 0 || ! isCharacterDevice (path))
                continue;

            const std::string to (target, (std::size_t) length);
            links.emplace_back (name, to.substr (to.find_last_of ('/') + 1));
        }

        ::closedir (dir);
        return links;
    }

    speed_t speedFor (int baudRate, bool& supported)
    {
        supported = true;

        switch (baudRate)
        {
            case 1200:    return B1200;
            case 2400:    return B2400;
            case 4800:    return B4800;
            case 9600:    return B9600;
            case 19200:   return B19200;
            case 38400:   return B38400;
            case 57600:   return B57600;
            case 115200:  return B115200;
            case 230400:  return B230400;
           #ifdef B460800
            case 460800:  return B460800;
           #endif
           #ifdef B921600
            case 921600:  return B921600;
           #endif
            default:      break;
        }

        supported = false;
        return B0;
    }

    void closeHandle (PortEntry& entry)
    {
        if (entry.handle < 0)
            return;

        ::ioctl (entry.handle, TIOCNXCL);
        ::close (entry.handle);   // also drops the advisory lock
        entry.handle = -1;
    }

    bool configureLine (int fd, int baudRate)
    {
        bool supported = false;
        const speed_t speed = speedFor (baudRate, supported);

        if (! supported)
            return false;

        struct termios settings;

        if (::tcgetattr (fd, &settings) != 0)
            return false;

        ::cfmakeraw (&settings);
        settings.c_cflag &= ~static_cast<tcflag_t> (CSIZE | PARENB | CSTOPB);
       #ifdef CRTSCTS
        settings.c_cflag &= ~static_cast<tcflag_t> (CRTSCTS);
       #endif
        settings.c_cflag |= CS8 | CLOCAL | CREAD;
        settings.c_iflag &= ~static_cast<tcflag_t> (IXON | IXOFF | IXANY);

        // Reads return at once with whatever has arrived.
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;

        if (::cfsetispeed (&settings, speed) != 0 || ::cfsetospeed (&settings, speed) != 0)
            return false;

        return ::tcsetattr (fd, TCSANOW, &settings) == 0;
    }
}

void setBeforeOpen (BeforeOpen hook)
{
    std::atomic_store (&beforeOpen, hook ? std::make_shared<const BeforeOpen> (std::move (hook))
                                         : std::shared_ptr<const BeforeOpen>());
}

void setPortScanDirectory (const char* directory)
{
    scanDirectory = (directory != nullptr && *directory != '\0') ? directory : "/dev";
}

int enumeratePorts()
{
    for (auto& entry : portTable)
        closeHandle (entry);

    portTable.clear();

    DIR* dir = ::opendir (scanDirectory.c_str());

    if (dir == nullptr)
        return 0;

    std::vector<std::string> entries;

    while (const dirent* item = ::readdir (dir))
    {
        const std::string name (item->d_name);

        // Symbolic links with these names count (udev rules, test terminals),
        // as long as they lead to a device.
        if (isSerialPortName (name) && isCharacterDevice (scanDirectory + "/" + name))
            entries.push_back (name);
    }

    ::closedir (dir);

    const std::string folder = scanDirectory;
    const auto names = selectSerialPortNames (std::move (entries), [&folder] (const std::string& name)
                                              {
                                                  return hasRealUart (folder, name);
                                              });

    for (auto& port : listSerialPorts (folder, names, readByIdLinks (folder)))
    {
        if (static_cast<int> (portTable.size()) >= maxPorts)
            break;

        portTable.push_back ({ std::move (port.name), std::move (port.kernelPath), std::move (port.label), -1 });
    }

    return static_cast<int> (portTable.size());
}

const char* getPortName (int index)
{
    return isValidIndex (index) ? portTable[(size_t) index].path.c_str() : nullptr;
}

const char* getPortDevicePath (int index)
{
    return isValidIndex (index) ? portTable[(size_t) index].path.c_str() : nullptr;
}

const char* getPortLabel (int index)
{
    return isValidIndex (index) ? portTable[(size_t) index].label.c_str() : nullptr;
}

const char* getPortAlias (int index)
{
    if (! isValidIndex (index) || portTable[(size_t) index].kernelPath == portTable[(size_t) index].path)
        return nullptr;

    return portTable[(size_t) index].kernelPath.c_str();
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

    const int fd = ::open (devicePath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        // EACCES (not in the dialout group), EBUSY (another program's exclusive hold), ENOENT ...
        setLastErrorFromErrno (errno);
        return {};
    }

    // Exclusive: the advisory lock keeps out other instances and well-behaved
    // programs, root or not; TIOCEXCL refuses any further open except root's.
    // A port someone else holds is left exactly as they set it.
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        setLastError (errno == EWOULDBLOCK ? "in use by another program" : std::strerror (errno));
        ::close (fd);
        return {};
    }

    if (::ioctl (fd, TIOCEXCL) != 0 || ! configureLine (fd, baudRate))
    {
        setLastError ("cannot set its line to " + std::to_string (baudRate) + " baud 8N1");
        ::ioctl (fd, TIOCNXCL);
        ::close (fd);
        return {};
    }

    return { fd };
}

void closeDevice (OpenedDevice& device)
{
    PortEntry entry;
    entry.handle = static_cast<int> (device.handle);
    closeHandle (entry);
    device = {};
}

int adoptDevice (int index, OpenedDevice& device)
{
    if (! isValidIndex (index) || ! device.isOpen())
    {
        closeDevice (device);
        return 0;
    }

    auto& entry = portTable[(size_t) index];
    closeHandle (entry);
    entry.handle = static_cast<int> (device.handle);
    device = {};
    return 1;
}

int openPort (int index, int baudRate)
{
    if (! isValidIndex (index))
        return 0;

    auto& entry = portTable[(size_t) index];
    closeHandle (entry);

    auto device = openDevice (entry.path.c_str(), baudRate);

    if (! device.isOpen())
        return 0;

    return adoptDevice (index, device);
}

void closePort (int index)
{
    if (isValidIndex (index))
        closeHandle (portTable[(size_t) index]);
}

int readPort (int index, char (&buffer)[readBufferSize])
{
    if (! isValidIndex (index) || portTable[(size_t) index].handle < 0)
        return 0;

    const int fd = portTable[(size_t) index].handle;
    const auto count = ::read (fd, buffer, readBufferSize);

    if (count > 0)
        return static_cast<int> (count);

    if (count < 0)
    {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;

        setLastErrorFromErrno (errno);   // EIO, ENXIO, ENODEV: the device is gone
        return -1;
    }

    // With reads that never wait, 0 means nothing waiting and end of file alike;
    // only the hang-up (a USB device unplugged, a pseudo-terminal's other end
    // closed) tells them apart.
    struct pollfd state { fd, POLLIN, 0 };

    if (::poll (&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    {
        setLastError ("the device hung up");
        return -1;
    }

    return 0;
}

const char* getLastError()
{
    return lastError.c_str();
}

//==============================================================================
PortWaiter::PortWaiter()
{
    int fds[2];

    if (::pipe (fds) != 0)
        return;

    for (const int fd : fds)
    {
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
    }

    wakeRead = fds[0];
    wakeWrite = fds[1];
}

PortWaiter::~PortWaiter()
{
    for (const int fd : { wakeRead, wakeWrite })
        if (fd >= 0)
            ::close (fd);
}

bool PortWaiter::isValid() const noexcept
{
    return wakeRead >= 0;
}

void PortWaiter::wake() noexcept
{
    woken = true;

    // Never read back: the byte keeps every later wait from sleeping.
    const char byte = 1;

    while (wakeWrite >= 0 && ::write (wakeWrite, &byte, 1) < 0 && errno == EINTR)
    {
    }
}

int PortWaiter::read (int index, char (&buffer)[readBufferSize], int timeoutMs)
{
    if (woken || ! isValidIndex (index) || portTable[(size_t) index].handle < 0)
        return 0;

    struct pollfd waitFor[] { { portTable[(size_t) index].handle, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
    int ready;

    while ((ready = ::poll (waitFor, 2, timeoutMs)) < 0 && errno == EINTR)
    {
    }

    if (ready <= 0 || waitFor[1].revents != 0)
        return 0;

    // Bytes, or the hang-up and errors that readPort tells apart from them.
    return readPort (index, buffer);
}

bool PortWaiter::sleep (int timeoutMs)
{
    struct pollfd waitFor { wakeRead, POLLIN, 0 };

    while (! woken && ::poll (&waitFor, 1, timeoutMs) < 0 && errno == EINTR)
    {
    }

    return ! woken;
}
}
