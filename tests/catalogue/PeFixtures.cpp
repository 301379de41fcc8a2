/*
 * Provides the Windows executables used by the version-detection tests. It offers a fixed table of
 * committed fixture files with their expected product versions and a loader for their bytes. It
 * also has a builder that compiles the same cases with a MinGW cross toolchain found on PATH. The
 * builder writes a trivial C source once. For each recipe it may compile a version resource with
 * windres, then links with gcc. It returns every intended executable with its expected version,
 * even when a step failed and the file is missing.
 */
#include "catalogue/PeFixtures.h"

#include "support/TestEnvironment.h"

#include <iostream>

namespace
{
    // Checks each absolute PATH entry for the program and skips relative entries. On Windows it
    // always returns nothing, so the builder yields an empty list.
    juce::File findOnPath (const juce::String& program)
    {
       #if JUCE_WINDOWS
        juce::ignoreUnused (program);
        return {};
       #else
        for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", ""))
        {
            const auto candidate = juce::File::isAbsolutePath (dir) ? juce::File (dir).getChildFile (program) : juce::File();

            if (candidate.existsAsFile())
                return candidate;
        }

        return {};
       #endif
    }

    // Reads all output before waiting, then allows up to 60 seconds. A timeout or a non-zero exit
    // prints the command and its output to stderr and returns false.
    bool run (const juce::StringArray& args)
    {
        juce::ChildProcess process;

        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;

        const auto output = process.readAllProcessOutput();
        const auto finished = process.waitForProcessToFinish (60000);

        if (! finished || process.getExitCode() != 0)
        {
            std::cerr << "failed: " << args.joinIntoString (" ") << "\n" << output << std::endl;
            return false;
        }

        return true;
    }

    juce::String versionRc (const char* fileVersion, const char* productVersion)
    {
        juce::String rc;
        rc << "1 VERSIONINFO\n"
           << "FILEVERSION " << fileVersion << "\n"
           << "PRODUCTVERSION " << productVersion << "\n"
           << "BEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904b0\"\n    BEGIN\n"
           << "      VALUE \"ProductVersion\", \"" << juce::String (productVersion).replaceCharacter (',', '.') << "\"\n"
           << "    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200\n  END\nEND\n";
        return rc;
    }
}

juce::File peFixtures::folder()
{
    return TestEnvironment::getRepoFolder().getChildFile ("tests").getChildFile ("fixtures").getChildFile ("pe");
}

const std::vector<peFixtures::Fixture>& peFixtures::all()
{
    static const std::vector<Fixture> fixtures {
        { "product-1.0.2.7-file-3.4.5.6.exe", "1.0.2" },
        { "product-2.10.0.0.exe", "2.10.0" },
        { "product-0.0.0.0-file-1.0.2.0.exe", "0.0.0" },
        { "no-version-resource.exe", "" },
        { "no-resources.exe", "" },
        { "pe32-product-1.0.2.7.exe", "1.0.2" },
        { "pe32-no-version-resource.exe", "" },
    };

    return fixtures;
}

juce::MemoryBlock peFixtures::load (const char* fileName)
{
    juce::MemoryBlock data;
    folder().getChildFile (fileName).loadFileAsData (data);
    return data;
}

std::vector<peFixtures::Built> peFixtures::buildWithMinGw (const juce::File& work)
{
    const auto windres = findOnPath ("x86_64-w64-mingw32-windres");
    const auto gcc = findOnPath ("x86_64-w64-mingw32-gcc");

    // Both tools are required, otherwise nothing is built.
    if (! windres.existsAsFile() || ! gcc.existsAsFile())
        return {};

    const auto source = work.getChildFile ("main.c");
    source.replaceWithText ("int main(void) { return 0; }\n");

    struct Recipe { const char* name; const char* fileVersion; const char* productVersion; const char* expected; };
    // A null fileVersion means no resource is compiled, so that executable has no version resource
    // and expects "".
    const Recipe recipes[] = {
        { "product-1.0.2.7", "3,4,5,6", "1,0,2,7", "1.0.2" },
        { "product-2.10.0.0", "2,10,0,0", "2,10,0,0", "2.10.0" },
        { "product-0.0.0.0", "1,0,2,0", "0,0,0,0", "0.0.0" },
        { "no-version", nullptr, nullptr, "" },
    };

    std::vector<Built> built;

    for (const auto& s : recipes)
    {
        const auto exe = work.getChildFile (juce::String (s.name) + ".exe");
        // The resource object is appended to this link command only after windres succeeds.
        juce::StringArray link { gcc.getFullPathName(), "-O1", "-o", exe.getFullPathName(), source.getFullPathName() };

        if (s.fileVersion != nullptr)
        {
            const auto rc = work.getChildFile (juce::String (s.name) + ".rc");
            const auto obj = work.getChildFile (juce::String (s.name) + ".res.o");
            rc.replaceWithText (versionRc (s.fileVersion, s.productVersion));

            // A failed step leaves the executable missing, which the test reports.
            if (run ({ windres.getFullPathName(), rc.getFullPathName(), "-O", "coff", "-o", obj.getFullPathName() }))
                link.add (obj.getFullPathName());
            else
                link.clear();
        }

        if (! link.isEmpty())
            run (link);

        // Every recipe is listed whether or not its build succeeded.
        built.push_back ({ exe, s.expected });
    }

    return built;
}
