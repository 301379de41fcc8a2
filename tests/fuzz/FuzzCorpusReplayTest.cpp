// Replays the committed regression inputs of every fuzzing harness (tests/fuzz/corpus/<name>/),
// so that what a fuzzing run once found keeps being checked under the sanitizers on every run.

#include "fuzz/FuzzTargets.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    juce::File corpusFolder()
    {
        return TestEnvironment::getRepoFolder().getChildFile ("tests").getChildFile ("fuzz").getChildFile ("corpus");
    }
}

TEST (FuzzCorpus, EveryHarnessHasRegressionInputs)
{
    ASSERT_TRUE (corpusFolder().isDirectory()) << corpusFolder().getFullPathName();

    for (const auto& harness : FuzzTargets::all())
        EXPECT_FALSE (corpusFolder().getChildFile (harness.name).findChildFiles (juce::File::findFiles, false).isEmpty())
            << harness.name;

    // A folder without a harness would be replayed by nobody.
    for (const auto& folder : corpusFolder().findChildFiles (juce::File::findDirectories, false))
        EXPECT_NE (FuzzTargets::find (folder.getFileName()), nullptr) << folder.getFileName();
}

TEST (FuzzCorpus, RegressionInputsRunCleanly)
{
    int replayed = 0;

    for (const auto& harness : FuzzTargets::all())
    {
        for (const auto& file : corpusFolder().getChildFile (harness.name).findChildFiles (juce::File::findFiles, false))
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();

            SCOPED_TRACE (juce::String (harness.name) + "/" + file.getFileName());
            harness.body (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
            ++replayed;
        }
    }

    EXPECT_GT (replayed, 0);
}

TEST (FuzzCorpus, GeneratedNestingCasesRunCleanlyThroughEveryHarness)
{
    // Too large to commit: the texts that once overflowed the parser's stack, made here.
    const std::string cases[] = {
        std::string (600 * 1024, '['),
        std::string ("[-") + '\0' + "," + std::string (520000, '['),
        "{\"version\":2,\"x\":[-\"," + std::string (520000, '['),
        std::string (524288, '{'),
    };

    for (const auto& harness : FuzzTargets::all())
        for (const auto& text : cases)
        {
            SCOPED_TRACE (harness.name);
            harness.body (reinterpret_cast<const std::uint8_t*> (text.data()), text.size());
        }
}
