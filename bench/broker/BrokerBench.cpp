// Helper of broker-bench.sh. Modes:
//   host [connections]   run an AI broker (in-memory key store, drafts in a scratch folder) until
//                        standard input closes; the descriptor lands under $HOME as in the hub.
//                        connections 1 is the serial broker (one connection at a time), the
//                        reference for the concurrent one
//   load <clients> <ms> <op>
//                        that many clients, each on its own thread, send <op> back to back for
//                        <ms> milliseconds through HubBrokerClient; prints "<requests/s> <failures>"
//   echo-server <base>   raw FIFO echo of length-prefixed frames on <base>_in / <base>_out
//   echo-client <base>   one round trip through that echo, then exit
// The echo is the floor: what one request per process costs on this machine without the broker.

#include <juce_core/juce_core.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <atomic>
#include <thread>
#include <vector>

#include "ai/HubAiBrokerService.h"
#include "ai/HubBrokerClient.h"
#include "ai/HubBrokerProtocol.h"
#include "ai/HubOpenAiClient.h"
#include "creator/PublishingJobService.h"

namespace
{
    class MemoryKeyStore : public HubCredentialStore
    {
    public:
        bool storeOpenAiKey (const juce::String&, juce::String& error) override { error = "read-only"; return false; }
        bool loadOpenAiKey (juce::MemoryBlock& key, juce::String& error) override { key.reset(); error = "none"; return false; }
        bool deleteOpenAiKey (juce::String& error) override { error.clear(); return true; }
        bool hasOpenAiKey() override { return false; }
        juce::String backendName() const override { return "bench memory store"; }
    };

    bool readExactly (int fd, void* data, size_t size)
    {
        auto* p = static_cast<char*> (data);

        while (size > 0)
        {
            const auto n = ::read (fd, p, size);

            if (n <= 0)
                return false;

            p += n;
            size -= (size_t) n;
        }

        return true;
    }

    bool writeAll (int fd, const void* data, size_t size)
    {
        auto* p = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto n = ::write (fd, p, size);

            if (n <= 0)
                return false;

            p += n;
            size -= (size_t) n;
        }

        return true;
    }

    int host (int connections)
    {
        MemoryKeyStore keys;
        HubOpenAiClient openAi (keys);
        PublishingJobService drafts (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zevra-bench-drafts"));
        HubAiBrokerService broker (keys, openAi, drafts);
        broker.setConnectionLimitForTesting (connections);

        juce::String error;
        if (! broker.start (error))
        {
            std::cerr << "broker start failed: " << error << "\n";
            return 1;
        }

        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline (std::cin, line)) {}
        broker.stop();
        return 0;
    }

    int load (int clients, int milliseconds, const juce::String& op)
    {
        std::atomic<int> answered { 0 }, failed { 0 };
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto end = start + milliseconds;
        std::vector<std::thread> threads;

        for (int i = 0; i < clients; ++i)
            threads.emplace_back ([&, i]
            {
                HubBrokerClient client (HubAiBrokerService::getDescriptorFile());
                client.setRetryWindowMs (10000);

                for (int n = 0; juce::Time::getMillisecondCounterHiRes() < end; ++n)
                {
                    const auto reply = client.send (op, {}, "bench-" + juce::String (i) + "-" + juce::String (n));
                    ++(reply.ok ? answered : failed);
                }
            });

        for (auto& thread : threads)
            thread.join();

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        std::cout << juce::String (answered.load() / seconds, 1) << " " << failed.load() << std::endl;
        return failed.load() == 0 ? 0 : 1;
    }

    int echoServer (const juce::String& base)
    {
        const auto in = base + "_in", out = base + "_out";
        ::mkfifo (in.toRawUTF8(), 0600);
        ::mkfifo (out.toRawUTF8(), 0600);
        std::cout << "ready" << std::endl;

        for (;;)
        {
            const int rd = ::open (in.toRawUTF8(), O_RDONLY);
            juce::uint8 header[4];

            if (rd < 0 || ! readExactly (rd, header, 4))
            {
                if (rd >= 0) ::close (rd);
                continue;
            }

            const auto size = ((size_t) header[0] << 24) | ((size_t) header[1] << 16) | ((size_t) header[2] << 8) | header[3];
            juce::HeapBlock<char> body (size);
            const bool ok = size <= 524288 && readExactly (rd, body.get(), size);
            ::close (rd);

            if (! ok)
                continue;

            const int wr = ::open (out.toRawUTF8(), O_WRONLY);
            if (wr >= 0)
            {
                writeAll (wr, header, 4);
                writeAll (wr, body.get(), size);
                ::close (wr);
            }
        }
    }

    int echoClient (const juce::String& base)
    {
        // The same request a DAW would send for a health check, so both sides move the same bytes.
        const auto body = HubBrokerClient::makeRequestBody (juce::String::repeatedString ("0", 64), "broker.health", "bench-1", {});
        juce::MemoryBlock frame;
        juce::String error;
        HubBrokerProtocol::encodeFrame (body, frame, error);

        const int wr = ::open ((base + "_in").toRawUTF8(), O_WRONLY);
        if (wr < 0 || ! writeAll (wr, frame.getData(), frame.getSize()))
            return 3;
        ::close (wr);

        const int rd = ::open ((base + "_out").toRawUTF8(), O_RDONLY);
        juce::MemoryBlock echoed (frame.getSize());
        const bool ok = rd >= 0 && readExactly (rd, echoed.getData(), echoed.getSize());
        if (rd >= 0) ::close (rd);
        return ok && echoed == frame ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    const juce::String mode = argc > 1 ? argv[1] : "";

    if (mode == "host")
        return host (argc > 2 ? juce::String (argv[2]).getIntValue() : HubAiBrokerService::maxConnections);

    if (mode == "load" && argc > 4)
        return load (juce::jmax (1, juce::String (argv[2]).getIntValue()), juce::jmax (100, juce::String (argv[3]).getIntValue()), argv[4]);

    if ((mode == "echo-server" || mode == "echo-client") && argc > 2)
        return mode == "echo-server" ? echoServer (argv[2]) : echoClient (argv[2]);

    std::cerr << "usage: zevra-broker-bench host [connections] | load <clients> <ms> <op> | echo-server <fifo-base> | echo-client <fifo-base>\n";
    return 2;
}
