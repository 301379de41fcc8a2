#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "ai/HubCredentialStore.h"
#include "ai/HubOpenAiClient.h"
#include "creator/PublishingJobService.h"
#include "ai/HubBrokerPipe.h"

/**
    The hub's local AI broker: serves the DAW over the hub's own pipe (HubBrokerPipe), one
    request per connection, with the frames and messages of HubBrokerProtocol, and up to
    `maxConnections` connections side by side, so a completion waiting for OpenAI never keeps a
    health check or a key-status request waiting. The DAW finds it through "ai-broker.json" in the
    hub's "Runtime" folder, which names the pipe and carries a token made fresh by every start; the
    file exists while the pipe is open.

    Threading: the constructor, `start`, `stop` and the destructor run on the message thread. The
    "ZEVRA Hub AI broker" thread opens the pipe, writes the descriptor and owns the connection
    workers ("ZEVRA Hub AI broker connection"), one per slot; each worker reads a request, handles
    it and writes the reply. `isReady` may be read from any thread.

    Bounds: a client holds a slot for at most the frame time-out while it sends its request, and
    again while it reads the reply. `stop` cuts every wait short, cancels a completion in flight
    (queued ones end before they reach OpenAI) and joins every worker: it returns within about a
    second, and never later than 35 seconds for a transport that ignores the cancel.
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
    static constexpr int maxConnections = 4;
    static constexpr const char* rejectedMessage = "The local broker request was rejected.";
    static constexpr const char* draftFailedMessage = "ZEVRA Hub could not save the local preview draft.";

    /** Makes the live endpoint owner-only on POSIX systems (the socket file; the broker thread
        calls it right after creating it); does nothing and succeeds on Windows, where the pipe's
        DACL is set when it is created. */
    bool hardenPosixPipePermissions();

    /** Tests only: shorter frame read/write time-outs than the 5 s ones, so a silent client is
        dropped sooner. */
    void setFrameTimeoutForTesting (int milliseconds)   { frameTimeoutMs = milliseconds; }

    /** Benchmarks only, before `start`: serve fewer connections at once (1 is the serial broker). */
    void setConnectionLimitForTesting (int connections)  { connectionLimit = juce::jlimit (1, maxConnections, connections); }

private:
    class ConnectionWorker;

    void run() override;
    bool openPipe();
    void closePipe();
    void startWorkers();
    void stopWorkers();
    void serveConnection (HubBrokerPipe::Connection& connection, const juce::Thread& worker);
    bool readFrame (HubBrokerPipe::Connection& connection, juce::MemoryBlock& body);
    bool writeFrame (HubBrokerPipe::Connection& connection, const juce::MemoryBlock& body);
    juce::MemoryBlock handleMessage (const juce::MemoryBlock& body);
    juce::MemoryBlock handleDraftSave (const juce::String& requestId, const juce::String& input);
    juce::var describeStoredKey();
    bool writeDescriptor();
    void removeDescriptor();

    /** A descriptor left by a hub that died names its pipe: remove what that pipe left behind. */
    void removeLeftoversOfADeadHub();

    HubCredentialStore& credentialStore;
    HubOpenAiClient& openAiClient;
    PublishingJobService& draftService;

    std::mutex pipeLock;     // guards `server` and `workers` between the broker thread and stop()
    std::unique_ptr<HubBrokerPipe::Server> server;
    std::vector<std::unique_ptr<ConnectionWorker>> workers;
    std::mutex keyLookupLock;
    juce::String token;
    juce::String pipeName;
    std::atomic<bool> ready { false };
    std::atomic<int> frameTimeoutMs { 5000 };
    int connectionLimit = maxConnections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubAiBrokerService)
};
