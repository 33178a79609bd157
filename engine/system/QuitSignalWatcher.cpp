#include "engine/system/QuitSignalWatcher.h"

#if JUCE_WINDOWS

// A Windows GUI program gets no SIGINT or SIGTERM: it is asked to quit through
// its window (WM_CLOSE, WM_ENDSESSION), which JUCE already turns into
// systemRequestedQuit.
QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequested)
    : onQuit (std::move (onQuitRequested))
{
}

QuitSignalWatcher::~QuitSignalWatcher() = default;

void QuitSignalWatcher::drainPipe() {}

#else

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Written by the signal handler, so a plain int that is set once.
volatile std::sig_atomic_t signalPipeWriteEnd = -1;

extern "C" void forwardQuitSignal (int)
{
    const auto savedErrno = errno;
    const char byte = 'q';

    if (signalPipeWriteEnd >= 0)
        [[maybe_unused]] auto written = ::write (signalPipeWriteEnd, &byte, 1);

    errno = savedErrno;
}

void setHandler (int signalNumber, void (*handler) (int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (signalNumber, &action, nullptr);
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequested)
    : onQuit (std::move (onQuitRequested))
{
    // Non-blocking on both ends: a full pipe must never stall the handler, and
    // draining stops when it is empty.
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    signalPipeWriteEnd = pipeEnds[1];
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { drainPipe(); });
    watching = true;

    // Replaces JUCE's own SIGINT handler, which only notices the signal when
    // some other event happens to wake the loop.
    setHandler (SIGINT, forwardQuitSignal);
    setHandler (SIGTERM, forwardQuitSignal);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (! watching)
        return;

    setHandler (SIGINT, SIG_DFL);
    setHandler (SIGTERM, SIG_DFL);
    signalPipeWriteEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

void QuitSignalWatcher::drainPipe()
{
    char buffer[64];

    while (::read (pipeEnds[0], buffer, sizeof (buffer)) > 0)
    {
    }

    if (onQuit != nullptr)
        onQuit();
}

#endif
