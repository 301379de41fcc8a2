// zevra-download-bench: times the hub's own SHA-256, download and install paths for
// bench/run-download-benchmarks.sh, which times the reference tools and prints the ratios.
//
//   zevra-download-bench sha256 FILE RUNS
//   zevra-download-bench download URL RUNS [SHA256]
//   zevra-download-bench resume-bytes FILE
//   zevra-download-bench install ZIP RUNS
//   zevra-download-bench make-package OUT.zip
//
// Each timing command prints "seconds=<best of RUNS>" on its last line. Run it with HOME pointing
// at a scratch folder: the Vault and the Products root are created under it.

#include "SamplePackages.h"
#include "SampleHttpServer.h"
#include "catalogue/Product.h"
#include "foundation/HubSecurity.h"
#include "platform/HubSha256.h"
#include "vault/DownloadService.h"
#include "vault/InstallService.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <optional>

namespace
{
    double nowSeconds()
    {
        return juce::Time::getMillisecondCounterHiRes() / 1000.0;
    }

    // Runs the message loop in 2 ms slices until done() holds, so the services' callbacks posted
    // to the message thread get delivered. It returns false once timeoutSeconds pass with done()
    // still false, and true as soon as it holds, even on the first check.
    bool pumpUntil (const std::function<bool()>& done, double timeoutSeconds)
    {
        const auto end = nowSeconds() + timeoutSeconds;

        while (! done())
        {
            if (nowSeconds() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        return true;
    }

    int fail (const juce::String& text)
    {
        std::cerr << text << std::endl;
        return 1;
    }

    // Every run hashes the whole file and only the fastest time is kept, so a cold first read of
    // the file does not set the result. The digest is checked only after the loop: an empty string
    // means the service could not hash the file.
    int benchSha256 (const juce::File& file, int runs)
    {
        // Starts far above any real time, so the first run always replaces it and std::min keeps
        // the fastest run.
        double best = 1.0e9;
        juce::String digest;

        for (int i = 0; i < runs; ++i)
        {
            const auto start = nowSeconds();
            digest = DownloadService::computeFileSha256 (file);
            best = std::min (best, nowSeconds() - start);
        }

        if (digest.isEmpty())
            return fail ("could not hash " + file.getFullPathName());

        std::cout << "digest=" << digest << "\nseconds=" << best << std::endl;
        return 0;
    }

    /** With a digest the service checks it as a user's download would; without one the
        transfer alone is measured. */
    int benchDownload (const juce::String& url, int runs, const juce::String& digest)
    {
        double best = 1.0e9;

        for (int i = 0; i < runs; ++i)
        {
            Product product;
            // A distinct id per run gives each download its own vault folder, so no run finds an
            // earlier run's file.
            product.id = "bench-download-" + juce::String (i + 1);
            product.name = "Benchmark download";
            product.version = "1.0.0";
            product.platforms["win"] = { url, digest, 0 };

            DownloadService service;
            // Without a digest there is nothing to check against, so the checks are skipped and
            // only the transfer is timed.
            service.setSkipIntegrityChecks (digest.isEmpty());

            std::optional<std::pair<bool, juce::String>> outcome;
            const auto start = nowSeconds();
            service.downloadProduct (product, {}, [&outcome] (const juce::String&, bool ok, const juce::String& message)
            {
                outcome = std::make_pair (ok, message);
            });

            // The service reports through the callback; the timer keeps running while the loop is
            // pumped, and a run that has not reported within 600 seconds ends the whole bench with
            // an error.
            if (! pumpUntil ([&outcome] { return outcome.has_value(); }, 600.0))
                return fail ("the download did not finish");

            // Elapsed time is read before the outcome is checked, so checking the result and
            // printing an error stay outside the measured span.
            const auto elapsed = nowSeconds() - start;

            if (! outcome->first)
                return fail ("download failed: " + outcome->second);

            best = std::min (best, elapsed);
            // The folder is removed after timing so finished downloads do not pile up in the
            // scratch HOME across runs.
            hubSecurity::getVaultRoot().getChildFile (product.id).deleteRecursively();
        }

        std::cout << "seconds=" << best << std::endl;
        return 0;
    }

    int benchInstall (const juce::File& zip, int runs)
    {
        double best = 1.0e9;

        for (int i = 0; i < runs; ++i)
        {
            // Every run installs into an empty Products root, as unzip extracts into an empty folder.
            hubSecurity::getProductsRoot().getChildFile ("zevra-daw").deleteRecursively();
            // The install record goes too, so the service sees "zevra-daw" as not yet installed in
            // every run, not as a reinstall over an earlier run.
            InstallService::getInstallRecordFile().deleteFile();

            InstallService service;
            std::optional<std::pair<bool, juce::String>> outcome;
            const auto start = nowSeconds();
            // "zevra-daw" is the id whose folder and record are cleared above; the zip is the one
            // given on the command line, as written by make-package.
            service.installProduct ("zevra-daw", zip, [&outcome] (bool ok, const juce::String& message)
            {
                outcome = std::make_pair (ok, message);
            });

            if (! pumpUntil ([&outcome] { return outcome.has_value(); }, 600.0))
                return fail ("the install did not finish");

            const auto elapsed = nowSeconds() - start;

            if (! outcome->first)
                return fail ("install failed: " + outcome->second);

            best = std::min (best, elapsed);
        }

        std::cout << "seconds=" << best << std::endl;
        return 0;
    }

    /** The framework's transfer alone, without the service around it. */
    int benchRawTransfer (const juce::String& url, int runs)
    {
        // Declared per run inside the loop, so each run starts with done and ok both false.
        struct Listener : juce::URL::DownloadTaskListener
        {
            std::atomic<bool> done { false }, ok { false };
            void finished (juce::URL::DownloadTask*, bool success) override { ok = success; done = true; }
        };

        double best = 1.0e9;
        const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zevra-raw-transfer.bin");

        for (int i = 0; i < runs; ++i)
        {
            Listener listener;
            const auto start = nowSeconds();
            auto task = juce::URL (url).downloadToFile (target, juce::URL::DownloadTaskOptions().withListener (&listener));

            // Polls every millisecond without the message loop; done is atomic because the
            // listener's finished() is called from the download task rather than from this loop.
            while (task != nullptr && ! listener.done)
                juce::Thread::sleep (1);

            best = std::min (best, nowSeconds() - start);
            // The target is removed after each run so the next download writes a new file rather
            // than meeting the last one.
            target.deleteFile();
        }

        std::cout << "seconds=" << best << std::endl;
        return 0;
    }

    /** Body bytes the server sent to finish one download of the file whose transfers break off
        at the given offsets (each once): with the service, which continues where a transfer
        stopped, and with the framework's plain transfer started over until it completes, as a
        download without resume ends up. Prints one line per case as multiples of the size. */
    int benchResumeBytes (const juce::File& payload)
    {
        SampleHttpServer server;

        if (! payload.existsAsFile() || ! server.start())
            return fail ("no payload or no loopback server");

        const auto size = payload.getSize();
        // The hub's product gets the real size and digest, so the service can check what it
        // reassembles from the broken-off transfers.
        const auto digest = HubSha256::ofFile (payload);

        struct Case { const char* name; std::vector<juce::int64> cuts; };
        const Case cases[] = {
            { "cut at 50%", { size / 2 } },
            { "cut at 90%", { size * 9 / 10 } },
            { "cut at 50% and 90%", { size / 2, size * 9 / 10 } },
        };

        int index = 0;

        for (const auto& c : cases)
        {
            SampleHttpServer::TransferFaults faults;
            faults.cutAtOffsets = c.cuts;

            // The service, retrying at once.
            const auto hubPath = "/hub-" + juce::String (++index) + ".bin";
            server.setFile (hubPath, payload);
            server.setTransferFaults (hubPath, faults);

            Product product;
            product.id = "bench-resume-" + juce::String (index);
            product.name = "Benchmark resume";
            product.version = "1.0.0";
            product.platforms["win"] = { server.getBaseUrl() + hubPath, digest, size };

            DownloadService service;
            // Three zero delays: the service retries at once after each break-off, so waiting adds
            // nothing and only the bytes sent are compared.
            service.retryDelaysMs = { 0, 0, 0 };
            std::optional<std::pair<bool, juce::String>> outcome;
            service.downloadProduct (product, {}, [&outcome] (const juce::String&, bool ok, const juce::String& message)
            {
                outcome = std::make_pair (ok, message);
            });

            // A failure or a timeout ends the whole bench; the message falls back to "timed out"
            // when no outcome was reported.
            if (! pumpUntil ([&outcome] { return outcome.has_value(); }, 600.0) || ! outcome->first)
                return fail (juce::String (c.name) + ": the download failed: " + (outcome ? outcome->second : "timed out"));

            hubSecurity::getVaultRoot().getChildFile (product.id).deleteRecursively();

            // The plain transfer, started over after every break-off.
            const auto todayPath = "/today-" + juce::String (index) + ".bin";
            server.setFile (todayPath, payload);
            server.setTransferFaults (todayPath, faults);
            const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zevra-resume-today.bin");

            // Up to 10 attempts; one succeeds when the task exists, reports no error and the file
            // on disk has the full size.
            for (int attempt = 0; attempt < 10; ++attempt)
            {
                struct Listener : juce::URL::DownloadTaskListener
                {
                    std::atomic<bool> done { false };
                    void finished (juce::URL::DownloadTask*, bool) override { done = true; }
                } listener;

                // Deleted before every attempt, so each one starts from an empty file, as a
                // download without resume does.
                target.deleteFile();
                auto task = juce::URL (server.getBaseUrl() + todayPath)
                                .downloadToFile (target, juce::URL::DownloadTaskOptions().withListener (&listener));

                while (task != nullptr && ! listener.done)
                    juce::Thread::sleep (1);

                if (task != nullptr && ! task->hadError() && target.getSize() == size)
                    break;
            }

            target.deleteFile();

            // If each offset breaks off one transfer, the plain side with cuts at 50% and 90%
            // sends 0.5 + 0.9 + 1.0 of the size, for a ratio of 2.4, while a side that continues
            // where it stopped sends about 1.0.
            const auto hubRatio = (double) server.getBodyBytesSent (hubPath) / (double) size;
            const auto todayRatio = (double) server.getBodyBytesSent (todayPath) / (double) size;
            std::cout << "case=" << c.name << " hub=" << juce::String (hubRatio, 3) << " today=" << juce::String (todayRatio, 3)
                      << std::endl;
        }

        return 0;
    }

    /** A package shaped like a real one: one executable, incompressible media and compressible
        presets and documents, about 190 MiB in all. */
    int makePackage (const juce::File& out)
    {
        // The builder takes ownership of each stream passed to addEntry; the second argument is
        // the compression level for that entry.
        juce::ZipFile::Builder builder;
        const auto exe = samplePackages::makeWindowsExecutable ("ZEVRA DAW", "ZEVRA DAW.exe", { 1, 0, 2, 0 }, { 1, 0, 2, 0 });
        // The last constructor argument asks the stream to keep its own copy of the bytes, so exe,
        // media and preset can go out of scope before writeToStream runs.
        builder.addEntry (new juce::MemoryInputStream (exe, true), 9, "ZEVRA DAW.exe", juce::Time (2026, 6, 16, 0, 0));

        // 4u << 20 bytes is 4 MiB per media file and the minimum size of each preset.
        constexpr size_t kChunk = 4u << 20;
        // A fixed seed gives the same bytes on every call, so packages made in separate runs
        // match.
        juce::Random random (2026);

        for (int i = 0; i < 43; ++i)
        {
            juce::MemoryBlock media (kChunk);
            random.fillBitsRandomly (media.getData(), media.getSize());
            // Random bytes do not compress, so level 1 keeps the writer from spending effort on
            // them, as a real package's audio would.
            builder.addEntry (new juce::MemoryInputStream (media, true), 1,
                              "Samples/pack-" + juce::String (i).paddedLeft ('0', 2) + ".wav", juce::Time (2026, 6, 16, 0, 0));
        }

        for (int i = 0; i < 30; ++i)
        {
            juce::MemoryOutputStream preset;

            // Lines are appended until the stream reaches at least kChunk bytes, so each preset
            // ends slightly over 4 MiB.
            while (preset.getDataSize() < kChunk)
                preset << "<param id=\"" << (int) random.nextInt (4096) << "\" value=\"" << random.nextInt (100) << "\"/>\n";

            builder.addEntry (new juce::MemoryInputStream (preset.getMemoryBlock(), true), 6,
                              "Presets/bank-" + juce::String (i).paddedLeft ('0', 2) + ".xml", juce::Time (2026, 6, 16, 0, 0));
        }

        // Removed first because a FileOutputStream opened on an existing file writes at its end,
        // which would leave old bytes in front of the new archive.
        out.deleteFile();
        juce::FileOutputStream stream (out);

        if (! stream.openedOk() || ! builder.writeToStream (stream, nullptr))
            return fail ("could not write " + out.getFullPathName());

        // Flushed before getSize so the printed byte count includes everything written.
        stream.flush();
        std::cout << "bytes=" << out.getSize() << std::endl;
        return 0;
    }
}

int main (int argc, char* argv[])
{
    // Sets up the framework and its MessageManager, which pumpUntil and the services' callbacks
    // rely on.
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::String command = argc > 1 ? argv[1] : "";
    const juce::String argument = argc > 2 ? juce::String (juce::CharPointer_UTF8 (argv[2])) : juce::String();
    // RUNS defaults to 3, and a value below 1 or one that does not parse counts as 1.
    const int runs = argc > 3 ? juce::jmax (1, juce::String (argv[3]).getIntValue()) : 3;
    // Resolves the argument against the working directory; an absolute path is returned unchanged.
    const auto file = [&argument] { return juce::File::getCurrentWorkingDirectory().getChildFile (argument); };

    if (command == "sha256" && argument.isNotEmpty())        return benchSha256 (file(), runs);
    // The optional SHA256 is the fourth argument; when absent the empty digest makes benchDownload
    // skip the checks.
    if (command == "download" && argument.isNotEmpty())      return benchDownload (argument, runs, argc > 4 ? argv[4] : "");
    if (command == "resume-bytes" && argument.isNotEmpty())  return benchResumeBytes (file());
    if (command == "raw-transfer" && argument.isNotEmpty())  return benchRawTransfer (argument, runs);
    if (command == "install" && argument.isNotEmpty())       return benchInstall (file(), runs);
    if (command == "make-package" && argument.isNotEmpty())  return makePackage (file());

    std::cerr << "usage: zevra-download-bench sha256 FILE [RUNS] | download URL [RUNS [SHA256]] | resume-bytes FILE | install ZIP [RUNS] | make-package OUT.zip\n";
    return 2;
}
