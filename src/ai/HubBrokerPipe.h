#pragma once

#include <juce_core/juce_core.h>
#include <memory>

/**
    The operating-system side of the broker's transport: a server that serves several clients at
    once, each on a connection of its own, and the client end that the hub's own tools use.

    Windows: a byte-mode named pipe "\\.\pipe\<name>" that the hub creates itself. Its DACL grants
    the current user's SID alone; remote clients are refused; the first instance is created with
    FILE_FLAG_FIRST_PIPE_INSTANCE, so the name cannot be taken before or beside the hub, and the
    server keeps at least one instance open until it stops. Every wait is overlapped and ends at
    once when the server stops.
    Linux: a Unix-domain stream socket named after the pipe in the user's runtime folder
    ($XDG_RUNTIME_DIR, or "/tmp/zevra-hub-<uid>" when that is not usable), the socket owner-only
    in an owner-only folder; a connection from another user is closed unread.

    The bytes on a connection are the same everywhere: one request frame, one reply frame.

    Threading: a Server's accept runs on one thread per slot, each connection is used by the thread
    that accepted it, and stop() may come from any thread. Client connections are used by one thread.
*/
struct HubBrokerPipe
{
    /** One connected client (server side) or one connection to the server (client side). */
    class Connection
    {
    public:
        virtual ~Connection() = default;

        /** Reads exactly `size` bytes within the time; false on a time-out, a hang-up, an error or
            a stop of the server. Bytes read before a failure are lost with the connection. */
        virtual bool readExactly (void* data, size_t size, int timeoutMs) = 0;

        /** Writes every byte within the time; false otherwise. */
        virtual bool writeAll (const void* data, size_t size, int timeoutMs) = 0;

        /** Server side, after the reply: waits (at most the time) for the client to hang up, so that
            closing cannot discard a reply the client has not read yet. */
        virtual void awaitHangUp (int timeoutMs) = 0;
    };

    class Server
    {
    public:
        virtual ~Server() = default;

        /** Waits for the next client on the slot (0 .. maxConnections-1); each slot serves one
            connection at a time and is used by one thread. Null once the server is stopped. */
        virtual std::unique_ptr<Connection> accept (int slot) = 0;

        /** Any thread: every accept and every wait of every connection returns at once, for good. */
        virtual void stop() = 0;
    };

    /** Creates the server under the name for up to `maxConnections` clients at once. Null when the
        name is taken (a pipe or socket of that name exists) or the system refuses. */
    static std::unique_ptr<Server> createServer (const juce::String& pipeName, int maxConnections);

    /** The descriptor's "transport" on this system. */
    static juce::String getTransportName();

    /** Adds what a client needs beyond the pipe name to the descriptor (Linux: "socketPath";
        Windows: nothing, the name is the whole address). */
    static void addEndpointMembers (juce::DynamicObject& descriptor, const juce::String& pipeName);

    /** Where a client connects, from the descriptor's members (Linux: "socketPath", checked to end
        in the pipe name; Windows: the pipe path). Empty when the members do not fit together. */
    static juce::String getEndpoint (const juce::var& descriptor, const juce::String& pipeName);

    enum class ConnectOutcome { connected, notYet, refused };

    /** Connects to the endpoint and checks that the server is the process `serverPid` (Windows:
        GetNamedPipeServerProcessId; Linux: the peer credentials, which must also be this user's)
        before anything is sent. `notYet` when nobody listens or every instance is busy (worth
        retrying); `refused` when the server is someone else. */
    static std::unique_ptr<Connection> connect (const juce::String& endpoint, juce::int64 serverPid,
                                                int timeoutMs, ConnectOutcome& outcome, juce::String& failure);

    /** The end of `connect`: the connection when its server is the expected process, otherwise
        nothing (closed before a byte is sent) with the outcome `refused`. */
    static std::unique_ptr<Connection> acceptServer (std::unique_ptr<Connection> connection, bool isExpectedServer,
                                                     ConnectOutcome& outcome, juce::String& failure);

    /** Makes the live endpoint owner-only where the system has files for it (Linux: the socket
        0600, checked to be this user's socket); true on Windows, where the DACL is set at creation. */
    static bool restrictToOwner (const juce::String& pipeName);

    /** After a hub died without stopping its broker (a crash, SIGTERM), its socket file stays.
        Removes it when it is this user's and the process `ownerPid` no longer exists. Nothing to
        do on Windows, where a pipe ends with its process. */
    static void removeLeftoverPipe (const juce::String& pipeName, juce::int64 ownerPid);

    /** The files that carry the endpoint (Linux: the socket; Windows: none). */
    static juce::Array<juce::File> getPipeFiles (const juce::String& pipeName);
};
