#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

/**
    Keeps the hub to one running instance per user where the framework cannot: on Windows JUCE's
    own single-instance handling is per user and raises the running window, so this guard does
    nothing there. On Linux JUCE's lock is shared by every user of the machine and never tells the
    running instance anything, so the guard holds a per-user lock and a per-user channel through
    which a second start asks the first to come to the front.
*/
class HubInstanceGuard
{
public:
    /** True where JUCE's own single-instance handling is enough (Windows). */
    static bool frameworkHandlesSingleInstance();

    HubInstanceGuard();
    ~HubInstanceGuard();

    /** Becomes the running instance and returns true, or, when another instance of this user
        already runs, asks it to come to the front and returns false. When the lock cannot be had
        for any other reason the hub runs anyway (true).
        onAnotherStart is called on a background thread whenever a later start asks. */
    bool claim (std::function<void()> onAnotherStart);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (HubInstanceGuard)
};
