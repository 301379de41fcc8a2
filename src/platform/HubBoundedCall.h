#pragma once

#include <juce_core/juce_core.h>
#include <functional>

/**
    One blocking call into the outside world that may never come back (a system keyring that waits
    for an unlock nobody gives, a vault service that hangs), made without letting it hold up its
    caller for longer than a time limit.

    The call runs on a thread of its own. The caller waits until it returns, until the time limit
    passes, or - when the caller is a juce::Thread - until that thread is asked to exit, whichever
    comes first. In the last two cases the cancel function is called and the call is abandoned: it
    ends on its own thread whenever the outside world lets it, so everything it touches must be
    owned by the call itself (captured by value or through a shared pointer), never by the caller.

    Any thread may use it. The bookkeeping of abandoned calls lives for the whole process, so a
    call still running while the process exits touches nothing that has been destroyed.
*/
struct HubBoundedCall
{
    enum class Outcome
    {
        finished,    // the call returned within the limit
        timedOut,    // the limit passed; cancelled and abandoned
        stopped,     // the calling juce::Thread was asked to exit; cancelled and abandoned
        notStarted   // no thread could be started; the call never ran
    };

    /** Runs `call` and waits for it as described above. `cancel` may be empty; it runs on the
        waiting thread, at most once, only when the call is abandoned. */
    static Outcome run (std::function<void()> call, int timeLimitMs, std::function<void()> cancel);

    /** Abandoned calls that have not ended yet. */
    static int getNumAbandoned();

    /** Waits up to `timeoutMs` for every abandoned call to end; true when none is left. Owners of
        a vault call it once, on the way out, after cancelling. */
    static bool waitForAbandoned (int timeoutMs);
};
