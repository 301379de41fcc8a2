/*
 * Runs the hub's local AI broker. A background thread creates a pipe server under a random name
 * and publishes a descriptor file holding that name and a per-start token. It then starts one
 * ConnectionWorker per connection slot; each worker accepts a client, reads one length-prefixed
 * frame, answers it through handleMessage and waits for the client to hang up before accepting
 * again. start and stop run on the message thread, and pipeLock guards the server pointer and the
 * worker list that stop reaches into while the broker thread builds and tears them down.
 */
#include "ai/HubAiBrokerService.h"
#include "ai/HubBrokerPipe.h"
#include "ai/HubBrokerProtocol.h"
#include "foundation/HubDataPaths.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"
#include "platform/HubPlatform.h"

namespace
{
    void logLine (const juce::String& line)
    {
        juce::Logger::writeToLog (line);
    }

    /** Zeroes a string this service made itself (the token), then empties it. */
    void wipeOwnedString (juce::String& text)
    {
        if (text.isNotEmpty())
            HubPlatform::secureZero (text.getCharPointer().getAddress(), text.getNumBytesAsUTF8());

        text.clear();
    }
}

/** One connection slot: accepts a client on its slot of the pipe, serves its one request, and
    goes back for the next, until the broker stops. */
class HubAiBrokerService::ConnectionWorker : public juce::Thread
{
public:
    ConnectionWorker (HubAiBrokerService& owner, HubBrokerPipe::Server& pipeServer, int slotIndex)
        : juce::Thread ("ZEVRA Hub AI broker connection"), broker (owner), server (pipeServer), slot (slotIndex) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto connection = server.accept (slot);

            // A null connection ends this worker for good instead of retrying; the stop paths call
            // server->stop() so that blocked accepts end.
            if (connection == nullptr)
                return;

            // Serving runs on this worker's thread, so up to connectionLimit requests are handled
            // side by side; the worker is passed in so serveConnection can check its exit flag
            // between steps.
            broker.serveConnection (*connection, *this);
        }
    }

private:
    HubAiBrokerService& broker;
    HubBrokerPipe::Server& server;
    const int slot;
};

HubAiBrokerService::HubAiBrokerService (HubCredentialStore& store, HubOpenAiClient& client,
                                        PublishingJobService& drafts)
    : juce::Thread ("ZEVRA Hub AI broker"),
      credentialStore (store),
      openAiClient (client),
      draftService (drafts)
{
}

HubAiBrokerService::~HubAiBrokerService()
{
    // Stopping here joins the broker and worker threads before this object's members go away.
    stop();
}

juce::File HubAiBrokerService::getDescriptorFile()
{
    return hubSecurity::getHubDataFolder().getChildFile (hubDataPaths::brokerFile);
}

bool HubAiBrokerService::start (juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isThreadRunning())
        return true;

    auto newToken = HubBrokerProtocol::generateSecureTokenHex (32);
    const auto suffix = HubBrokerProtocol::generateSecureTokenHex (16);

    // The suffix must come out 32 characters long, the length of the hex part
    // HubBrokerClient::readDescriptor demands after the pipe-name prefix; a result of the wrong
    // length is treated as a failure of the random source.
    if (newToken.length() != HubBrokerProtocol::tokenLength || suffix.length() != 32)
    {
        // On failure both the new and the previous token are wiped, so a failed restart leaves no
        // token in memory.
        wipeOwnedString (newToken);
        wipeOwnedString (token);
        error = "The operating system could not create secure broker randomness.";
        return false;
    }

    wipeOwnedString (token);
    token = newToken;
    ready = false;
    // Leftovers are removed before the old descriptor is deleted, because that descriptor is the
    // only record of the dead hub's pipe name and pid.
    removeLeftoversOfADeadHub();
    removeDescriptor();
    // The pipe name is set before startThread because run reads it without a lock, through
    // openPipe and writeDescriptor.
    pipeName = pipeNamePrefix + suffix;
    startThread();
    error.clear();
    return true;
}

void HubAiBrokerService::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD

    ready = false;
    // Clearing ready and deleting the descriptor first means readDescriptor in a client fails from
    // here on, so no new client finds the pipe during shutdown.
    removeDescriptor();
    signalThreadShouldExit();

    {
        // Workers learn of the stop before the cancel: a completion queued behind the one in
        // flight then ends before it reaches OpenAI instead of starting a fresh 30-second request.
        const std::lock_guard<std::mutex> lock (pipeLock);

        for (auto& worker : workers)
            worker->signalThreadShouldExit();

        if (server != nullptr)
            server->stop();
    }

    // The cancel ends a completion already in flight, and notify wakes run from its wait (-1) so
    // it reaches the teardown of workers and pipe.
    openAiClient.cancel();
    notify();
    // The 35 s limit leaves room for the 33 s worker deadline in stopWorkers, which run reaches
    // during its teardown.
    stopThread (35000);

    // The thread deletes it on its way out; this covers a thread that had to be abandoned.
    removeDescriptor();

    // The token is wiped only after the thread has stopped, since workers check requests against
    // it until then.
    wipeOwnedString (token);
    pipeName.clear();
}

//==============================================================================
void HubAiBrokerService::run()
{
    // Each pass tries to bring the broker up; a failed pipe creation or descriptor write is
    // retried every 250 ms until a stop is signalled, and a descriptor failure closes the pipe
    // first so no unannounced pipe stays open.
    while (! threadShouldExit())
    {
        if (! openPipe())
        {
            wait (250);
            continue;
        }

        if (! writeDescriptor())
        {
            closePipe();
            removeDescriptor();
            wait (250);
            continue;
        }

        startWorkers();
        // ready becomes true only after the pipe is open, the descriptor written and the workers
        // started; from here the thread only sleeps until stop's notify, as the workers do all
        // serving.
        ready = true;

        while (! threadShouldExit())
            wait (-1);
    }

    // The descriptor is deleted before the workers stop and the pipe closes, so it no longer names
    // a pipe that is about to go away.
    ready = false;
    removeDescriptor();
    stopWorkers();
    closePipe();
}

bool HubAiBrokerService::openPipe()
{
    auto created = HubBrokerPipe::createServer (pipeName, connectionLimit);

    if (created == nullptr)
        return false;

    {
        const std::lock_guard<std::mutex> lock (pipeLock);

        // A stop that came while the pipe was being made must not leave it waiting for clients.
        if (threadShouldExit())
            created->stop();

        // Publishing the server under pipeLock means a concurrent stop either finds no server (and
        // the threadShouldExit check above catches it) or finds this one and stops it.
        server = std::move (created);
    }

    // If the owner-only restriction fails, the pipe is closed and run tries again after 250 ms.
    if (! hardenPosixPipePermissions())
    {
        closePipe();
        return false;
    }

    return true;
}

void HubAiBrokerService::closePipe()
{
    std::unique_ptr<HubBrokerPipe::Server> closing;

    {
        const std::lock_guard<std::mutex> lock (pipeLock);
        // The server is moved out under the lock and destroyed after the lock is released, so
        // pipeLock is not held while the server shuts down.
        closing = std::move (server);
    }

    closing.reset();
}

void HubAiBrokerService::startWorkers()
{
    const std::lock_guard<std::mutex> lock (pipeLock);

    // One worker per slot index, 0 to connectionLimit - 1; the server check ends the loop if no
    // server is open.
    for (int slot = 0; slot < connectionLimit && server != nullptr; ++slot)
    {
        workers.push_back (std::make_unique<ConnectionWorker> (*this, *server, slot));

        if (threadShouldExit())
            workers.back()->signalThreadShouldExit();

        workers.back()->startThread();
    }
}

void HubAiBrokerService::stopWorkers()
{
    {
        const std::lock_guard<std::mutex> lock (pipeLock);

        for (auto& worker : workers)
            worker->signalThreadShouldExit();

        if (server != nullptr)
            server->stop();
    }

    // Every wait of a worker ends with the server's stop; a completion ends with the cancel. The
    // workers wind down side by side, so one deadline covers them all.
    const auto deadline = juce::Time::getMillisecondCounter() + 33000;

    // Each worker gets what is left of the shared deadline: if the first takes 32,990 ms to end,
    // the next gets 10 ms. Once the deadline has passed, the unsigned difference wraps and the int
    // cast goes negative, so jmax turns it into 1 ms rather than a negative time-out, which
    // stopThread would treat as waiting forever.
    for (auto& worker : workers)
        worker->stopThread (juce::jmax (1, (int) (deadline - juce::Time::getMillisecondCounter())));

    const std::lock_guard<std::mutex> lock (pipeLock);
    // Clearing under the lock keeps stop, which walks the workers under the same lock, from
    // reaching destroyed entries.
    workers.clear();
}

bool HubAiBrokerService::hardenPosixPipePermissions()
{
    return HubBrokerPipe::restrictToOwner (pipeName);
}

void HubAiBrokerService::serveConnection (HubBrokerPipe::Connection& connection, const juce::Thread& worker)
{
    juce::MemoryBlock request;

    // A failed or timed-out read, or a stop, drops the connection without any reply; the reply is
    // likewise skipped if the worker was told to exit while the request was handled.
    if (! readFrame (connection, request) || worker.threadShouldExit())
        return;

    const auto reply = handleMessage (request);

    // awaitHangUp lets the client close its end first, bounded by the frame time-out, before the
    // worker goes back to accept.
    if (! worker.threadShouldExit() && writeFrame (connection, reply))
        connection.awaitHangUp (frameTimeoutMs.load());
}

bool HubAiBrokerService::readFrame (HubBrokerPipe::Connection& connection, juce::MemoryBlock& body)
{
    // The body is emptied first so a failed read leaves no partial request behind.
    body.reset();
    juce::uint8 header[4] = {};

    if (! connection.readExactly (header, 4, frameTimeoutMs.load()))
        return false;

    juce::uint64 length = 0;
    juce::String errorCode;

    // A header that decodeFrameLength rejects ends the read before setSize, so the body is sized
    // only from an accepted length.
    if (! HubBrokerProtocol::decodeFrameLength (header, 4, length, errorCode))
        return false;

    body.setSize ((size_t) length);

    if (! connection.readExactly (body.getData(), (size_t) length, frameTimeoutMs.load()))
    {
        body.reset();
        return false;
    }

    return true;
}

bool HubAiBrokerService::writeFrame (HubBrokerPipe::Connection& connection, const juce::MemoryBlock& body)
{
    juce::MemoryBlock frame;
    juce::String errorCode;

    // If encodeFrame refuses the reply, nothing is written and the client gets no reply frame.
    if (! HubBrokerProtocol::encodeFrame (body, frame, errorCode))
        return false;

    return connection.writeAll (frame.getData(), frame.getSize(), frameTimeoutMs.load());
}

//==============================================================================
juce::MemoryBlock HubAiBrokerService::handleMessage (const juce::MemoryBlock& body)
{
    HubBrokerProtocol::Request request;
    juce::String errorCode;

    // parseRequest checks the request against the current token; on any failure the reply carries
    // only its error code, the fixed rejectedMessage and status 0, with whatever requestId it
    // managed to read.
    if (! HubBrokerProtocol::parseRequest (body, token, request, errorCode))
        return HubBrokerProtocol::makeErrorResponse (request.requestId, errorCode, rejectedMessage, 0);

    const auto& id = request.requestId;

    if (request.op == "broker.health")
    {
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("ready", true);
        payload->setProperty ("model", HubOpenAiClient::modelName);
        logLine ("[HUB.AI] request id=" + id + " status=health_ok");
        return HubBrokerProtocol::makeSuccessResponse (id, juce::var (payload));
    }

    if (request.op == "key.status")
    {
        const auto payload = describeStoredKey();
        logLine ("[HUB.AI] request id=" + id + " status=key_status");
        return HubBrokerProtocol::makeSuccessResponse (id, payload);
    }

    if (request.op == "openai.complete")
    {
        // The completion blocks this worker until OpenAI answers, fails or stop cancels it; the
        // failure class, message and HTTP status are passed back to the client as they are.
        const auto result = openAiClient.complete (request.input, 2048);

        if (! result.ok)
        {
            const auto code = HubOpenAiClient::errorClassName (result.errorClass);
            logLine ("[HUB.AI] request id=" + id + " status=" + code);
            return HubBrokerProtocol::makeErrorResponse (id, code, result.message, result.httpStatus);
        }

        auto* payload = new juce::DynamicObject();
        payload->setProperty ("text", result.text);
        payload->setProperty ("upstreamRequestId", result.upstreamRequestId);
        logLine ("[HUB.AI] request id=" + id + " status=complete_ok");
        return HubBrokerProtocol::makeSuccessResponse (id, juce::var (payload));
    }

    // Every other op that parseRequest accepts is handled as a local draft save.
    return handleDraftSave (id, request.input);
}

juce::var HubAiBrokerService::describeStoredKey()
{
    // The broker's only call into the credential store. Connections run side by side, the store
    // is not made for concurrent callers: one lookup at a time.
    const std::lock_guard<std::mutex> lock (keyLookupLock);
    // The store lookup runs under a time limit of HubOpenAiClient::requestTimeoutMs.
    const HubCredentialStore::ScopedTimeLimit lookUpWithinTheRequestDeadline (HubOpenAiClient::requestTimeoutMs);

    auto* payload = new juce::DynamicObject();
    payload->setProperty ("present", credentialStore.hasOpenAiKey());
    payload->setProperty ("backend", credentialStore.backendName());
    return juce::var (payload);
}

juce::MemoryBlock HubAiBrokerService::handleDraftSave (const juce::String& id, const juce::String& input)
{
    LocalDraftResult result;

    // The draft service reads the text through the hub's guarded JSON reader.
    result = draftService.enqueueLocalDraft (input);

    if (! result.ok)
    {
        // An empty error from the draft service is reported as "draft_save_failed", so an error
        // reply always carries a code.
        const auto code = result.error.isNotEmpty() ? result.error : juce::String ("draft_save_failed");
        logLine ("[HUB.CREATOR] request id=" + id + " status=draft_rejected reason=" + code);
        return HubBrokerProtocol::makeErrorResponse (id, code, draftFailedMessage, 0);
    }

    auto* payload = new juce::DynamicObject();
    payload->setProperty ("accepted", true);
    payload->setProperty ("jobId", result.jobId);
    payload->setProperty ("status", "draft-local");
    payload->setProperty ("idempotentReplay", result.idempotentReplay);
    payload->setProperty ("serviceAvailable", false);
    payload->setProperty ("requiresFreshHubConfirmation", true);
    logLine ("[HUB.CREATOR] request id=" + id + " status=draft_saved");
    return HubBrokerProtocol::makeSuccessResponse (id, juce::var (payload));
}

//==============================================================================
bool HubAiBrokerService::writeDescriptor()
{
    ensureHubDataFolders();

    const auto target = getDescriptorFile();
    const auto runtime = target.getParentDirectory();

    // The token must never land behind a link or junction that someone else may have planted.
    if (! hubSecurity::hasTrustedAncestry (runtime))
        return false;

    if (! runtime.isDirectory())
        runtime.createDirectory();

    // Ancestry is checked again after createDirectory, since the folder may only just have been
    // made, and the target itself must not be a link or reparse point.
    if (! runtime.isDirectory() || ! hubSecurity::hasTrustedAncestry (runtime)
        || HubPlatform::isLinkOrReparsePoint (target))
        return false;

    // The descriptor carries the token: its folder and the file itself are the owner's alone.
    HubPlatform::restrictToOwner (runtime);

    auto* object = new juce::DynamicObject();
    object->setProperty ("version", HubBrokerProtocol::protocolVersion);
    object->setProperty ("transport", HubBrokerPipe::getTransportName());
    object->setProperty ("pipeName", pipeName);
    HubBrokerPipe::addEndpointMembers (*object, pipeName);
    object->setProperty ("token", token);
    object->setProperty ("pid", (juce::int64) HubPlatform::getCurrentProcessId());
    object->setProperty ("startedAt", juce::Time::getCurrentTime().toISO8601 (true));
    const auto text = HubJsonWriter::toString (juce::var (object), false);

    // The mode is set on the empty temporary file before the token goes in; the rename keeps it.
    juce::TemporaryFile temp (target);
    const auto& tempFile = temp.getFile();

    // If any step fails before the replacement, the TemporaryFile deletes its file when it goes
    // out of scope, so no partly written temporary descriptor is left.
    if (! tempFile.create().wasOk() || ! HubPlatform::restrictToOwner (tempFile))
        return false;

    if (! tempFile.appendText (text, false, false, "\r\n"))
        return false;

    // The target is replaced only once the whole text is in the owner-only temporary file.
    return HubPlatform::replaceFileDurably (temp.getFile(), temp.getTargetFile());
}

void HubAiBrokerService::removeLeftoversOfADeadHub()
{
    const auto file = getDescriptorFile();

    // The 64 KiB cap matches the limit HubBrokerClient::readDescriptor enforces and keeps an
    // oversized file from being parsed.
    if (! file.existsAsFile() || file.getSize() > 65536)
        return;

    const auto stale = HubJsonReader::parseFile (file);
    const auto pid = stale.getProperty ("pid", {});

    // Leftovers are removed only for a JSON object whose pid is an integer; that pid goes to
    // removeLeftoverPipe along with the recorded pipe name.
    if (HubJsonReader::isObject (stale) && (pid.isInt() || pid.isInt64()))
        HubBrokerPipe::removeLeftoverPipe (stale.getProperty ("pipeName", {}).toString(), (juce::int64) pid);
}

void HubAiBrokerService::removeDescriptor()
{
    const auto file = getDescriptorFile();

    if (file.existsAsFile())
        file.deleteFile();
}
