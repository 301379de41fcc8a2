/*
 * Serves fixed responses by path over HTTP/1.1, one request per connection. An accept thread polls
 * the loopback listener and starts a thread per connection; that thread reads the request head,
 * looks the path up under routeLock, answers the POST endpoint itself when enabled, and hands the
 * chosen response to sendPublished. sendPublished settles the status, Range, ETag, injected
 * failures and cut points, writes the head, and streams the body through sendBody or
 * sendBodyRange, both writing through sendAll. routeLock guards the routes, counters, faults and
 * byte tallies; connectionLock guards the list of connection threads that the accept loop and stop
 * reap.
 */
#include "SampleHttpServer.h"
#include "SampleOpenAiResponses.h"
#include "SamplePackages.h"

#include <algorithm>
#include <csignal>

// Owns one client socket and the thread serving it. done is set only after the socket is closed,
// so a reaper that joins a done thread waits at most for its last few instructions.
struct SampleHttpServer::Connection
{
    std::unique_ptr<juce::StreamingSocket> socket;
    std::thread thread;
    std::atomic<bool> done { false };
};

namespace
{
    /** The value of the first header of that name (case ignored) in a request head, or empty. */
    juce::String headerValue (const juce::String& head, const juce::String& name)
    {
        const auto lines = juce::StringArray::fromLines (head.upToFirstOccurrenceOf ("\r\n\r\n", false, false));

        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
                return lines[i].fromFirstOccurrenceOf (":", false, false).trim();

        return {};
    }

    // 1 MiB; readBody refuses any declared Content-Length above this before reading a byte of the
    // body.
    constexpr juce::int64 kMaxRequestBodyBytes = 1 << 20;

    // Unknown codes get a generic word so the status line still has three parts.
    juce::String reasonPhrase (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 206: return "Partial Content";
            case 416: return "Range Not Satisfiable";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 405: return "Method Not Allowed";
            case 500: return "Internal Server Error";
            case 503: return "Service Unavailable";
            default:  return "Status";
        }
    }
}

SampleHttpServer::SampleHttpServer() = default;

SampleHttpServer::~SampleHttpServer()
{
    // Connection threads and the accept thread capture this, so they are all joined before the
    // members go away.
    stop();
}

bool SampleHttpServer::start (int portToUse)
{
    // Calling stop first lets start be called again: the old accept and connection threads are
    // joined before a new listener is made.
    stop();

   #if ! JUCE_WINDOWS
    // A client that hangs up mid-transfer must end that transfer, not the whole process.
    std::signal (SIGPIPE, SIG_IGN);
   #endif

    if (! listener.createListener (portToUse, "127.0.0.1"))
        return false;

    // Read back from the socket, so start (0) records the port the system chose; getBaseUrl and
    // every URL built from it depend on this.
    port = listener.getBoundPort();
    // Set before the thread starts, since acceptLoop exits as soon as it reads false.
    running = true;
    acceptThread = std::thread ([this] { acceptLoop(); });
    return true;
}

void SampleHttpServer::stop()
{
    // The exchange makes stop idempotent: a second call, or a call before start, finds false and
    // returns.
    if (! running.exchange (false))
        return;

    // The accept loop polls, so it notices the flag without a wake-up connection.
    if (acceptThread.joinable())
        acceptThread.join();

    // Closed only after the accept thread has joined, so no waitForNextConnection is in progress
    // on it.
    listener.close();

    {
        // Closing each client socket makes pending reads and writes in the connection threads
        // fail, so they return and can be joined.
        std::lock_guard<std::mutex> lock (connectionLock);
        for (auto& c : connections)
            c->socket->close();
    }

    // waitForAll takes every connection, finished or not, and joins its thread.
    reapFinishedConnections (true);
}

juce::String SampleHttpServer::getBaseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

void SampleHttpServer::publishSamples()
{
    // Every sample package becomes an in-memory route at its own path.
    for (const auto& package : samplePackages::makeAllPackages())
        setBytes (package.urlPath, package.bytes);

    // The manifests embed getBaseUrl, so publishSamples must run after start; before it the port
    // is 0.
    for (const auto* version : { samplePackages::newestVersion, samplePackages::olderVersion })
    {
        Response manifest;
        manifest.contentType = "application/json";
        const auto text = samplePackages::makeManifest (getBaseUrl(), version);
        manifest.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        setRoute (samplePackages::manifestPathFor (version), std::move (manifest));
    }

    publishOpenAiResponses();
}

void SampleHttpServer::publishOpenAiResponses()
{
    // Only a flag: serve reads it on each request, so the endpoint can be enabled while the server
    // runs.
    answersOpenAi = true;
}

void SampleHttpServer::setRoute (const juce::String& path, Response response)
{
    std::lock_guard<std::mutex> lock (routeLock);
    // Responses are shared and immutable, so a request already holding one keeps it alive and
    // unchanged even if the route is replaced or removed meanwhile.
    routes[path] = std::make_shared<const Response> (std::move (response));
}

void SampleHttpServer::setBytes (const juce::String& path, const juce::MemoryBlock& bytes)
{
    Response response;
    response.body = bytes;
    setRoute (path, std::move (response));
}

void SampleHttpServer::setFile (const juce::String& path, const juce::File& file)
{
    Response response;
    response.file = file;
    setRoute (path, std::move (response));
}

void SampleHttpServer::removeRoute (const juce::String& path)
{
    std::lock_guard<std::mutex> lock (routeLock);
    // Only the route goes; request counts, byte tallies and transfer faults for the path stay.
    routes.erase (path);
}

int SampleHttpServer::getRequestCount (const juce::String& path) const
{
    std::lock_guard<std::mutex> lock (routeLock);
    // A path never requested reads as 0.
    const auto found = requestCounts.find (path);
    return found != requestCounts.end() ? found->second : 0;
}

void SampleHttpServer::acceptLoop()
{
    while (running)
    {
        // Finished connections are joined each round, so threads do not pile up during a long run.
        reapFinishedConnections (false);

        // The 50 ms timeout keeps the loop checking running at least that often, which is what
        // lets stop join without a wake-up connection.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client == nullptr)
            continue;

        auto connection = std::make_unique<Connection>();
        connection->socket = std::move (client);
        auto* raw = connection.get();

        // The connection is listed before its thread starts; raw stays valid because the list owns
        // it until reapFinishedConnections joins its thread.
        std::lock_guard<std::mutex> lock (connectionLock);
        connections.push_back (std::move (connection));
        raw->thread = std::thread ([this, raw]
        {
            serve (*raw->socket);
            raw->socket->close();
            raw->done = true;
        });
    }
}

void SampleHttpServer::reapFinishedConnections (bool waitForAll)
{
    // Finished entries are moved out under the lock and joined after it is released, so the lock
    // is never held during a join.
    std::vector<std::unique_ptr<Connection>> finished;

    {
        std::lock_guard<std::mutex> lock (connectionLock);

        for (auto it = connections.begin(); it != connections.end();)
        {
            if (waitForAll || (*it)->done)
            {
                finished.push_back (std::move (*it));
                it = connections.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    for (auto& c : finished)
        if (c->thread.joinable())
            c->thread.join();
}

// Loops until every byte is written. It gives up when the server stops, or after more than three
// writes in a row that send nothing, or when the socket stays unwritable for 10 seconds.
bool SampleHttpServer::sendAll (juce::StreamingSocket& socket, const void* data, size_t size)
{
    auto* p = static_cast<const char*> (data);
    int stalls = 0;

    while (size > 0)
    {
        if (! running)
            return false;

        // At most 1 MiB per write, which keeps the length within the int that write takes.
        const auto chunk = (int) std::min<size_t> (size, 1 << 20);
        const auto sent = socket.write (p, chunk);

        if (sent <= 0)
        {
            // JUCE leaves the socket non-blocking after a read: a full send buffer is no error,
            // but a socket that is writable and still refuses is.
            if (++stalls > 3 || socket.waitUntilReady (false, 10000) != 1)
                return false;

            continue;
        }

        stalls = 0;

        p += sent;
        size -= (size_t) sent;
    }

    return true;
}

// Streams the whole response, or its first closeAfterBytes, in chunkSize pieces with a pause after
// each. A file is read piece by piece from disk, while a body in memory is sent from its bytes
// directly; each piece sent is added to the path's byte tally.
bool SampleHttpServer::sendBody (juce::StreamingSocket& socket, const Response& response, const juce::String& path)
{
    auto pause = [&response]
    {
        if (response.chunkDelayMs > 0)
            juce::Thread::sleep (response.chunkDelayMs);
    };

    // A default File means the response has no file and is served from body.
    if (response.file != juce::File())
    {
        juce::FileInputStream in (response.file);

        if (! in.openedOk())
            return false;

        juce::HeapBlock<char> buffer ((size_t) response.chunkSize);
        // The byte budget: closeAfterBytes when set, otherwise the whole file.
        auto left = response.closeAfterBytes >= 0 ? response.closeAfterBytes : in.getTotalLength();

        for (;;)
        {
            // Each read is capped by what is left of the budget. With 256 KiB chunks and a budget
            // of 1,000,000, three full chunks (786,432 bytes) go out, then 213,568, then a read of
            // 0 ends the body.
            const auto got = in.read (buffer.get(), (int) juce::jmin ((juce::int64) response.chunkSize, left));

            // The end of the file or of the budget counts as success; with a budget the connection
            // closes after fewer bytes than Content-Length announced.
            if (got <= 0)
                return true;

            left -= got;

            if (! sendAll (socket, buffer.get(), (size_t) got))
                return false;

            countBodyBytes (path, got);
            pause();
        }
    }

    auto* p = static_cast<const char*> (response.body.getData());
    // The budget is clamped to the body's size, so a closeAfterBytes past the end sends the whole
    // body.
    auto remaining = response.closeAfterBytes >= 0
                         ? std::min (response.body.getSize(), (size_t) response.closeAfterBytes)
                         : response.body.getSize();

    while (remaining > 0)
    {
        const auto chunk = std::min<size_t> (remaining, (size_t) response.chunkSize);

        if (! sendAll (socket, p, chunk))
            return false;

        countBodyBytes (path, (juce::int64) chunk);
        p += chunk;
        remaining -= chunk;
        pause();
    }

    return true;
}

// Reads until the blank line that ends the head, up to 64 KiB, waiting at most 5 seconds for each
// read; a timeout or closed socket returns without any answer. The reads may also take in the
// start of a POST body, which readBody uses.
void SampleHttpServer::serve (juce::StreamingSocket& socket)
{
    // Read the request head; the body of a GET is never looked at.
    juce::MemoryBlock head;
    char buffer[4096];

    while (head.getSize() < 65536)
    {
        if (socket.waitUntilReady (true, 5000) != 1)
            return;

        const auto got = socket.read (buffer, (int) sizeof (buffer), false);

        if (got <= 0)
            return;

        head.append (buffer, (size_t) got);

        // The whole head so far is searched each time, so reading stops in the same round in which
        // the blank line arrives.
        if (head.toString().contains ("\r\n\r\n"))
            break;
    }

    const auto headText = head.toString();
    const auto requestLine = headText.upToFirstOccurrenceOf ("\r\n", false, false);
    const auto parts = juce::StringArray::fromTokens (requestLine, " ", "");
    const auto method = parts[0];
    // The query string is dropped, so routes match the path alone; a request line with no path
    // gives an empty path.
    const auto path = parts[1].upToFirstOccurrenceOf ("?", false, false);

    std::shared_ptr<const Response> response;

    {
        std::lock_guard<std::mutex> lock (routeLock);
        // Counted before the lookup, so requests answered 404 are counted too.
        ++requestCounts[path];
        const auto found = routes.find (path);

        if (found != routes.end())
            response = found->second;
    }

    // The fallback response; the 405 and 400 cases change only its status and keep this page as
    // the body.
    Response notFound;
    notFound.status = 404;
    notFound.contentType = "text/html";
    const juce::String page = "<html><body><h1>404 Not Found</h1><p>Nothing is published at this address.</p></body></html>\n";
    notFound.body.append (page.toRawUTF8(), page.getNumBytesAsUTF8());

    // When enabled, this path bypasses the route table: POST is answered, any other method gets
    // 405.
    if (answersOpenAi && path == sampleOpenAi::responsesPath)
    {
        response = nullptr;
        notFound.status = 405;

        if (method == "POST")
        {
            juce::MemoryBlock body;

            if (! readBody (socket, head, body))
            {
                // readBody fails on a missing head end, a body above the limit or one that does
                // not arrive in time.
                notFound.status = 400;   // incomplete, or larger than any prompt the hub sends
            }
            else
            {
                const auto* bytes = static_cast<const char*> (body.getData());
                // A body that is not valid UTF-8 is passed on as empty text.
                const auto text = juce::CharPointer_UTF8::isValidString (bytes, (int) body.getSize())
                                      ? juce::String::fromUTF8 (bytes, (int) body.getSize()) : juce::String();
                const auto answer = sampleOpenAi::answer (headerValue (headText, "Authorization"), text);
                auto openAi = std::make_shared<Response>();
                openAi->status = answer.status;
                openAi->contentType = "application/json";
                openAi->body.append (answer.jsonBody.toRawUTF8(), answer.jsonBody.getNumBytesAsUTF8());
                response = openAi;
            }
        }
    }
    else if (method != "GET" && method != "HEAD")
    {
        // Any method other than GET and HEAD gets 405 on every other path.
        notFound.status = 405;
        response = nullptr;
    }

    sendPublished (socket, method, path, headText, response != nullptr ? *response : notFound);
}

// Finds the end of the head in the raw bytes, reads Content-Length, and reads on until that many
// body bytes have arrived. A missing Content-Length reads as 0, giving an empty body and success.
bool SampleHttpServer::readBody (juce::StreamingSocket& socket, const juce::MemoryBlock& head, juce::MemoryBlock& body)
{
    const auto* begin = static_cast<const char*> (head.getData());
    const auto* end = begin + head.getSize();
    const char separator[] = "\r\n\r\n";
    const auto* headEnd = std::search (begin, end, separator, separator + 4);

    if (headEnd == end)
        return false;

    const auto headers = juce::String (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (headEnd));
    const auto declared = headerValue (headers, "Content-Length").getLargeIntValue();

    if (declared < 0 || declared > kMaxRequestBodyBytes)
        return false;

    // Whatever followed the head in the first reads is the body's beginning.
    body.append (headEnd + 4, (size_t) (end - (headEnd + 4)));

    // 100 Continue is sent only when the client asked for it and the body is not already complete;
    // a client that sent the body with its head gets none.
    if (headerValue (headers, "Expect").equalsIgnoreCase ("100-continue") && (juce::int64) body.getSize() < declared)
    {
        const juce::String goOn = "HTTP/1.1 100 Continue\r\n\r\n";

        if (! sendAll (socket, goOn.toRawUTF8(), goOn.getNumBytesAsUTF8()))
            return false;
    }

    char buffer[8192];

    while ((juce::int64) body.getSize() < declared)
    {
        if (socket.waitUntilReady (true, 5000) != 1)
            return false;

        const auto got = socket.read (buffer, (int) sizeof (buffer), false);

        if (got <= 0)
            return false;

        body.append (buffer, (size_t) got);
    }

    // Bytes beyond the declared length are dropped: a declared 10 after a read that brought 14
    // leaves 10.
    body.setSize ((size_t) declared);
    return true;
}

//==============================================================================
// Ranges, validators and the faults the resume tests need.

void SampleHttpServer::setTransferFaults (const juce::String& path, TransferFaults faults)
{
    std::lock_guard<std::mutex> lock (routeLock);
    // The faults replace any set earlier for the path; cut points already used are not restored
    // unless listed again.
    transferFaults[path] = std::move (faults);
}

juce::int64 SampleHttpServer::getBodyBytesSent (const juce::String& path) const
{
    std::lock_guard<std::mutex> lock (routeLock);
    const auto found = bodyBytesSent.find (path);
    return found != bodyBytesSent.end() ? found->second : 0;
}

// A file's validator is its size and modification time in hex. A body's is its size and a 64-bit
// hash of the hex of its first and last 64 bytes; for a 10-byte body both samples are the whole
// body.
juce::String SampleHttpServer::defaultValidatorOf (const Response& r)
{
    // Strong validators that change with the content, as a file server derives them.
    if (r.file != juce::File())
        return "\"" + juce::String::toHexString (r.file.getSize()) + "-"
               + juce::String::toHexString (r.file.getLastModificationTime().toMilliseconds()) + "\"";

    const auto size = r.body.getSize();
    const auto* bytes = static_cast<const char*> (r.body.getData());
    const auto sample = juce::String::toHexString (bytes, (int) std::min<size_t> (size, 64), 0)
                      + juce::String::toHexString (bytes + size - std::min<size_t> (size, 64), (int) std::min<size_t> (size, 64), 0);
    return "\"" + juce::String::toHexString ((juce::int64) size) + "-" + juce::String::toHexString (sample.hashCode64()) + "\"";
}

void SampleHttpServer::sendPublished (juce::StreamingSocket& socket, const juce::String& method, const juce::String& path,
                                      const juce::String& headText, const Response& r)
{
    // The length comes from the file on disk or from the body in memory.
    const auto length = r.file != juce::File() ? r.file.getSize() : (juce::int64) r.body.getSize();
    auto status = r.status;

    const auto range = headerValue (headText, "Range").trim();

    if (onRequest)
        onRequest (method + " " + path + (range.isNotEmpty() ? " Range: " + range : juce::String()));

    // By default the whole response from offset 0; cutAt -1 means no cut point applies.
    juce::int64 from = 0, count = length, cutAt = -1;
    juce::String validator, contentRange;
    TransferFaults faults;

    {
        // The faults are copied under the lock while the stored failCount is decremented, so each
        // request, whatever its thread, uses up exactly one injected failure.
        std::lock_guard<std::mutex> lock (routeLock);
        const auto found = transferFaults.find (path);

        if (found != transferFaults.end())
        {
            faults = found->second;

            if (found->second.failCount > 0)
                --found->second.failCount;
        }
    }

    // Only responses that would be 200 can fail. With failCount 2, the first two requests get
    // failStatus and the body "error", and the third is served normally.
    const auto injectedFailure = status == 200 && faults.failCount > 0;

    if (injectedFailure)
    {
        status = faults.failStatus;
        // The length of the "error" body sent below, announced as Content-Length.
        count = 5;   // "error"
    }

    // Validators, ranges and cuts apply only to 200 responses; 404, 405 and injected failures get
    // no ETag.
    if (status == 200)
    {
        validator = faults.etag.isNotEmpty() ? faults.etag : defaultValidatorOf (r);
        const auto ifRange = headerValue (headText, "If-Range").trim();
        const auto first = range.fromFirstOccurrenceOf ("bytes=", false, false).upToFirstOccurrenceOf ("-", false, false);

        // Only open-ended "bytes=N-" with digits counts as a range; forms such as "bytes=0-99" or
        // "bytes=-500", or an If-Range that differs from the validator, are answered 200 with the
        // whole body.
        if (! faults.ignoreRange && range.startsWith ("bytes=") && range.endsWithChar ('-')
            && first.isNotEmpty() && first.containsOnly ("0123456789") && (ifRange.isEmpty() || ifRange == validator))
        {
            from = first.getLargeIntValue();

            if (from >= length)
            {
                status = 416;
                count = 0;
                contentRange = "bytes */" + juce::String (length);
            }
            else
            {
                // A wrong range serves and announces bytes from elsewhere than asked.
                if (faults.wrongRange)
                    from = from > 0 ? from / 2 : 1;

                status = 206;
                // With a length of 1000, "bytes=400-" gives 206, 600 bytes and "bytes
                // 400-999/1000".
                count = length - from;
                contentRange = "bytes " + juce::String (from) + "-" + juce::String (length - 1) + "/" + juce::String (length);
            }
        }

        // Each cut is used once: the first one ahead of this request's start ends its body there.
        std::lock_guard<std::mutex> lock (routeLock);
        auto found = transferFaults.find (path);
        // Without stored faults the local copy is used, whose list is empty, so no cut applies.
        auto& cuts = found != transferFaults.end() ? found->second.cutAtOffsets : faults.cutAtOffsets;

        for (auto it = cuts.begin(); it != cuts.end(); ++it)
        {
            if (*it > from && *it < from + count)
            {
                cutAt = *it;
                cuts.erase (it);
                break;
            }
        }
    }

    // A harmless header comes first: some HTTP clients lose the first line after the status.
    juce::String header;
    // The head is built in one string and sent with a single sendAll.
    header << "HTTP/1.1 " << status << " " << reasonPhrase (status) << "\r\n"
           << "Server: zevra-sample-server\r\n"
           << "Content-Type: " << r.contentType << "\r\n";

    if (validator.isNotEmpty())
        header << "ETag: " << validator << "\r\n" << "Accept-Ranges: bytes\r\n";

    if (contentRange.isNotEmpty())
        header << "Content-Range: " << contentRange << "\r\n";

    // Content-Length is sent when the response announces it and always for 206 and 416; a cut body
    // still announces the full count.
    if (r.announceLength || status == 206 || status == 416)
        header << "Content-Length: " << (status == 416 ? 0 : count) << "\r\n";

    header << "Connection: close\r\n\r\n";

    // HEAD and 416 end after the head, as does a head that could not be sent.
    if (! sendAll (socket, header.toRawUTF8(), header.getNumBytesAsUTF8()) || method == "HEAD" || status == 416)
        return;

    // An unchanged status from offset 0 with no cut goes through sendBody, which honours
    // closeAfterBytes; anything else goes through sendBodyRange with the count ending at the cut
    // point.
    if (injectedFailure)
        sendAll (socket, "error", 5);
    else if (status == r.status && from == 0 && cutAt < 0)
        sendBody (socket, r, path);
    else
        sendBodyRange (socket, r, path, from, cutAt >= 0 ? cutAt - from : count);
}

// Sends count bytes starting at from, in chunkSize pieces with chunkDelayMs after each. A file is
// positioned at from and each read must fill its chunk, or the transfer fails; a body in memory is
// sent from its bytes at the running offset.
bool SampleHttpServer::sendBodyRange (juce::StreamingSocket& socket, const Response& r, const juce::String& path,
                                      juce::int64 from, juce::int64 count)
{
    const auto chunkSize = (juce::int64) r.chunkSize;
    std::unique_ptr<juce::FileInputStream> in;
    juce::HeapBlock<char> buffer;

    if (r.file != juce::File())
    {
        in = std::make_unique<juce::FileInputStream> (r.file);

        if (! in->openedOk() || ! in->setPosition (from))
            return false;

        buffer.malloc ((size_t) r.chunkSize);
    }

    while (count > 0)
    {
        const auto chunk = std::min (count, chunkSize);
        const char* data = nullptr;

        if (in != nullptr)
        {
            if (in->read (buffer.get(), (int) chunk) != (int) chunk)
                return false;

            data = buffer.get();
        }
        else
        {
            data = static_cast<const char*> (r.body.getData()) + from;
        }

        if (! sendAll (socket, data, (size_t) chunk))
            return false;

        countBodyBytes (path, chunk);
        from += chunk;
        count -= chunk;

        if (r.chunkDelayMs > 0)
            juce::Thread::sleep (r.chunkDelayMs);
    }

    return true;
}

// Added after each chunk is sent, under routeLock, so getBodyBytesSent on another thread sees a
// slow transfer advance.
void SampleHttpServer::countBodyBytes (const juce::String& path, juce::int64 bytes)
{
    std::lock_guard<std::mutex> lock (routeLock);
    bodyBytesSent[path] += bytes;
}
