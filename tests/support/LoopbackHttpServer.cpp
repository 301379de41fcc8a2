#include "support/LoopbackHttpServer.h"

#if ! JUCE_WINDOWS
 #include <csignal>
#endif

namespace
{
    // Every socket wait lasts at most this long, so a stop is noticed within one slice.
    constexpr int kSliceMs = 50;
    // 30000 ms of unwritable slices, 600 slices of 50 ms, before a write gives up on a client that
    // stopped reading.
    constexpr int kWriteStallLimitMs = 30000;
    // Header limit of 1 MiB; bodies, chunked or not, are capped at 256 MiB.
    constexpr size_t kMaxHeaderBytes = 1 << 20;
    constexpr size_t kMaxBodyBytes = size_t (256) << 20;

    // Reason phrases for the status codes tests use; any other code gets "Status", so 418 goes out
    // as "418 Status".
    juce::String reasonPhrase (int status)
    {
        switch (status)
        {
            case 100: return "Continue";
            case 200: return "OK";
            case 201: return "Created";
            case 204: return "No Content";
            case 206: return "Partial Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 304: return "Not Modified";
            case 307: return "Temporary Redirect";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 408: return "Request Timeout";
            case 413: return "Payload Too Large";
            case 429: return "Too Many Requests";
            case 500: return "Internal Server Error";
            case 502: return "Bad Gateway";
            case 503: return "Service Unavailable";
            case 504: return "Gateway Timeout";
            default:  return "Status";
        }
    }

    // Header names compare without case, so a test's own Content-Length or Connection header
    // replaces the default one.
    bool hasHeader (const std::vector<std::pair<juce::String, juce::String>>& headers, const juce::String& name)
    {
        for (const auto& h : headers)
            if (h.first.equalsIgnoreCase (name))
                return true;

        return false;
    }

    /** Index just past the first blank line ("\r\n\r\n" or "\n\n"), or 0 when there is none yet. */
    size_t findHeaderEnd (const std::string& data)
    {
        // Both terminators are searched and the earlier one wins; "GET / HTTP/1.1\r\n\r\n" finds
        // CRLF at 14 and answers 18. No real header end can be 0, since the smallest answer is 2.
        const auto crlf = data.find ("\r\n\r\n");
        const auto lf = data.find ("\n\n");

        if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf))
            return crlf + 4;

        return lf != std::string::npos ? lf + 2 : 0;
    }
}

//==============================================================================
juce::String LoopbackHttpServer::Request::getHeader (const juce::String& name) const
{
    // Case-insensitive, first match wins; an absent header and an empty one both give an empty
    // string.
    for (const auto& h : headers)
        if (h.first.equalsIgnoreCase (name))
            return h.second;

    return {};
}

juce::String LoopbackHttpServer::Request::getBodyText() const
{
    return body.toString();
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::text (int status, const juce::String& body,
                                                                 const juce::String& contentType)
{
    // The body holds the string's UTF-8 bytes without a terminator.
    Response r;
    r.status = status;
    r.headers.push_back ({ "Content-Type", contentType });
    r.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::json (int status, const juce::String& body)
{
    return text (status, body, "application/json");
}

// The file is opened only when the response is sent, so it can be written after the route is set.
LoopbackHttpServer::Response LoopbackHttpServer::Response::file (const juce::File& f, const juce::String& contentType)
{
    Response r;
    r.headers.push_back ({ "Content-Type", contentType });
    r.bodyFile = f;
    return r;
}

// The connection is kept open and nothing is ever written, for client timeout tests.
LoopbackHttpServer::Response LoopbackHttpServer::Response::never()
{
    Response r;
    r.mode = Mode::neverAnswer;
    return r;
}

// The connection is closed without a byte of answer.
LoopbackHttpServer::Response LoopbackHttpServer::Response::dropped()
{
    Response r;
    r.mode = Mode::closeWithoutAnswer;
    return r;
}

//==============================================================================
LoopbackHttpServer::LoopbackHttpServer()
{
   #if ! JUCE_WINDOWS
    // A client that hangs up mid-response must cost a failed write, not the test process.
    std::signal (SIGPIPE, SIG_IGN);
   #endif

    // Port 0 lets the system pick a free port, read back afterwards; the accept thread is started
    // only when a port was bound.
    listener = std::make_unique<juce::StreamingSocket>();

    if (listener->createListener (0, "127.0.0.1"))
    {
        port = listener->getBoundPort();

        if (port > 0)
            acceptThread = std::thread ([this] { acceptLoop(); });
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

juce::String LoopbackHttpServer::getBaseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

juce::String LoopbackHttpServer::getUrl (const juce::String& path) const
{
    return getBaseUrl() + path;
}

void LoopbackHttpServer::setRoute (const juce::String& method, const juce::String& path, Response response)
{
    // The fixed response is captured once and copied out for every request.
    setHandler (method, path, [response] (const Request&) { return response; });
}

void LoopbackHttpServer::setHandler (const juce::String& method, const juce::String& path, Handler handler)
{
    std::lock_guard<std::mutex> lock (routeLock);

    // An existing route is replaced in place, keeping its position, so precedence stays by first
    // registration.
    for (auto& r : routes)
    {
        if (r.method == method && r.path == path)
        {
            r.handler = std::move (handler);
            return;
        }
    }

    routes.push_back ({ method, path, std::move (handler) });
}

void LoopbackHttpServer::setFallback (Handler handler)
{
    std::lock_guard<std::mutex> lock (routeLock);
    fallback = std::move (handler);
}

void LoopbackHttpServer::removeRoute (const juce::String& method, const juce::String& path)
{
    std::lock_guard<std::mutex> lock (routeLock);
    // Removes every route with this exact method and path; an absent route is not an error.
    routes.erase (std::remove_if (routes.begin(), routes.end(),
                                  [&] (const Route& r) { return r.method == method && r.path == path; }),
                  routes.end());
}

int LoopbackHttpServer::getRequestCount() const
{
    std::lock_guard<std::mutex> lock (logLock);
    return (int) requestLog.size();
}

int LoopbackHttpServer::getRequestCount (const juce::String& path) const
{
    std::lock_guard<std::mutex> lock (logLock);
    // Counts by path alone, query excluded, across all methods.
    return (int) std::count_if (requestLog.begin(), requestLog.end(),
                                [&] (const Request& r) { return r.path == path; });
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    std::lock_guard<std::mutex> lock (logLock);
    // Returns a copy, so the caller can read it while new requests are logged.
    return requestLog;
}

bool LoopbackHttpServer::waitForRequestCount (int count, int timeoutMs) const
{
    // Polls every 5 ms; a negative timeout is treated as zero, which still checks once.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (getRequestCount() >= count)
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (5);
    }
}

void LoopbackHttpServer::stop()
{
    // The flag is raised first so every loop that checks it starts leaving before anything is
    // joined.
    stopping = true;

    // The accept thread is joined before the listener is closed, because acceptLoop still uses the
    // listener.
    if (acceptThread.joinable())
        acceptThread.join();

    if (listener != nullptr)
        listener->close();

    // With all set, every connection thread is joined, whether or not it has finished.
    reapFinishedConnections (true);
}

int LoopbackHttpServer::getRefusedPort()
{
    // Binds a free port and closes it again, so the port can be given to a client when nothing is
    // listening on it.
    juce::StreamingSocket probe;

    if (! probe.createListener (0, "127.0.0.1"))
        return 0;

    const auto freePort = probe.getBoundPort();
    probe.close();
    return freePort;
}

//==============================================================================
void LoopbackHttpServer::acceptLoop()
{
    while (! stopping)
    {
        // Accepts in 50 ms slices so the stopping flag is seen between waits.
        const auto ready = listener->waitUntilReady (true, kSliceMs);

        if (ready <= 0)
        {
            // On a socket error a full slice is slept, so the loop does not spin.
            if (ready < 0)
                juce::Thread::sleep (kSliceMs);

            // Idle slices are also when finished connections are joined and freed.
            reapFinishedConnections (false);
            continue;
        }

        std::unique_ptr<juce::StreamingSocket> client (listener->waitForNextConnection());

        if (client == nullptr)
            continue;

        ++connectionCount;

        auto connection = std::make_unique<Connection>();
        connection->socket = std::move (client);
        // The thread keeps a raw pointer; the Connection stays owned by the list, and reaping
        // joins the thread before freeing it.
        auto* raw = connection.get();
        connection->thread = std::thread ([this, raw]
        {
            serve (*raw->socket);
            raw->socket->close();
            // Set last, after the socket is closed, so reaping never frees a connection still in
            // use.
            raw->finished = true;
        });

        std::lock_guard<std::mutex> lock (connectionLock);
        connections.push_back (std::move (connection));
    }
}

void LoopbackHttpServer::reapFinishedConnections (bool all)
{
    // Connections are moved out under the lock and joined after it is released.
    std::vector<std::unique_ptr<Connection>> done;

    {
        std::lock_guard<std::mutex> lock (connectionLock);

        for (auto it = connections.begin(); it != connections.end();)
        {
            if (all || (*it)->finished)
            {
                done.push_back (std::move (*it));
                it = connections.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    for (auto& c : done)
        if (c->thread.joinable())
            c->thread.join();
}

bool LoopbackHttpServer::sleepUnlessStopping (int ms) const
{
    // Sleeps in steps of at most 10 ms; true means the full time passed, false means a stop cut it
    // short.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);

    while (! stopping)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= end)
            return true;

        juce::Thread::sleep ((int) juce::jmin ((juce::uint32) 10, end - now));
    }

    return false;
}

//==============================================================================
void LoopbackHttpServer::serve (juce::StreamingSocket& socket)
{
    Request request;

    // A request that fails to parse is never logged and gets no answer.
    if (! readRequest (socket, request))
        return;

    {
        std::lock_guard<std::mutex> lock (logLock);
        // Logged before the handler runs, so delayed, dropped and unanswered requests are still
        // counted.
        requestLog.push_back (request);
    }

    const auto response = respondTo (request);

    // A stop during the delay abandons the response; the connection thread then closes the socket.
    if (response.delayBeforeResponseMs > 0 && ! sleepUnlessStopping (response.delayBeforeResponseMs))
        return;

    switch (response.mode)
    {
        case Response::Mode::closeWithoutAnswer:
            return;

        case Response::Mode::neverAnswer:
        {
            char scratch[1024];

            // Reads and discards whatever the client sends, ending on a socket error, on the
            // client's close, or at stop.
            while (! stopping)
            {
                const auto ready = socket.waitUntilReady (true, kSliceMs);

                if (ready < 0)
                    return;

                if (ready > 0 && socket.read (scratch, (int) sizeof (scratch), false) <= 0)
                    return; // the client gave up
            }

            return;
        }

        case Response::Mode::answer:
            // A HEAD request gets only the status line and headers.
            sendResponse (socket, response, request.method == "HEAD");
            return;
    }
}

bool LoopbackHttpServer::readRequest (juce::StreamingSocket& socket, Request& request)
{
    std::string data;
    char buffer[16384];

    // Each call appends one read of up to 16 KiB, and fails on a socket error, a closed connection
    // or a stop.
    auto readMore = [&]() -> bool
    {
        while (! stopping)
        {
            const auto ready = socket.waitUntilReady (true, kSliceMs);

            if (ready < 0)
                return false;

            if (ready == 0)
                continue;

            const auto n = socket.read (buffer, (int) sizeof (buffer), false);

            if (n <= 0)
                return false;

            data.append (buffer, (size_t) n);
            return true;
        }

        return false;
    };

    size_t headerEnd = 0;

    while ((headerEnd = findHeaderEnd (data)) == 0)
    {
        // The size is checked before each further read, so headers can overrun the 1 MiB limit by
        // at most one read.
        if (data.size() > kMaxHeaderBytes || ! readMore())
            return false;
    }

    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (data.data(), (int) headerEnd));
    // Dropping empty strings removes the blank line that ends the headers.
    lines.removeEmptyStrings();

    if (lines.isEmpty())
        return false;

    auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
    requestLine.removeEmptyStrings();

    if (requestLine.size() < 2)
        return false;

    request.method = requestLine[0];
    request.target = requestLine[1];
    // A request line with only two tokens leaves the version empty, since StringArray answers an
    // empty string out of range.
    request.version = requestLine[2];
    // The path excludes the query, so "/a?b=1" routes as "/a" with query "b=1"; without "?" the
    // query is empty.
    request.path = request.target.upToFirstOccurrenceOf ("?", false, false);
    request.query = request.target.fromFirstOccurrenceOf ("?", false, false);

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        // Split at the first colon, so values keep any later colons; a line without a colon
        // becomes a name with an empty value.
        request.headers.push_back ({ line.upToFirstOccurrenceOf (":", false, false).trim(),
                                     line.fromFirstOccurrenceOf (":", false, false).trim() });
    }

    if (request.getHeader ("Expect").equalsIgnoreCase ("100-continue"))
    {
        // The interim answer goes out before the body is read, so a client waiting for it will
        // send the body.
        const char* const goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        if (! writeAll (socket, goOn, strlen (goOn)))
            return false;
    }

    size_t pos = headerEnd;

    auto fill = [&] (size_t needed) -> bool
    {
        while (data.size() < needed)
            if (! readMore())
                return false;

        return true;
    };

    if (request.getHeader ("Transfer-Encoding").containsIgnoreCase ("chunked"))
    {
        for (;;)
        {
            size_t lineEnd;

            // The chunk-size line must end within 1024 bytes of where it starts.
            while ((lineEnd = data.find ("\r\n", pos)) == std::string::npos)
                if (data.size() - pos > 1024 || ! readMore())
                    return false;

            // Chunk extensions after ";" are dropped and the size is hex, so "1a;x=y" is a 26-byte
            // chunk.
            const auto sizeText = juce::String (data.substr (pos, lineEnd - pos)).upToFirstOccurrenceOf (";", false, false).trim();
            const auto chunkSize = (size_t) sizeText.getHexValue64();
            pos = lineEnd + 2;

            if (chunkSize == 0)
            {
                // Trailer lines end with an empty line.
                while (data.find ("\r\n", pos) != pos)
                {
                    const auto next = data.find ("\r\n", pos);

                    if (next == std::string::npos)
                    {
                        if (data.size() - pos > 8192 || ! readMore())
                            return false;
                        continue;
                    }

                    pos = next + 2;
                }

                return true;
            }

            // Waits for the chunk and the CRLF after it; that CRLF is skipped without being
            // checked.
            if (request.body.getSize() + chunkSize > kMaxBodyBytes || ! fill (pos + chunkSize + 2))
                return false;

            request.body.append (data.data() + pos, chunkSize);
            pos += chunkSize + 2;
        }
    }

    // Only reached for requests that are not chunked; a missing, zero or negative length means no
    // body.
    const auto contentLength = request.getHeader ("Content-Length").getLargeIntValue();

    if (contentLength > 0)
    {
        if ((size_t) contentLength > kMaxBodyBytes || ! fill (pos + (size_t) contentLength))
            return false;

        request.body.append (data.data() + pos, (size_t) contentLength);
    }

    return true;
}

LoopbackHttpServer::Response LoopbackHttpServer::respondTo (const Request& request)
{
    Handler handler;

    {
        // The matching handler is copied under the lock and called after it is released, so a
        // handler may change routes without deadlocking.
        std::lock_guard<std::mutex> lock (routeLock);

        for (const auto& r : routes)
        {
            // First match in registration order; an empty method matches any method, and paths
            // must match exactly.
            if ((r.method.isEmpty() || r.method == request.method) && r.path == request.path)
            {
                handler = r.handler;
                break;
            }
        }

        if (! handler)
            handler = fallback;
    }

    if (handler)
        return handler (request);

    // With no route and no fallback, the answer is a 404 text response.
    return Response::text (404, "not found");
}

void LoopbackHttpServer::sendResponse (juce::StreamingSocket& socket, const Response& response, bool headOnly)
{
    std::unique_ptr<juce::FileInputStream> fileStream;
    juce::int64 bodySize = (juce::int64) response.body.getSize();

    if (response.bodyFile != juce::File())
    {
        fileStream = std::make_unique<juce::FileInputStream> (response.bodyFile);
        // A file that cannot be opened is sent as an empty body.
        bodySize = fileStream->openedOk() ? fileStream->getTotalLength() : 0;
    }

    juce::String head;
    head << "HTTP/1.1 " << response.status << ' '
         << (response.reason.isNotEmpty() ? response.reason : reasonPhrase (response.status)) << "\r\n"
         // JUCE 7.0.5's curl path can drop the first header line after the status line: this one
         // is there to be dropped, so the headers a test sets always arrive.
         << "Server: zevra-loopback\r\n";

    for (const auto& h : response.headers)
        head << h.first << ": " << h.second << "\r\n";

    // declaredLength lets a test announce a length other than the real body, such as for truncated
    // downloads.
    if (response.sendContentLength && ! hasHeader (response.headers, "Content-Length"))
        head << "Content-Length: " << (response.declaredLength >= 0 ? response.declaredLength : bodySize) << "\r\n";

    if (! hasHeader (response.headers, "Connection"))
        head << "Connection: close\r\n";

    head << "\r\n";

    // For HEAD the headers still announce the full body length; nothing more is written.
    if (! writeAll (socket, head.toRawUTF8(), head.getNumBytesAsUTF8()) || headOnly)
        return;

    auto toSend = bodySize;

    // The body stops at this many bytes and the connection is then closed, so a body of 1000
    // capped at 100 sends 100.
    if (response.closeAfterBodyBytes >= 0)
        toSend = juce::jmin (toSend, response.closeAfterBodyBytes);

    // chunkBytes sets the write size, and only then are pauses used: a 10-byte body at 4 bytes per
    // piece goes out as 4, 4 and 2 with two pauses.
    const auto pieceSize = (size_t) (response.chunkBytes > 0 ? response.chunkBytes : 65536);
    juce::HeapBlock<char> piece (pieceSize);
    juce::int64 sent = 0;

    while (sent < toSend)
    {
        if (sent > 0 && response.chunkBytes > 0 && response.delayBetweenChunksMs > 0
             && ! sleepUnlessStopping (response.delayBetweenChunksMs))
            return;

        const auto n = (size_t) juce::jmin ((juce::int64) pieceSize, toSend - sent);
        const char* source = nullptr;

        if (fileStream != nullptr)
        {
            // A short file read abandons the response, leaving the client with a truncated body.
            if (fileStream->read (piece.get(), (int) n) != (int) n)
                return;

            source = piece.get();
        }
        else
        {
            source = static_cast<const char*> (response.body.getData()) + sent;
        }

        if (! writeAll (socket, source, n))
            return;

        sent += (juce::int64) n;
    }
}

bool LoopbackHttpServer::writeAll (juce::StreamingSocket& socket, const void* data, size_t size)
{
    // Non-blocking writes, so a client that stops reading cannot hold the server's shutdown.
    char none = 0;
    // A zero-byte read with shouldBlock false is made only for its effect on the socket's blocking
    // mode; it consumes nothing.
    socket.read (&none, 0, false);

    auto* p = static_cast<const char*> (data);
    int stalledMs = 0;

    while (size > 0)
    {
        if (stopping)
            return false;

        const auto ready = socket.waitUntilReady (false, kSliceMs);

        if (ready < 0)
            return false;

        if (ready == 0)
        {
            stalledMs += kSliceMs;

            // The count resets after any progress, so only about 30 seconds with no writable slice
            // at all gives up.
            if (stalledMs > kWriteStallLimitMs)
                return false;

            continue;
        }

        // At most 64 KiB per write; a short write just moves the pointer on.
        const auto n = socket.write (p, (int) juce::jmin (size, (size_t) 65536));

        if (n < 0)
            return false;

        if (n == 0)
        {
            // A write of zero bytes is retried after 1 ms, not counted as a stall.
            juce::Thread::sleep (1);
            continue;
        }

        stalledMs = 0;
        p += n;
        size -= (size_t) n;
    }

    return true;
}
