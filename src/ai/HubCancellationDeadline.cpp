/*
 * Runs a one-shot timer thread: run waits on the event for the time-out and calls onExpiry,
 * setting expired, only if neither finish nor the destructor signalled first; both of those then
 * block until the thread has ended.
 */
#include "ai/HubCancellationDeadline.h"

HubCancellationDeadline::HubCancellationDeadline (int timeout, std::function<void()> callback)
    : juce::Thread ("ZEVRA Hub request deadline"),
      timeoutMs (timeout > 0 ? timeout : 1),
      onExpiry (std::move (callback)),
      event (false)
{
}

HubCancellationDeadline::~HubCancellationDeadline()
{
    event.signal();
    stopThread (-1);
}

void HubCancellationDeadline::start()
{
    startThread();
}

void HubCancellationDeadline::finish()
{
    event.signal();
    stopThread (-1);
}

void HubCancellationDeadline::run()
{
    if (event.wait (timeoutMs))
        return;

    expired = true;

    if (onExpiry)
        onExpiry();
}
