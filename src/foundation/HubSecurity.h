#pragma once

#include <juce_core/juce_core.h>

/**
    Stateless path rules applied to every name or path that comes from data before anything on
    disk is touched. They only read existence, kind and attributes; false always means refusal.

    Safe to call from any thread. While a DiskSnapshot is open on the calling thread, the answers
    about folders (trusted ancestry, canonical forms, case collisions, the data roots) come from
    its first reading of each.
*/
namespace hubSecurity
{
    constexpr int kMaxProductIdLength = 64;
    constexpr int kMaxLeafNameLength  = 255;

    /** True if the identity may name a folder under a trusted root. */
    bool isValidProductId (const juce::String& identity);

    /** True if the name's stem (text before the first '.') is a Windows device name. */
    bool isWindowsReservedLeaf (const juce::String& leafName);

    /** True if the name may be used as one file name inside a trusted folder. */
    bool isSafeLeafName (const juce::String& leafName);

    /** True if no existing folder from the path up to its root is a link or reparse point.
        Starts at the path itself when it exists, else at its parent. */
    bool hasTrustedAncestry (const juce::File& path);

    /** True if the candidate lies inside the parent after weak canonicalisation; with
        directChildOnly, only an immediate child counts. Names compare without regard to case
        where the file system ignores case, exactly where it does not. */
    bool canonicalContains (const juce::File& parent, const juce::File& candidate, bool directChildOnly);

    /** Existing root directory, trusted ancestry of both, and containment. */
    bool isSecureContainedPath (const juce::File& root, const juce::File& candidate, bool directChildOnly);

    /** True if the directory holds an entry whose name equals the leaf name ignoring case
        but not exactly. Only applies to valid, non-reserved product identities. */
    bool hasCaseCollidingEntry (const juce::File& directory, const juce::String& leafName);

    /** The fixed roots: roaming app data/"ZEVRA Hub"/"Vault" and local app data/"ZEVRA"/"Products". */
    juce::File getHubDataFolder();
    juce::File getVaultRoot();
    juce::File getProductsRoot();
}
