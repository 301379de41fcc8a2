#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace hubSecurity
{
/**
    The file-system changes that a promotion and its recovery make: copy, move, delete, folder
    creation and whole-file text writes through a temporary sibling. Every change to a promotion
    folder or a metadata record goes through here, so that tests can make any one of them fail or
    stop the process dead between two of them, and prove that whatever happens the old or the new
    payload and record are in force.

    Who uses it: PathPromotionTransaction (activate, commit, rollbacks), the start-up recovery
    (recoverDirectory, recoverOrphanArtifacts), VaultService (the record "vault.json", deletion),
    and the download and install services for their own steps around a promotion (removing a
    stale ".part" file, creating and removing a staging folder, writing "installed.json"). Those
    services should call these functions instead of juce::File directly wherever a test needs to
    inject a failure or a crash.

    In production no hook is installed and each call goes straight to JUCE. Tests install a hook:

    - Failure: `setHook` with a function that answers Decision::fail for the operation to refuse
      (or `failOperation (n)` for "the n-th operation from now fails"). A failed operation changes
      nothing on disk and answers false, exactly as a refused JUCE call would.
    - Crash: `exitAtBoundary (n, code)` ends the process with std::_Exit (no destructors, no
      clean-up, temporary files stay) just before the n-th operation from now, i.e. at step
      boundary n (boundary 1 is before the first operation; all earlier ones are complete).

    Counting, hooks and the two helpers are process-wide. Every function is safe to call from any
    thread; a hook runs on the thread making the operation.
*/
struct PromotionFileOps
{
    enum class Kind
    {
        copyFile,             // subject copied to destination (a file)
        moveEntry,            // subject renamed to destination (file or folder)
        deleteEntry,          // subject deleted, a folder recursively, links not followed
        createFolder,         // subject created with its parents
        writeTemporary,       // text written to the temporary sibling (subject) of destination
        replaceWithTemporary  // the temporary sibling (subject) renamed over destination
    };

    struct Operation
    {
        int index = 0;              // 1-based count of operations since the last reset
        Kind kind = Kind::copyFile;
        juce::File subject;
        juce::File destination;     // empty for deleteEntry and createFolder
    };

    enum class Decision { proceed, fail };

    using Hook = std::function<Decision (const Operation&)>;

    //==============================================================================
    /** Copies a file (not a folder); false when anything failed. */
    static bool copyFile (const juce::File& source, const juce::File& destination);

    /** Renames a file or folder; false when it failed or the source does not exist. */
    static bool moveEntry (const juce::File& source, const juce::File& destination);

    /** Deletes a file, or a folder with everything in it, without following links.
        True when nothing is left at the path (also when there was nothing). */
    static bool deleteEntry (const juce::File& entry);

    /** Creates a folder with its parents; true when it exists as a folder afterwards. */
    static bool createFolder (const juce::File& folder);

    /** Writes the text whole to a temporary sibling of the target (UTF-8 without byte-order
        mark, CR LF line ends) and then renames it over the target: two operations, so a crash
        between them leaves the complete temporary file beside an untouched target.
        The temporary sibling is `temporary` when given (it must be a sibling of the target),
        else named by `temporaryNameFor`. */
    static bool writeTextThroughTemporary (const juce::File& target, const juce::String& text,
                                           const juce::File& temporary = {});

    /** How the temporary sibling of a whole-file write is named: juce::TemporaryFile's rule,
        which keeps the target's stem and extension ("<stem>_temp<hex><ext>"). For a journal
        this means a leftover temporary file still matches the journal pattern. */
    static juce::File temporaryNameFor (const juce::File& target);

    //==============================================================================
    /** Installs a hook that sees every operation before it runs (nullptr removes it) and resets
        the operation count. */
    static void setHook (Hook hook);

    /** Removes any hook and resets the count. */
    static void reset();

    /** The number of operations made since the last reset or hook change (operations are
        counted only while a hook is installed). */
    static int getOperationCount();

    /** Hook helper: the n-th operation from now fails (1-based), the others proceed. */
    static void failOperation (int n);

    /** Hook helper: the process ends with std::_Exit (exitCode) at step boundary n. */
    static void exitAtBoundary (int n, int exitCode);
};
}
