/*
 * Every file change a promotion makes passes through admit. When a test installs a hook, admit
 * numbers each operation and lets the hook refuse it or end the process, so a test can fail or
 * crash at exactly the nth step. Without a hook, each call costs only one atomic load. The hook
 * and its counter live in one function-local static guarded by a mutex, and setHook resets the
 * counter. writeTextThroughTemporary counts as two operations: writing the temporary and replacing
 * the target.
 */
#include "vault/PromotionFileOps.h"
#include "platform/HubPlatform.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace hubSecurity
{
namespace
{
    struct HookState
    {
        std::mutex lock;
        PromotionFileOps::Hook hook;
        // Numbers operations from 1 after each setHook.
        int count = 0;
    };

    HookState& hookState()
    {
        static HookState state;
        return state;
    }

    // Cheap check so production calls never take the lock.
    std::atomic<bool> hookInstalled { false };

    /** True when the operation may run. Counts every operation while a hook is installed. */
    bool admit (PromotionFileOps::Kind kind, const juce::File& subject, const juce::File& destination)
    {
        if (! hookInstalled.load())
            return true;

        // The hook is copied under the lock and called outside it, so a hook can call
        // getOperationCount or setHook without deadlocking on the non-recursive mutex.
        PromotionFileOps::Hook hook;
        PromotionFileOps::Operation operation;

        {
            auto& state = hookState();
            std::lock_guard<std::mutex> guard (state.lock);
            operation.index = ++state.count;
            operation.kind = kind;
            operation.subject = subject;
            operation.destination = destination;
            hook = state.hook;
        }

        // A hook cleared between the atomic check and the lock lets the operation proceed.
        return hook == nullptr || hook (operation) == PromotionFileOps::Decision::proceed;
    }

    bool entryIsPresent (const juce::File& entry)
    {
        // A dangling link does not "exist", but it is still something at the path.
        return entry.exists() || entry.isSymbolicLink();
    }
}

bool PromotionFileOps::copyFile (const juce::File& source, const juce::File& destination)
{
    if (! admit (Kind::copyFile, source, destination))
        return false;

    return source.existsAsFile() && source.copyFileTo (destination);
}

bool PromotionFileOps::moveEntry (const juce::File& source, const juce::File& destination)
{
    if (! admit (Kind::moveEntry, source, destination))
        return false;

    return entryIsPresent (source) && source.moveFileTo (destination);
}

bool PromotionFileOps::deleteEntry (const juce::File& entry)
{
    if (! admit (Kind::deleteEntry, entry, {}))
        return false;

    // Folders are removed recursively without following links, and a link is removed as an entry
    // itself. Success means nothing is left at the path, so deleting a missing entry also returns
    // true.
    if (entry.isDirectory() && ! entry.isSymbolicLink())
        entry.deleteRecursively (false);
    else
        entry.deleteFile();

    return ! entryIsPresent (entry);
}

bool PromotionFileOps::createFolder (const juce::File& folder)
{
    if (! admit (Kind::createFolder, folder, {}))
        return false;

    return folder.createDirectory().wasOk() && folder.isDirectory();
}

juce::File PromotionFileOps::temporaryNameFor (const juce::File& target)
{
    // For example, "installed.json" gets a name beginning "installed_temp", followed by eight
    // characters of a fresh UUID, with ".json" kept. getNonexistentChildFile changes the name
    // further if it is taken.
    const auto stem = target.getFileNameWithoutExtension()
                    + "_temp" + juce::Uuid().toString().substring (0, 8);

    return target.getParentDirectory().getNonexistentChildFile (stem, target.getFileExtension(), false);
}

bool PromotionFileOps::writeTextThroughTemporary (const juce::File& target, const juce::String& text,
                                                  const juce::File& temporaryFile)
{
    // Refused before any temporary file is made.
    if (target.getFullPathName().isEmpty())
        return false;

    // The TemporaryFile removes its file on every early return; after a crash it stays behind.
    juce::TemporaryFile temporary (target, temporaryFile.getFullPathName().isNotEmpty()
                                             ? temporaryFile : temporaryNameFor (target));

    if (! admit (Kind::writeTemporary, temporary.getFile(), target))
        return false;

    // The text is written without Unicode header bytes, with CR LF line endings.
    if (! temporary.getFile().replaceWithText (text, false, false, "\r\n"))
        return false;

    if (! admit (Kind::replaceWithTemporary, temporary.getFile(), target))
        return false;

    return HubPlatform::replaceFileDurably (temporary.getFile(), temporary.getTargetFile());
}

void PromotionFileOps::setHook (Hook hook)
{
    auto& state = hookState();
    std::lock_guard<std::mutex> guard (state.lock);
    state.hook = std::move (hook);
    state.count = 0;
    hookInstalled.store (state.hook != nullptr);
}

void PromotionFileOps::reset()
{
    setHook (nullptr);
}

int PromotionFileOps::getOperationCount()
{
    auto& state = hookState();
    std::lock_guard<std::mutex> guard (state.lock);
    return state.count;
}

void PromotionFileOps::failOperation (int n)
{
    // The counter restarts at zero, so n counts from the first operation after this call. Only
    // that one operation is refused.
    setHook ([n] (const Operation& operation)
    {
        return operation.index == n ? Decision::fail : Decision::proceed;
    });
}

void PromotionFileOps::exitAtBoundary (int n, int exitCode)
{
    setHook ([n, exitCode] (const Operation& operation)
    {
        if (operation.index == n)
            std::_Exit (exitCode);

        return Decision::proceed;
    });
}
}
