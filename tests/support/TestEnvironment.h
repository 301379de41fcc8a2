#pragma once

#include <juce_core/juce_core.h>
#include <functional>

/** Per-process isolation and small helpers shared by every test file. */
namespace TestEnvironment
{
    /** Points HOME (and the XDG folders) at a fresh temporary folder for this process. */
    void prepareProcess();

    /** Removes the temporary HOME unless ZEVRA_KEEP_TEST_HOME is set. */
    void cleanUpProcess();

    /** The temporary HOME of this process. */
    juce::File getHome();

    /** Runs the message loop until the predicate holds or the time runs out; returns the predicate. */
    bool runMessageLoopUntil (const std::function<bool()>& predicate, int timeoutMs = 10000);

    /** Path of the repository's source tree (for committed fixtures). */
    juce::File getRepoFolder();
}

/** A fresh folder inside the process's temporary HOME, deleted when the object goes. */
class ScopedTempFolder
{
public:
    explicit ScopedTempFolder (const juce::String& prefix = "tmp");
    ~ScopedTempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;
};
