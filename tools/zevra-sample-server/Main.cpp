// zevra-sample-server: publishes the sample manifest and packages over HTTP on 127.0.0.1 so the
// hub's download and install road can be tried without the maker's server.

#include "SampleDemoProducts.h"
#include "SampleHttpServer.h"
#include "SampleOpenAiResponses.h"
#include "SamplePackages.h"

#include <csignal>
#include <map>
#include <mutex>
#include <iostream>

namespace
{
    // Set by the signal handler and polled by main's wait loop.
    std::atomic<bool> stopRequested { false };

    void onSignal (int) { stopRequested = true; }

    void printUsage()
    {
        std::cout << "Usage: zevra-sample-server [--port N] [--serve /path=FILE]... [--write FOLDER] [--demo FOLDER]\n"
                     "\n"
                     "  --port N            listen on 127.0.0.1:N (default 8765; 0 picks a free port)\n"
                     "  --serve /path=FILE  also publish FILE (streamed from disk) at /path\n"
                     "  --write FOLDER      write the sample packages and manifests into FOLDER and exit\n"
                     "  --demo FOLDER       also publish the demo products (" << sampleDemo::manifestPath << "),\n"
                     "                      their installers (about 200 MB) made into FOLDER at start\n"
                     "  --cut-at /path=N[,N...]  end the body of /path once at each byte offset N\n"
                     "  --ignore-range /path     answer Range requests for /path with the whole file\n"
                     "  --wrong-range /path      answer Range requests for /path with another range\n"
                     "  --etag /path=VALUE       send VALUE as the ETag of /path\n"
                     "  --pace MS                send --serve files in 256 KiB pieces, MS apart\n"
                     "  --log-requests           print a line for every request\n"
                     "\n"
                     "Published: /manifest.json (1.0.2), /manifest-1.0.1.json (1.0.1) and the packages\n"
                     "under /downloads/ that they name; POST /v1/responses answers like the OpenAI\n"
                     "Responses API (a fixed short answer; 401 for a key that begins with sk-bad), for\n"
                     "ZEVRA_HUB_OPENAI_ENDPOINT=http://127.0.0.1:PORT/v1/responses.\n";
    }

    /** A port number as typed: decimal digits only, 0 to 65535. */
    bool parsePort (const juce::String& text, int& port)
    {
        // Rejects empty text, more than five characters, or anything but digits, so signs and
        // spaces never reach getIntValue. "99999" passes the length test but fails the range
        // check. port is written even then, but the caller exits on false.
        if (text.isEmpty() || text.length() > 5 || ! text.containsOnly ("0123456789"))
            return false;

        port = text.getIntValue();
        return port <= 65535;
    }

    /** The resume tests' options: "--cut-at /path=N[,N...]", "--ignore-range /path",
        "--wrong-range /path", "--etag /path=VALUE", "--pace MS". Answers false when the argument
        is none of them (or its value is missing or malformed, with a line on stderr). */
    bool readTransferOption (const juce::String& arg, const juce::String& value,
                             std::map<juce::String, SampleHttpServer::TransferFaults>& faults, int& paceMs, bool& bad)
    {
        // The value is split at its first '=': "/a.zip=100,200" gives path "/a.zip" and detail
        // "100,200". With no '=', path is the whole value and detail is empty.
        const auto path = value.upToFirstOccurrenceOf ("=", false, false);
        const auto detail = value.fromFirstOccurrenceOf ("=", false, false);

        if (arg == "--pace")
        {
            // Non-digits or an empty value mark the value as bad, and main then exits with status
            // 2.
            paceMs = value.getIntValue();
            bad = ! value.containsOnly ("0123456789") || value.isEmpty();
        }
        else if (arg == "--cut-at")
        {
            // Each comma-separated offset is read as a 64-bit value. Offsets are stored even when
            // bad, since main exits before the faults are used.
            for (const auto& offset : juce::StringArray::fromTokens (detail, ",", ""))
            {
                bad = bad || offset.isEmpty() || ! offset.containsOnly ("0123456789");
                faults[path].cutAtOffsets.push_back (offset.getLargeIntValue());
            }

            // The path must begin with '/' and have at least one offset after the '='.
            bad = bad || ! path.startsWithChar ('/') || detail.isEmpty();
        }
        else if (arg == "--ignore-range" || arg == "--wrong-range")
        {
            (arg == "--ignore-range" ? faults[value].ignoreRange : faults[value].wrongRange) = true;
            // These two options take a bare path, so the whole value is the path.
            bad = ! value.startsWithChar ('/');
        }
        else if (arg == "--etag")
        {
            faults[path].etag = detail;
            bad = ! path.startsWithChar ('/') || detail.isEmpty();
        }
        else
        {
            // Not a transfer option: main goes on to test its later branches, and bad stays false.
            return false;
        }

        if (bad)
            std::cerr << arg << ": malformed value " << value << "\n";

        return true;
    }

    // The manifests written here name the fixed base on port 8765, whatever --port says, because
    // --write exits before any server starts.
    int writePackages (const juce::File& folder)
    {
        const juce::String base = "http://127.0.0.1:8765";

        if (! folder.createDirectory())
        {
            std::cerr << "Could not create " << folder.getFullPathName() << "\n";
            return 1;
        }

        for (const auto& package : samplePackages::makeAllPackages())
        {
            // Each package is written under the last segment of its URL path.
            const auto file = folder.getChildFile (package.urlPath.fromLastOccurrenceOf ("/", false, false));

            if (! file.replaceWithData (package.bytes.getData(), package.bytes.getSize()))
                return 1;

            // Prints the SHA-256 digest and the file name, in checksum-list form.
            std::cout << samplePackages::sha256Hex (package.bytes) << "  " << file.getFileName() << "\n";
        }

        for (const auto* version : { samplePackages::newestVersion, samplePackages::olderVersion })
        {
            // manifestPathFor gives a path that begins with '/'; substring(1) drops it, so the
            // manifest lands inside the folder.
            const auto file = folder.getChildFile (samplePackages::manifestPathFor (version).substring (1));

            if (! file.replaceWithText (samplePackages::makeManifest (base, version)))
                return 1;
        }

        return 0;
    }
}

int main (int argc, char* argv[])
{
    int port = 8765;
    std::vector<std::pair<juce::String, juce::File>> extraFiles;
    juce::File demoFolder;
    std::map<juce::String, SampleHttpServer::TransferFaults> faults;
    int paceMs = 0;
    bool logRequests = false;

    // Arguments are read left to right, and an option that takes a value consumes the next one
    // through ++i.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        // An option in the last position has no value, falls through to the final branch and ends
        // with status 2.
        const auto hasValue = i + 1 < argc;

        if (arg == "--port" && hasValue)
        {
            const juce::String value (juce::CharPointer_UTF8 (argv[++i]));

            if (! parsePort (value, port))
            {
                std::cerr << "--port needs a number from 0 to 65535 (0 picks a free port), not \"" << value << "\"\n";
                return 2;
            }
        }
        else if (arg == "--serve" && hasValue)
        {
            const juce::String route (juce::CharPointer_UTF8 (argv[++i]));
            const auto path = route.upToFirstOccurrenceOf ("=", false, false);
            const juce::File file (juce::File::getCurrentWorkingDirectory()
                                       .getChildFile (route.fromFirstOccurrenceOf ("=", false, false)));

            // The route must begin with '/', and the file must already exist when the arguments
            // are read.
            if (! path.startsWithChar ('/') || ! file.existsAsFile())
            {
                std::cerr << "--serve needs /path=FILE with an existing file\n";
                return 2;
            }

            extraFiles.emplace_back (path, file);
        }
        else if (arg == "--demo" && hasValue)
        {
            // Only the folder is recorded here; the installers are made after the server has
            // started.
            demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        }
        else if (bool bad = false; hasValue && readTransferOption (arg, juce::String (juce::CharPointer_UTF8 (argv[i + 1])), faults, paceMs, bad))
        {
            // The value is skipped only when readTransferOption recognised the option.
            ++i;

            if (bad)
                return 2;
        }
        else if (arg == "--log-requests")
        {
            logRequests = true;
        }
        else if (arg == "--write" && hasValue)
        {
            // Returns at once: arguments after --write are never read, and the server never
            // starts.
            return writePackages (juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]));
        }
        else
        {
            // An unknown argument, or an option missing its value, prints usage. Only --help and
            // -h give status 0.
            printUsage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    SampleHttpServer server;

    // The static mutex makes the printing one call at a time, so lines from concurrent requests do
    // not run into each other.
    if (logRequests)
        server.onRequest = [] (const juce::String& line)
        {
            static std::mutex printing;
            const std::lock_guard<std::mutex> lock (printing);
            std::cout << "request " << line << std::endl;
        };

    // Port 0 lets the system choose; getPort reports the port that was actually bound.
    if (! server.start (port))
    {
        std::cerr << "Could not listen on 127.0.0.1:" << port << "\n";
        return 1;
    }

    server.publishSamples();

    for (const auto& [path, file] : extraFiles)
    {
        SampleHttpServer::Response response;
        response.file = file;

        // Pacing applies only to --serve files: they are sent in 256 KiB pieces, each paceMs after
        // the one before.
        if (paceMs > 0)
        {
            response.chunkSize = 256 * 1024;
            response.chunkDelayMs = paceMs;
        }

        server.setRoute (path, std::move (response));
    }

    for (const auto& [path, pathFaults] : faults)
        server.setTransferFaults (path, pathFaults);

    // The handlers only set the flag. A signal that arrives during the demo build is seen by the
    // wait loop right after it.
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);

    if (demoFolder != juce::File())
    {
        juce::String error;

        // On failure the server is stopped before the process exits with status 1.
        if (! sampleDemo::publish (server, demoFolder, error))
        {
            std::cerr << error << "\n";
            server.stop();
            return 1;
        }
    }

    // The first line gives the bound port, which differs from the requested one when 0 was asked
    // for.
    std::cout << "port=" << server.getPort() << "\n"
              << "ZEVRA sample server listening on " << server.getBaseUrl() << "\n"
              << "  manifest (1.0.2): " << server.getBaseUrl() << "/manifest.json\n"
              << "  manifest (1.0.1): " << server.getBaseUrl() << samplePackages::manifestPathFor (samplePackages::olderVersion) << "\n"
              << "  OpenAI stand-in:  " << server.getBaseUrl() << sampleOpenAi::responsesPath << "\n";

    if (demoFolder != juce::File())
        std::cout << "  demo manifest:    " << server.getBaseUrl() << sampleDemo::manifestPath << "\n";

    std::cout
              << "Stop it with Ctrl+C." << std::endl;

    // Polls every 100 ms until SIGINT or SIGTERM sets the flag; then the server is stopped.
    while (! stopRequested)
        juce::Thread::sleep (100);

    server.stop();
    return 0;
}
