#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

/**
    A small HTTP/1.1 server on 127.0.0.1 for tests of code that talks HTTP (manifest refresh,
    downloads, the OpenAI client). It listens on an ephemeral port from construction until
    destruction and serves one request per connection ("Connection: close").

    Each response starts with a "Server" header line (JUCE 7.0.5's curl path may lose the first
    header line; this one is expendable), then the route's headers in order, then Content-Length
    unless told otherwise and "Connection: close" unless the route sets its own. A response can be delayed, never
    sent, dropped (connection closed without a byte), sent slowly in chunks, cut off after a number
    of body bytes, or streamed from a file.

    Threads: one accepting thread plus one thread per connection, all owned by the server. Routes,
    handlers and the fallback may be set from any thread at any time; a handler runs on the
    connection's thread and must be safe to call there. Counters and the request log may be read
    from any thread. The destructor (or stop()) ends every thread, also while a client hangs or a
    response is waiting: waits are cut into short slices that check the stop flag, and a write that
    makes no progress for 30 seconds is abandoned.
*/
class LoopbackHttpServer
{
public:
    struct Request
    {
        juce::String method;        // "GET", "POST", ...
        juce::String target;        // as sent, with the query: "/a/b?x=1"
        juce::String path;          // without the query: "/a/b"
        juce::String query;         // without the '?'
        juce::String version;       // "HTTP/1.1"
        std::vector<std::pair<juce::String, juce::String>> headers;  // in the order received
        juce::MemoryBlock body;

        /** The first header of that name (case ignored), or empty text. */
        juce::String getHeader (const juce::String& name) const;
        juce::String getBodyText() const;
    };

    struct Response
    {
        enum class Mode
        {
            answer,               // send status line, headers and body
            neverAnswer,          // read the request, then stay silent until the client leaves or the server stops
            closeWithoutAnswer    // read the request, then close the connection
        };

        Mode mode = Mode::answer;
        int status = 200;
        juce::String reason;                                        // empty: the usual phrase for the status
        std::vector<std::pair<juce::String, juce::String>> headers; // sent in this order
        juce::MemoryBlock body;
        juce::File bodyFile;              // when set, the body is streamed from this file instead
        bool sendContentLength = true;    // false: the body ends when the connection closes
        juce::int64 declaredLength = -1;  // >= 0: Content-Length to announce instead of the real size
        juce::int64 closeAfterBodyBytes = -1; // >= 0: drop the connection after this many body bytes
        int delayBeforeResponseMs = 0;    // wait after reading the request, before the status line
        int chunkBytes = 0;               // > 0: write the body in pieces of this size ...
        int delayBetweenChunksMs = 0;     // ... waiting this long before each piece after the first

        static Response text (int status, const juce::String& body,
                              const juce::String& contentType = "text/plain; charset=utf-8");
        static Response json (int status, const juce::String& body);
        static Response file (const juce::File& file, const juce::String& contentType = "application/octet-stream");
        static Response never();
        static Response dropped();
    };

    using Handler = std::function<Response (const Request&)>;

    /** Starts listening at once; check isRunning(). */
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    bool isRunning() const noexcept                { return port > 0; }
    int getPort() const noexcept                   { return port; }
    /** "http://127.0.0.1:<port>" */
    juce::String getBaseUrl() const;
    /** Base address + path, path starting with '/'. */
    juce::String getUrl (const juce::String& path) const;

    /** Answers every request for (method, path) with a fixed response. An empty method matches
        any method. A later route for the same pair replaces the earlier one. */
    void setRoute (const juce::String& method, const juce::String& path, Response response);
    /** Answers (method, path) through a handler called for each request. */
    void setHandler (const juce::String& method, const juce::String& path, Handler handler);
    /** Used when no route matches; by default a 404 with the body "not found". */
    void setFallback (Handler handler);
    void removeRoute (const juce::String& method, const juce::String& path);

    /** Requests read completely (request line, headers and body). */
    int getRequestCount() const;
    int getRequestCount (const juce::String& path) const;
    /** Connections accepted, also those that never sent a whole request. */
    int getConnectionCount() const noexcept        { return connectionCount.load(); }
    std::vector<Request> getRequests() const;
    /** Blocks (no message loop) until at least `count` requests were read, or the time runs out. */
    bool waitForRequestCount (int count, int timeoutMs) const;

    /** Closes the listener and ends every connection; called by the destructor. Idempotent. */
    void stop();

    /** A loopback port where nothing listens: a connection to it is refused at once. */
    static int getRefusedPort();

private:
    struct Route
    {
        juce::String method, path;
        Handler handler;
    };

    struct Connection
    {
        std::unique_ptr<juce::StreamingSocket> socket;
        std::thread thread;
        std::atomic<bool> finished { false };
    };

    void acceptLoop();
    void serve (juce::StreamingSocket& socket);
    bool readRequest (juce::StreamingSocket& socket, Request& request);
    Response respondTo (const Request& request);
    void sendResponse (juce::StreamingSocket& socket, const Response& response, bool headOnly);
    bool writeAll (juce::StreamingSocket& socket, const void* data, size_t size);
    bool sleepUnlessStopping (int ms) const;
    void reapFinishedConnections (bool all);

    std::unique_ptr<juce::StreamingSocket> listener;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptThread;

    mutable std::mutex routeLock;
    std::vector<Route> routes;
    Handler fallback;

    mutable std::mutex logLock;
    std::vector<Request> requestLog;
    std::atomic<int> connectionCount { 0 };

    std::mutex connectionLock;
    std::vector<std::unique_ptr<Connection>> connections;

    JUCE_DECLARE_NON_COPYABLE (LoopbackHttpServer)
};
