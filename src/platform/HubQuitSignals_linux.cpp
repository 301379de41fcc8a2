/*
 * Carries SIGTERM and SIGHUP to the message thread through a pipe: the handler writes one byte,
 * the framework's event loop sees the read end become readable and calls drainAndQuit, which
 * empties the pipe and runs the stored callback. install() sets up the pipe, the fd callback and
 * the handlers in that order, and remove() undoes them in reverse.
 */
#include "platform/HubQuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // The handler may only do async-signal-safe work: it writes one byte into a pipe whose other
    // end the framework's event loop watches on the message thread.
    int wakeRead = -1;
    int wakeWrite = -1;
    std::function<void()> quitCallback;

    constexpr int kSignals[] = { SIGTERM, SIGHUP };

    extern "C" void onQuitSignal (int)
    {
        // The write may change errno, and the interrupted code may be about to read it.
        const auto savedErrno = errno;
        const char byte = 1;

        if (wakeWrite >= 0)
        {
            [[maybe_unused]] const auto written = ::write (wakeWrite, &byte, 1);
        }

        errno = savedErrno;
    }

    void drainAndQuit (int fd)
    {
        char buffer[64];

        while (::read (fd, buffer, sizeof (buffer)) > 0) {}

        if (quitCallback != nullptr)
            quitCallback();
    }
}

void HubQuitSignals::install (std::function<void()> onQuitRequested)
{
    JUCE_ASSERT_MESSAGE_THREAD

    remove();

    int fds[2];

    // Non-blocking, so a full pipe makes the handler's write fail instead of blocking inside the
    // handler; if the pipe cannot be made, no handler is installed and the signals keep their
    // default.
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    wakeRead = fds[0];
    wakeWrite = fds[1];
    quitCallback = std::move (onQuitRequested);
    juce::LinuxEventLoop::registerFdCallback (wakeRead, drainAndQuit);

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (auto signalNumber : kSignals)
        ::sigaction (signalNumber, &action, nullptr);
}

void HubQuitSignals::remove()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (wakeRead < 0)
        return;

    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);

    for (auto signalNumber : kSignals)
        ::sigaction (signalNumber, &action, nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (wakeRead);
    ::close (wakeWrite);
    ::close (wakeRead);
    wakeRead = wakeWrite = -1;
    quitCallback = nullptr;
}
