#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <unordered_map>

/**
    A short-lived memory of what the calling thread has read from disk, for a caller that asks the
    same questions about many products at once. While one exists, hubSecurity::hasTrustedAncestry,
    hubSecurity::hasCaseCollidingEntry and the install record's reading answer from their first
    reading in its lifetime: the library's rebuild then lists the Vault and parses the install
    record once, not once per product.

    Only for reading: what is written meanwhile is not seen, so nothing that writes may run on the
    thread while one exists. Each thread has its own (one on the message thread never answers a
    worker thread); they may nest, and an inner one starts empty.
*/
class DiskSnapshot
{
public:
    DiskSnapshot() noexcept;
    ~DiskSnapshot();

    /** The snapshot open on the calling thread, or nullptr. */
    static DiskSnapshot* current() noexcept;

    /** What read gave the first time this key was asked for in the snapshot's lifetime. */
    juce::var remember (const juce::String& key, const std::function<juce::var()>& read);

    using NamesByLowerCase = std::map<juce::String, juce::StringArray>;

    /** A folder's entry names grouped by their lower-case form, as list gave them the first time. */
    const NamesByLowerCase& namesIn (const juce::File& folder, const std::function<NamesByLowerCase()>& list);

private:
    struct PathHash
    {
        size_t operator() (const juce::String& key) const noexcept { return (size_t) key.hashCode64(); }
    };

    DiskSnapshot* const previous;
    std::unordered_map<juce::String, juce::var, PathHash> values;
    std::unordered_map<juce::String, NamesByLowerCase, PathHash> listings;

    JUCE_DECLARE_NON_COPYABLE (DiskSnapshot)
};
