#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The committed Windows executables under tests/fixtures/pe (made by make-fixtures.sh there) and
    a builder of the same cases with MinGW, for the version-detection tests. */
namespace peFixtures
{
    struct Fixture
    {
        const char* fileName;
        const char* expectedVersion; // product version, first three numbers; "" when there is none
    };

    juce::File folder();
    const std::vector<Fixture>& all();

    /** The bytes of a committed fixture. */
    juce::MemoryBlock load (const char* fileName);

    struct Built
    {
        juce::File file;
        juce::String expectedVersion;
    };

    /** Compiles fresh executables (C runtime included) into the folder with MinGW's windres and
        gcc; an empty list when they are not installed. */
    std::vector<Built> buildWithMinGw (const juce::File& workFolder);
}
