#pragma once

// Small helpers shared by the promotion, recovery, crash and Vault tests: writing payloads,
// fingerprinting a folder, and failure hooks over the promotion file seam.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "support/TestEnvironment.h"
#include "vault/PromotionFileOps.h"

#include <functional>
#include <set>

namespace promotionTest
{
    using Ops = hubSecurity::PromotionFileOps;

    inline void writeFile (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n")) << file.getFullPathName();
    }

    /** A small installed-product folder whose content says which version it is. */
    inline void writeFolderPayload (const juce::File& folder, const juce::String& version)
    {
        writeFile (folder.getChildFile ("bin").getChildFile ("app.exe"), "exe " + version);
        writeFile (folder.getChildFile ("readme.txt"), "readme " + version);
    }

    /** "name=content" per file and "name/" per folder, recursively, sorted: equal fingerprints
        mean equal trees. Absent paths give "". */
    inline juce::String fingerprint (const juce::File& path)
    {
        if (! path.exists())
            return {};

        if (! path.isDirectory())
            return "=" + path.loadFileAsString();

        juce::StringArray lines;

        for (const auto& entry : path.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            lines.add (entry.getRelativePathFrom (path).replaceCharacter ('\\', '/')
                       + (entry.isDirectory() ? "/" : "=" + entry.loadFileAsString()));

        lines.sort (false);
        return lines.joinIntoString ("\n");
    }

    /** The names in a folder (not recursive), sorted. */
    inline juce::StringArray entryNames (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (entry.getFileName());

        names.sort (false);
        return names;
    }

    /** Fails every operation whose 1-based index is in the set. */
    inline void failOperations (std::set<int> indices)
    {
        Ops::setHook ([indices] (const Ops::Operation& operation)
        {
            return indices.count (operation.index) > 0 ? Ops::Decision::fail : Ops::Decision::proceed;
        });
    }

    /** Fails every operation for which the predicate holds. */
    inline void failWhen (std::function<bool (const Ops::Operation&)> predicate)
    {
        Ops::setHook ([predicate] (const Ops::Operation& operation)
        {
            return predicate (operation) ? Ops::Decision::fail : Ops::Decision::proceed;
        });
    }

    /** Counts operations without failing any. */
    inline void countOperations()
    {
        Ops::setHook ([] (const Ops::Operation&) { return Ops::Decision::proceed; });
    }

    /** Removes any hook when the test ends, whatever happened. */
    struct ScopedSeamReset
    {
        ScopedSeamReset() { Ops::reset(); }
        ~ScopedSeamReset() { Ops::reset(); }
    };

    /** A Vault product folder holding an old installer and record, and a downloaded new one. */
    struct VaultProductFolder
    {
        explicit VaultProductFolder (const juce::String& prefix, bool withTarget = true, bool withRecord = true)
            : scratch (prefix)
        {
            folder.createDirectory();
            writeFile (staged, "new installer");

            if (withTarget)
                writeFile (target, "old installer");

            if (withRecord)
                writeFile (record, "old record");
        }

        ScopedTempFolder scratch;
        juce::File folder = scratch / "zevra-daw";
        juce::File target = folder.getChildFile ("Setup.exe");
        juce::File staged = folder.getChildFile ("Setup.exe.part");
        juce::File record = folder.getChildFile ("vault.json");
    };
}
