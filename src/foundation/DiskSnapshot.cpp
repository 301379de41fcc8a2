/*
 * Keeps a per-thread stack of open snapshots: each constructor pushes itself and each destructor
 * restores the one beneath, so snapshots must end in reverse order of creation. Both caches call
 * their reader only on a key's first miss.
 */
#include "foundation/DiskSnapshot.h"

namespace
{
    thread_local DiskSnapshot* openSnapshot = nullptr;
}

DiskSnapshot::DiskSnapshot() noexcept : previous (openSnapshot)
{
    openSnapshot = this;
}

DiskSnapshot::~DiskSnapshot()
{
    openSnapshot = previous;
}

DiskSnapshot* DiskSnapshot::current() noexcept
{
    return openSnapshot;
}

juce::var DiskSnapshot::remember (const juce::String& key, const std::function<juce::var()>& read)
{
    if (const auto known = values.find (key); known != values.end())
        return known->second;

    return values.emplace (key, read()).first->second;
}

const DiskSnapshot::NamesByLowerCase& DiskSnapshot::namesIn (const juce::File& folder,
                                                            const std::function<NamesByLowerCase()>& list)
{
    const auto key = folder.getFullPathName();

    if (const auto known = listings.find (key); known != listings.end())
        return known->second;

    // The reference stays valid for the snapshot's lifetime, because unordered_map elements never
    // move when the map rehashes.
    return listings.emplace (key, list()).first->second;
}
