#pragma once

// Small fixtures shared by the AI broker tests: an in-memory credential store, a log catcher and
// a way to run blocking calls off the message thread.

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <functional>
#include <mutex>
#include <thread>

#include "ai/HubCredentialStore.h"

/** Holds the key in memory; counts loads and remembers which thread asked. */
class FakeCredentialStore : public HubCredentialStore
{
public:
    explicit FakeCredentialStore (juce::String backend = "Windows Credential Manager")
        : backend (std::move (backend)) {}

    bool storeOpenAiKey (const juce::String& key, juce::String& error) override
    {
        if (! isValidOpenAiKey (key))
        {
            error = "The API key contains an unsupported character or size.";
            return false;
        }

        setRawKey (key);
        error.clear();
        return true;
    }

    bool loadOpenAiKey (juce::MemoryBlock& keyBytes, juce::String& error) override
    {
        ++loadCount;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            lastLoadThreadName = juce::Thread::getCurrentThread() != nullptr
                                     ? juce::Thread::getCurrentThread()->getThreadName() : juce::String ("(not a juce::Thread)");
            keyBytes.reset();

            if (! hasKey)
            {
                error = "fake store: nothing here";
                return false;
            }

            keyBytes.append (stored.getData(), stored.getSize());
        }
        error.clear();
        return true;
    }

    bool deleteOpenAiKey (juce::String& error) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        hasKey = false;
        stored.reset();
        error.clear();
        return true;
    }

    bool hasOpenAiKey() override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return hasKey;
    }

    juce::String backendName() const override { return backend; }

    /** Stores anything, unchecked (to test what the client does with a bad stored key). */
    void setRawKey (const juce::String& key)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stored = juce::MemoryBlock (key.toRawUTF8(), key.getNumBytesAsUTF8());
        hasKey = true;
    }

    juce::String getLastLoadThreadName()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lastLoadThreadName;
    }

    std::atomic<int> loadCount { 0 };

private:
    std::mutex mutex;
    juce::String backend;
    juce::MemoryBlock stored;
    bool hasKey = false;
    juce::String lastLoadThreadName;
};

/** Installs itself as JUCE's logger for its lifetime and keeps every line. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger()            { previous = juce::Logger::getCurrentLogger(); juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override  { juce::Logger::setCurrentLogger (previous); }

    juce::StringArray getLines()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }

    juce::String getText()       { return getLines().joinIntoString ("\n"); }

protected:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (message);
    }

private:
    std::mutex mutex;
    juce::StringArray lines;
    juce::Logger* previous = nullptr;
};

/** Runs a blocking call on a plain worker thread and waits for it (the message thread itself is
    refused by the OpenAI client). */
template <typename Fn>
auto runOffMessageThread (Fn&& fn) -> decltype (fn())
{
    decltype (fn()) result {};
    std::thread worker ([&] { result = fn(); });
    worker.join();
    return result;
}

/** The tests of one run share one system vault (one private keyring per run; on Windows the
    user's Credential Manager): hold this while touching the stored key so that tests running side
    by side do not see each other's keys. */
inline std::unique_ptr<juce::InterProcessLock::ScopedLockType> lockSharedVault()
{
    // One name for every run (the lock file stays behind): runs side by side merely take turns.
    static juce::InterProcessLock lock ("zevra-test-vault");
    return std::make_unique<juce::InterProcessLock::ScopedLockType> (lock);
}

/** True when the platform's credential vault can be used in this session: always on Windows; on
    Linux when the test command started a private gnome-keyring (scripts/with-keyring.sh). */
inline bool secretServiceAvailable()
{
   #if JUCE_WINDOWS
    return true;
   #else
    return std::getenv ("ZEVRA_SECRET_SERVICE_AVAILABLE") != nullptr;
   #endif
}

#define SKIP_WITHOUT_SECRET_SERVICE() \
    if (! secretServiceAvailable()) \
        GTEST_SKIP() << "No Secret Service in this session: run the suite through scripts/run-linux-tests.sh, " \
                        "which starts a private gnome-keyring (ZEVRA_SECRET_SERVICE_AVAILABLE is unset)."

/** True when a Windows build runs under Wine (its ntdll exports wine_get_version). */
inline bool isRunningUnderWine()
{
   #if JUCE_WINDOWS
    juce::DynamicLibrary ntdll ("ntdll.dll");
    return ntdll.getFunction ("wine_get_version") != nullptr;
   #else
    return false;
   #endif
}

/** Wine's WinINet neither aborts a blocked request when its handle is closed from another thread
    nor honours receive time-outs, so a request to a silent server only ends when the server hangs
    up. Tests that cancel such a request cannot run there (Windows itself aborts the request). */
#define SKIP_IF_WINE_CANNOT_CANCEL_REQUESTS() \
    if (isRunningUnderWine()) \
        GTEST_SKIP() << "Wine's WinINet does not abort a blocked request when it is cancelled; " \
                        "a silent server would hang this test."

/** Milliseconds since `start`. */
inline juce::uint32 elapsedSince (juce::uint32 start)
{
    return juce::Time::getMillisecondCounter() - start;
}
