#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/**
    The background jobs of one owner (a service): each job runs on a juce::Thread of its own that
    this object owns, so no job can outlive its owner.

    stopAll() (also run by the destructor) first marks the owner as gone (the alive flag that
    posted results check), then asks every job to stop - juce::Thread::currentThreadShouldExit()
    turns true inside it and the stop hook it registered, if any, runs - and finally waits for
    every thread to end. How long that wait takes is up to the jobs: each checks the stop request
    between steps of bounded length and says so in its owner's header.

    Results reach the message thread through juce::MessageManager::callAsync with the alive flag:
    the posted task reads it on the message thread, where the owner is destroyed too, so a true
    flag means the owner is still there for the whole task.

    Threading: construct, launch, stopAll and destroy on the owner's thread (the message thread).
    ScopedStopHook is used on a job's own thread. getAliveFlag may be copied to any thread, but the
    flag is read on the message thread only.
*/
class HubWorkerThreads
{
    struct Worker;

public:
    /** Every job's thread carries this name (what a debugger or a crash report shows). */
    explicit HubWorkerThreads (const juce::String& threadName);

    /** stopAll(). */
    ~HubWorkerThreads();

    /** Runs the job on a new thread. False, with the job not run, when the thread could not be
        started or stopAll() has already been called. Finished threads are released here. */
    bool launch (std::function<void()> job);

    /** Marks the owner gone, asks every job to stop, runs their stop hooks, then waits for every
        thread to end. Later launches are refused. Returns how many jobs were still running. */
    int stopAll();

    /** True until stopAll() starts. Read it on the message thread only. */
    std::shared_ptr<const std::atomic<bool>> getAliveFlag() const noexcept   { return alive; }

    /** Jobs whose thread has not ended yet. */
    int getNumRunning() const;

    /** While it lives on a job's thread, stopAll() calls the function (on the stopping thread,
        never after this object is gone) to cut short a wait the job cannot check itself, such as a
        network transfer. Outside a job of this class it does nothing. */
    class ScopedStopHook
    {
    public:
        explicit ScopedStopHook (std::function<void()> onStop);
        ~ScopedStopHook();

    private:
        std::function<void()> function;
        Worker* worker = nullptr;
        JUCE_DECLARE_NON_COPYABLE (ScopedStopHook)
    };

private:
    void releaseFinished();

    const juce::String name;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::vector<std::unique_ptr<Worker>> workers;
    bool stopped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubWorkerThreads)
};
