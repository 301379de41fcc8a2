#include "platform/HubWorkerThreads.h"

#include <algorithm>
#include <mutex>

/** One job's thread. Never deletes itself: its owner joins and deletes it. */
struct HubWorkerThreads::Worker final : public juce::Thread
{
    Worker (const juce::String& threadName, std::function<void()> jobToRun)
        : juce::Thread (threadName), job (std::move (jobToRun))
    {
    }

    ~Worker() override
    {
        // The owner has already waited; this only guards against a missed stop.
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    void run() override
    {
        if (job)
            job();

        job = nullptr;   // the job's captures die on its own thread, before it counts as ended
    }

    void setStopHook (std::function<void()>* hook)
    {
        const std::lock_guard<std::mutex> lock (hookLock);
        stopHook = hook;
    }

    void stop()
    {
        signalThreadShouldExit();

        // Under the lock the hook cannot be removed (nor what it refers to destroyed) meanwhile.
        const std::lock_guard<std::mutex> lock (hookLock);

        if (stopHook != nullptr && *stopHook)
            (*stopHook)();
    }

    std::function<void()> job;
    std::mutex hookLock;
    std::function<void()>* stopHook = nullptr;
};

//==============================================================================
HubWorkerThreads::HubWorkerThreads (const juce::String& threadName)
    : name (threadName)
{
}

HubWorkerThreads::~HubWorkerThreads()
{
    stopAll();
}

bool HubWorkerThreads::launch (std::function<void()> job)
{
    releaseFinished();

    if (stopped)
        return false;

    auto worker = std::make_unique<Worker> (name, std::move (job));

    if (! worker->startThread())
        return false;

    workers.push_back (std::move (worker));
    return true;
}

int HubWorkerThreads::stopAll()
{
    alive->store (false);
    stopped = true;

    // Every job is told first, so they wind down side by side rather than one after another.
    for (auto& worker : workers)
        worker->stop();

    int running = 0;

    for (auto& worker : workers)
    {
        if (worker->isThreadRunning())
            ++running;

        worker->waitForThreadToExit (-1);
    }

    workers.clear();
    return running;
}

int HubWorkerThreads::getNumRunning() const
{
    int running = 0;

    for (const auto& worker : workers)
        if (worker->isThreadRunning())
            ++running;

    return running;
}

void HubWorkerThreads::releaseFinished()
{
    workers.erase (std::remove_if (workers.begin(), workers.end(),
                                   [] (const std::unique_ptr<Worker>& w) { return ! w->isThreadRunning(); }),
                   workers.end());
}

//==============================================================================
HubWorkerThreads::ScopedStopHook::ScopedStopHook (std::function<void()> onStop)
    : function (std::move (onStop)),
      worker (dynamic_cast<Worker*> (juce::Thread::getCurrentThread()))
{
    if (worker == nullptr)
        return;

    worker->setStopHook (&function);

    // A stop that came before the hook was in place would otherwise be missed.
    if (juce::Thread::currentThreadShouldExit() && function)
        function();
}

HubWorkerThreads::ScopedStopHook::~ScopedStopHook()
{
    if (worker != nullptr)
        worker->setStopHook (nullptr);
}
