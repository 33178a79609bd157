#include "support/PseudoTerminal.h"
#include "support/FreshFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#if defined (__APPLE__)
 #include <util.h>
#else
 #include <pty.h>
#endif

PseudoTerminal::PseudoTerminal()
{
    // Raw from the start, so nothing is echoed or translated before the port
    // layer sets its own line settings.
    struct termios settings {};
    ::cfmakeraw (&settings);

    if (::openpty (&controller, &device, nullptr, &settings, nullptr) != 0)
    {
        controller = device = -1;
        return;
    }

    if (const char* name = ::ttyname (device))
        path = name;

    ::fcntl (controller, F_SETFL, ::fcntl (controller, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal()
{
    closeController();

    if (device >= 0)
        ::close (device);
}

bool PseudoTerminal::write (const void* data, std::size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (size > 0)
    {
        if (controller < 0 || juce::Time::getMillisecondCounter() > deadline)
            return false;

        const auto written = ::write (controller, bytes, size);

        if (written > 0)
        {
            bytes += written;
            size -= (std::size_t) written;
        }
        else if (written < 0 && errno != EAGAIN && errno != EINTR)
        {
            return false;
        }
        else
        {
            struct pollfd waitFor { controller, POLLOUT, 0 };
            ::poll (&waitFor, 1, 50);
        }
    }

    return true;
}

void PseudoTerminal::closeController()
{
    if (controller >= 0)
        ::close (controller);

    controller = -1;
}

TemporaryFolder::TemporaryFolder()
    : folder (TestSupport::createFreshFolder ("vantorel-serial"))
{
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively (false);
}

bool TemporaryFolder::link (const std::string& name, const std::string& target) const
{
    return ::symlink (target.c_str(), (path() + "/" + name).c_str()) == 0;
}

bool isLockedByAnother (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);

    if (fd < 0)
        return true;

    const bool locked = ::flock (fd, LOCK_EX | LOCK_NB) != 0;
    ::close (fd);
    return locked;
}
