#pragma once

#include <juce_core/juce_core.h>
#include <functional>

#include "ai/HubCredentialStore.h"
#include "platform/HubWorkerThreads.h"

/**
    The credential store as the message thread uses it: each operation runs on a worker of this
    object (the store may wait up to its time limit for a keyring that does not answer) and its
    answer comes back on the message thread. Every answer also says whether a key is stored, asked
    of the store right after the operation, so a page can show the store's state without asking
    again.

    Threading: construct, call and destroy on the message thread; callbacks run there too, and
    never after this object is gone. Destroying it asks the running operations to stop: a store
    waiting on its keyring gives up at once (HubBoundedCall), so the destructor returns promptly.
*/
class HubCredentialWorker
{
public:
    struct Answer
    {
        bool ok = false;           // the operation did what was asked
        juce::String message;      // one sentence for the user when it did not
        bool keyKnown = false;     // the store said whether a key is stored ...
        bool keyStored = false;    // ... and this is what it said
    };

    using Callback = std::function<void (Answer)>;

    explicit HubCredentialWorker (HubCredentialStore& store);
    ~HubCredentialWorker();

    /** Whether a key is stored. */
    void findKey (Callback onAnswer);

    /** Stores the key (which this object then wipes), then looks for it. */
    void storeKey (juce::String key, Callback onAnswer);

    /** Deletes the key, then looks for it. */
    void deleteKey (Callback onAnswer);

    HubCredentialStore& getStore() noexcept    { return store; }

private:
    void run (std::function<Answer()> operation, Callback onAnswer);
    Answer withKeyState (Answer answer);

    HubCredentialStore& store;
    HubWorkerThreads workers { "ZEVRA Hub keyring" };   // last: stopped first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubCredentialWorker)
};
