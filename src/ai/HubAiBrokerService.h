#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

#include "ai/HubBrokerPipe.h"
#include "ai/HubCredentialStore.h"
#include "ai/HubOpenAiClient.h"
#include "creator/PublishingJobService.h"

/**
    The hub's local AI broker: a thread that serves the DAW over a named pipe, one request per
    connection, with the frames and messages of HubBrokerProtocol. The DAW finds it through
    "ai-broker.json" in the hub's "Runtime" folder, which names the pipe and carries a token made
    fresh by every start; the file exists only while a pipe instance waits for a client.

    Threading: the constructor, `start`, `stop` and the destructor run on the message thread; the
    "ZEVRA Hub AI broker" thread does all pipe I/O, request handling and descriptor writes.
    `isReady` may be read from any thread.
*/
class HubAiBrokerService : public juce::Thread
{
public:
    HubAiBrokerService (HubCredentialStore& credentialStore,
                        HubOpenAiClient& openAiClient,
                        PublishingJobService& draftService);
    ~HubAiBrokerService() override;

    /** Makes a fresh token and pipe name and starts the thread; true (changing nothing) when it
        already runs. Fails only when the system's random source fails. */
    bool start (juce::String& error);

    /** Stops the thread, deletes the descriptor and forgets the token and pipe name. Waits for a
        request in flight to wind down (a completion is cancelled at once). */
    void stop();

    /** True while a pipe instance is open and its descriptor is written. */
    bool isReady() const noexcept       { return ready.load(); }

    bool isRunning() const              { return isThreadRunning(); }

    /** "ZEVRA Hub"/"Runtime"/"ai-broker.json" in the roaming application-data folder. */
    static juce::File getDescriptorFile();

    static constexpr const char* pipeNamePrefix = "zevra_hub_ai_";
    static constexpr const char* transportName = "length_prefixed_named_pipe";
    static constexpr const char* rejectedMessage = "The local broker request was rejected.";
    static constexpr const char* draftFailedMessage = "ZEVRA Hub could not save the local preview draft.";

    /** Makes both FIFOs of the current pipe instance owner-only on POSIX systems (the broker
        thread calls it right after creating them); does nothing and succeeds on Windows. */
    bool hardenPosixPipePermissions();

    /** Tests only: shorter frame read/write time-outs than the 5 s ones, so a silent client is
        dropped sooner. */
    void setFrameTimeoutForTesting (int milliseconds)   { frameTimeoutMs = milliseconds; }

private:
    void run() override;
    bool openPipeInstance();
    bool readFrame (juce::MemoryBlock& body);
    bool writeFrame (const juce::MemoryBlock& body);
    juce::MemoryBlock handleMessage (const juce::MemoryBlock& body);
    juce::MemoryBlock handleDraftSave (const juce::String& requestId, const juce::String& input);
    bool writeDescriptor();
    void removeDescriptor();

    /** A descriptor left by a hub that died names its pipe: remove what that pipe left behind. */
    void removeLeftoversOfADeadHub();

    void closePipe();

    HubCredentialStore& credentialStore;
    HubOpenAiClient& openAiClient;
    PublishingJobService& draftService;

    juce::NamedPipe pipe;
    HubBrokerPipe::IdleWait idleWait;
    juce::String token;
    juce::String pipeName;
    std::atomic<bool> ready { false };
    std::atomic<int> frameTimeoutMs { 5000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubAiBrokerService)
};
