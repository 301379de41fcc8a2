#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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

    //==============================================================================
    class ProductId;
    class CheckedPath;

    /** The identity as a ProductId when isValidProductId holds for it; nothing otherwise. */
    std::optional<ProductId> checkProductId (const juce::String& identity);

    /** The candidate as a CheckedPath when isSecureContainedPath (root, candidate, directChildOnly)
        holds; nothing otherwise. */
    std::optional<CheckedPath> checkContainedPath (const juce::File& root, const juce::File& candidate,
                                                   bool directChildOnly);

    /** The folder as a CheckedPath when it is an existing directory with trusted ancestry. */
    std::optional<CheckedPath> checkTrustedFolder (const juce::File& folder);

    /**
        A product identity that passed isValidProductId. Only checkProductId makes one, so a
        function taking it needs no second look at the text: it is a single safe name of at most
        64 characters, never a device name.
    */
    class ProductId
    {
    public:
        const juce::String& toString() const noexcept               { return text; }
        operator const juce::String&() const noexcept               { return text; }

        bool operator== (const ProductId& other) const noexcept     { return text == other.text; }
        bool operator!= (const ProductId& other) const noexcept     { return text != other.text; }

    private:
        explicit ProductId (const juce::String& checkedText) : text (checkedText) {}
        friend std::optional<ProductId> checkProductId (const juce::String&);

        juce::String text;
    };

    /**
        A path that passed the path rules when it was made: an existing trusted folder
        (checkTrustedFolder) or a path contained in one (checkContainedPath). Only those make one,
        so its text and containment need no second look. What is on disk may still change
        afterwards: a step that moves or deletes through it checks the disk again right before.
    */
    class CheckedPath
    {
    public:
        const juce::File& getFile() const noexcept                  { return file; }
        operator const juce::File&() const noexcept                 { return file; }
        juce::String getFullPathName() const                        { return file.getFullPathName(); }

        bool operator== (const CheckedPath& other) const noexcept   { return file == other.file; }
        bool operator!= (const CheckedPath& other) const noexcept   { return file != other.file; }

    private:
        explicit CheckedPath (const juce::File& checkedFile) : file (checkedFile) {}
        friend std::optional<CheckedPath> checkContainedPath (const juce::File&, const juce::File&, bool);
        friend std::optional<CheckedPath> checkTrustedFolder (const juce::File&);

        juce::File file;
    };
}
