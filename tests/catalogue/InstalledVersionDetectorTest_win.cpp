// On Windows the detector asks the system; our own PE reader must give the same answers on the
// same files, so the two paths can never drift apart unnoticed.

#include <gtest/gtest.h>

#include "catalogue/InstalledVersionDetector.h"
#include "catalogue/PeFixtures.h"
#include "catalogue/PeVersionReader.h"

TEST (InstalledVersionDetectorWindows, SystemAndOwnReaderAgreeOnEveryFixture)
{
    for (const auto& f : peFixtures::all())
    {
        const auto file = peFixtures::folder().getChildFile (f.fileName);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        const auto system = InstalledVersionDetector::detectVersionWindows (file);
        const auto own = PeVersionReader::readProductVersion (file);

        EXPECT_EQ (system, juce::String (f.expectedVersion)) << f.fileName << " (system)";
        EXPECT_EQ (own, system) << f.fileName << ": own reader '" << own << "', system '" << system << "'";
    }
}

TEST (InstalledVersionDetectorWindows, SystemReadsTheRunningTestProgram)
{
    // The test program has no version resource of its own, or one written by the build: either
    // way both readers must agree on it.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    EXPECT_EQ (PeVersionReader::readProductVersion (self), InstalledVersionDetector::detectVersionWindows (self));
}
