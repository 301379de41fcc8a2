#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/**
    A small HTTP/1.1 server on the loopback interface that publishes fixed responses by path:
    the sample manifest and packages, files from disk (large benchmark payloads are streamed,
    never loaded), and, for tests, error statuses, bodies of unannounced length and slow
    transfers. Each connection carries one request and is then closed.

    Routes may be changed from any thread while the server runs; requests are served on one
    thread per connection.
*/
class SampleHttpServer
{
public:
    struct Response
    {
        int status = 200;
        juce::String contentType = "application/octet-stream";
        juce::MemoryBlock body;
        juce::File file;                // when set, streamed from disk instead of body
        bool announceLength = true;     // false: no Content-Length, the body ends with the connection
        int chunkDelayMs = 0;           // pause after each chunk, for transfers that must last
        int chunkSize = 1 << 20;
        juce::int64 closeAfterBytes = -1;  // >= 0: the connection closes after that many body bytes
                                           // (the announced length stays the whole body's)
    };

    SampleHttpServer();
    ~SampleHttpServer();

    /** Listens on 127.0.0.1 at the port (0 picks a free one). False when it cannot listen. */
    bool start (int port = 0);
    void stop();

    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:" + port. */
    juce::String getBaseUrl() const;

    /** Publishes the sample manifests and packages under their paths, and the OpenAI stand-in. */
    void publishSamples();

    /** Answers POST /v1/responses like the OpenAI Responses API (SampleOpenAiResponses.h). */
    void publishOpenAiResponses();

    void setRoute (const juce::String& path, Response response);
    void setBytes (const juce::String& path, const juce::MemoryBlock& bytes);
    void setFile (const juce::String& path, const juce::File& file);
    void removeRoute (const juce::String& path);

    /** How many requests asked for the path (including ones answered 404). */
    int getRequestCount (const juce::String& path) const;

    /** Every published file answers "Range: bytes=N-" with 206 and a Content-Range, carries a
        strong ETag and honours If-Range. These faults change that for one path. */
    struct TransferFaults
    {
        std::vector<juce::int64> cutAtOffsets;  // each used once: a body reaching it ends there, connection closed
        bool ignoreRange = false;               // always 200 with the whole file
        bool wrongRange = false;                // 206 from another offset than asked, announced as such
        juce::String etag;                      // the ETag (quotes included) instead of the derived one
        int failCount = 0;                      // the next failCount requests are answered with failStatus
        int failStatus = 503;
    };

    void setTransferFaults (const juce::String& path, TransferFaults faults);

    /** Called (on a connection's thread) with "METHOD /path" and the Range asked for, if any. */
    std::function<void (const juce::String&)> onRequest;

    /** Body bytes sent for the path so far (every request, complete or cut). */
    juce::int64 getBodyBytesSent (const juce::String& path) const;

private:
    struct Connection;

    void acceptLoop();
    void serve (juce::StreamingSocket& socket);
    bool readBody (juce::StreamingSocket& socket, const juce::MemoryBlock& head, juce::MemoryBlock& body);
    bool sendAll (juce::StreamingSocket& socket, const void* data, size_t size);
    bool sendBody (juce::StreamingSocket& socket, const Response& response, const juce::String& path);
    void sendPublished (juce::StreamingSocket& socket, const juce::String& method, const juce::String& path,
                        const juce::String& headText, const Response& response);
    bool sendBodyRange (juce::StreamingSocket& socket, const Response& response, const juce::String& path,
                        juce::int64 from, juce::int64 count);
    void countBodyBytes (const juce::String& path, juce::int64 bytes);
    static juce::String defaultValidatorOf (const Response& response);
    void reapFinishedConnections (bool waitForAll);

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> running { false };
    std::atomic<bool> answersOpenAi { false };
    std::thread acceptThread;

    mutable std::mutex routeLock;
    std::map<juce::String, std::shared_ptr<const Response>> routes;
    std::map<juce::String, int> requestCounts;
    std::map<juce::String, TransferFaults> transferFaults;
    std::map<juce::String, juce::int64> bodyBytesSent;

    std::mutex connectionLock;
    std::vector<std::unique_ptr<Connection>> connections;

    JUCE_DECLARE_NON_COPYABLE (SampleHttpServer)
};
