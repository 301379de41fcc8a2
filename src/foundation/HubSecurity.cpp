/*
 * Checks names and paths before the hub writes or reads on disk: product ids and leaf names are
 * tested as text, folders are tested for links or reparse points at every level up to the root,
 * and containment compares weakly canonical paths one component at a time under the platform's
 * case rule. When a DiskSnapshot is current, canonical forms, link answers, ancestry results,
 * folder listings and the data folder locations are remembered under string keys, so within one
 * snapshot each question reaches the disk once. The check functions at the end return a ProductId
 * or CheckedPath only when the matching test passes.
 */
#include "foundation/HubSecurity.h"
#include "foundation/DiskSnapshot.h"
#include "foundation/HubDataPaths.h"
#include "platform/HubPlatform.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace hubSecurity
{
namespace
{
    bool isAsciiLetterOrDigit (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    // Expects the stem already lowercased; isWindowsReservedLeaf lowercases before calling.
    bool isReservedStem (const juce::String& stem)
    {
        if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
            return true;

        // "lpt9" and "com1" are reserved, while "com0" and "com10" (five characters) are not.
        if (stem.length() == 4 && (stem.startsWith ("com") || stem.startsWith ("lpt")))
        {
            const auto digit = stem[3];
            return digit >= '1' && digit <= '9';
        }

        return false;
    }

    // Windows builds the path from wide text and other platforms from the UTF-8 bytes; toText
    // below converts the same way back.
    fs::path toPath (const juce::String& pathText)
    {
       #if JUCE_WINDOWS
        return fs::path (pathText.toWideCharPointer());
       #else
        return fs::path (pathText.toStdString());
       #endif
    }

    fs::path toPath (const juce::File& file)
    {
        return toPath (file.getFullPathName());
    }

    juce::String toText (const fs::path& path)
    {
       #if JUCE_WINDOWS
        return juce::String (path.wstring().c_str());
       #else
        return juce::String (juce::CharPointer_UTF8 (path.string().c_str()));
       #endif
    }

    // Declared ahead because the snapshot lambda in weaklyCanonical calls it.
    fs::path weaklyCanonicalOnDisk (const juce::File& file);

    /** Weakly canonical form without a trailing separator; empty on failure. */
    fs::path weaklyCanonical (const juce::File& file)
    {
        // The snapshot keeps the canonical form as text, with empty text for a failure; toPath
        // turns that back into an empty path, which callers test with empty().
        if (auto* snapshot = DiskSnapshot::current())
            return toPath (snapshot->remember ("canonical:" + file.getFullPathName(), [&file]
            {
                const auto canonical = weaklyCanonicalOnDisk (file);
                return juce::var (canonical.empty() ? juce::String() : toText (canonical));
            }).toString());

        return weaklyCanonicalOnDisk (file);
    }

    fs::path weaklyCanonicalOnDisk (const juce::File& file)
    {
        // An empty name is refused before the filesystem is asked.
        if (file.getFullPathName().isEmpty())
            return {};

        std::error_code error;
        // weakly_canonical resolves the part of the path that exists and normalizes the rest, so a
        // candidate not yet created can still be compared.
        auto result = fs::weakly_canonical (toPath (file), error);

        if (error || result.empty())
            return {};

        // "a/b/" iterates with a final empty name; drop it so components compare cleanly.
        if (! result.has_filename() && result.has_relative_path())
            result = result.parent_path();

        return result;
    }

    bool namesEqual (const juce::String& a, const juce::String& b)
    {
        return HubPlatform::fileNamesAreCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
    }

    /** Within a snapshot each folder on the way up is examined once for all the paths below it. */
    bool isLinkOnTheWay (const juce::File& folder)
    {
        if (auto* snapshot = DiskSnapshot::current())
            return snapshot->remember ("link:" + folder.getFullPathName(),
                                       [&folder] { return juce::var (HubPlatform::isLinkOrReparsePoint (folder)); });

        return HubPlatform::isLinkOrReparsePoint (folder);
    }

    /** hasTrustedAncestry, asking the disk (or the snapshot) about every folder on the way up. */
    bool hasTrustedAncestryOnDisk (const juce::File& path)
    {
        // A dangling link "does not exist" to stat, yet it is the path itself and must be examined.
        auto current = (path.exists() || HubPlatform::isLinkOrReparsePoint (path)) ? path : path.getParentDirectory();

        // Walks up from the path, or from its parent when the path is neither present nor a link;
        // any link or reparse point at any level makes the answer false.
        for (;;)
        {
            // A path with no name has nothing to examine and counts as untrusted.
            if (current.getFullPathName().isEmpty())
                return false;

            // A dangling link does not "exist" to stat, but it is still a link on the way.
            if (isLinkOnTheWay (current))
                return false;

            const auto parent = current.getParentDirectory();

            // Only the root is its own parent, so reaching it without meeting a link means the
            // whole way up is trusted.
            if (parent == current)
                return true;

            current = parent;
        }
    }
}

bool isValidProductId (const juce::String& identity)
{
    if (identity.isEmpty() || identity.length() > kMaxProductIdLength)
        return false;

    if (identity == "." || identity == "..")
        return false;

    // First and last characters must be ASCII letters or digits, so ".x", "-x" and "x." are
    // refused.
    if (! isAsciiLetterOrDigit (identity[0]) || ! isAsciiLetterOrDigit (identity.getLastCharacter()))
        return false;

    // Together with the loop below, "abc-1.2_b" passes while "a..b" and "a b" fail.
    if (identity.contains (".."))
        return false;

    for (auto p = identity.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (! (isAsciiLetterOrDigit (c) || c == '-' || c == '.' || c == '_'))
            return false;
    }

    // "nul.txt" is refused because its stem is "nul".
    return ! isWindowsReservedLeaf (identity);
}

// The stem is the text before the first dot, lowercased: "CON.tar.gz" gives "con" and is reserved.
bool isWindowsReservedLeaf (const juce::String& leafName)
{
    const auto dot = leafName.indexOfChar ('.');
    const auto stem = (dot < 0 ? leafName : leafName.substring (0, dot)).toLowerCase();
    return isReservedStem (stem);
}

// Looser than a product id: any characters except path separators, colon, control characters and
// DEL, with no trailing dot or blank and no reserved stem.
bool isSafeLeafName (const juce::String& leafName)
{
    if (leafName.isEmpty() || leafName.length() > kMaxLeafNameLength)
        return false;

    if (leafName == "." || leafName == "..")
        return false;

    if (leafName.endsWithChar ('.') || leafName.endsWithChar (' '))
        return false;

    if (leafName.containsAnyOf ("/\\:"))
        return false;

    for (auto p = leafName.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 32 || *p == 127)
            return false;

    return ! isWindowsReservedLeaf (leafName);
}

bool hasTrustedAncestry (const juce::File& path)
{
    if (auto* snapshot = DiskSnapshot::current())
        return snapshot->remember ("trusted ancestry:" + path.getFullPathName(),
                                   [&path] { return juce::var (hasTrustedAncestryOnDisk (path)); });

    return hasTrustedAncestryOnDisk (path);
}

// Compares canonical components rather than text, so parent "/a/b" contains "/a/b/c" but not
// "/a/bc"; a folder never contains itself.
bool canonicalContains (const juce::File& parent, const juce::File& candidate, bool directChildOnly)
{
    const auto canonicalParent = weaklyCanonical (parent);
    if (canonicalParent.empty())
        return false;

    const auto canonicalCandidate = weaklyCanonical (candidate);
    if (canonicalCandidate.empty())
        return false;

    if (directChildOnly)
    {
        // A root has no parent of its own to match against the parent folder.
        if (canonicalCandidate == canonicalCandidate.root_path())
            return false;

        return namesEqual (toText (canonicalCandidate.parent_path()), toText (canonicalParent));
    }

    auto candidatePart = canonicalCandidate.begin();

    for (const auto& parentPart : canonicalParent)
    {
        if (candidatePart == canonicalCandidate.end())
            return false;

        if (! namesEqual (toText (parentPart), toText (*candidatePart)))
            return false;

        ++candidatePart;
    }

    // The candidate must have at least one component beyond the parent's; equal paths give false.
    return candidatePart != canonicalCandidate.end();
}

// The root must be a folder whose ancestry holds no link, the candidate's canonical form must lie
// inside it, and the candidate's own unresolved path must hold no link, so a link inside the root
// fails even when it resolves within it.
bool isSecureContainedPath (const juce::File& root, const juce::File& candidate, bool directChildOnly)
{
    return root.isDirectory()
        && hasTrustedAncestry (root)
        && canonicalContains (root, candidate, directChildOnly)
        && hasTrustedAncestry (candidate);
}

// True only when the folder holds an entry equal to leafName ignoring case but spelled
// differently: with "Abc" present, "abc" collides while "Abc" itself does not.
bool hasCaseCollidingEntry (const juce::File& directory, const juce::String& leafName)
{
    // Names that are no valid product id are never reported as colliding.
    if (! isValidProductId (leafName) || isWindowsReservedLeaf (leafName))
        return false;

    // Names only, without a stat per entry. Hidden entries count too: a hidden "ZEVRA-DAW" folder
    // would still collide on Windows. A path that is not a folder lists nothing.
    const auto list = [&directory]
    {
        DiskSnapshot::NamesByLowerCase names;
        std::error_code error;

        // A listing error ends the loop, keeping the names gathered so far; a missing folder lists
        // none.
        for (fs::directory_iterator entries (toPath (directory), error), end; ! error && entries != end; entries.increment (error))
        {
            const auto name = toText (entries->path().filename());
            names[name.toLowerCase()].add (name);
        }

        return names;
    };

    DiskSnapshot::NamesByLowerCase ownListing;
    auto* snapshot = DiskSnapshot::current();
    // Without a snapshot the listing is stored in ownListing, so the reference stays valid for the
    // rest of the function.
    const auto& names = snapshot != nullptr ? snapshot->namesIn (directory, list) : (ownListing = list());
    const auto sameIgnoringCase = names.find (leafName.toLowerCase());

    if (sameIgnoringCase == names.end())
        return false;

    for (const auto& name : sameIgnoringCase->second)
        if (name != leafName)
            return true;

    return false;
}

// The hub folder lies in the roaming application data folder; within a snapshot its path is looked
// up once.
juce::File getHubDataFolder()
{
    // The platform's answer reads the user's folder settings file each time; every product asks.
    if (auto* snapshot = DiskSnapshot::current())
        return juce::File (snapshot->remember ("hub data folder", []
        {
            return juce::var (HubPlatform::getRoamingAppDataFolder().getChildFile (hubDataPaths::hubFolderName).getFullPathName());
        }).toString());

    return HubPlatform::getRoamingAppDataFolder().getChildFile (hubDataPaths::hubFolderName);
}

juce::File getVaultRoot()
{
    return getHubDataFolder().getChildFile (hubDataPaths::vaultFolder);
}

// Products live under the local application data folder, in a vendor folder and then a products
// folder.
juce::File getProductsRoot()
{
    if (auto* snapshot = DiskSnapshot::current())
        return juce::File (snapshot->remember ("products root", []
        {
            return juce::var (HubPlatform::getLocalAppDataFolder().getChildFile (hubDataPaths::productsVendorFolder).getChildFile (hubDataPaths::productsFolder).getFullPathName());
        }).toString());

    return HubPlatform::getLocalAppDataFolder().getChildFile (hubDataPaths::productsVendorFolder).getChildFile (hubDataPaths::productsFolder);
}

// A ProductId is made only from text that passed isValidProductId.
std::optional<ProductId> checkProductId (const juce::String& identity)
{
    if (! isValidProductId (identity))
        return std::nullopt;

    return ProductId (identity);
}

// A CheckedPath holds the candidate as given, not its canonical form.
std::optional<CheckedPath> checkContainedPath (const juce::File& root, const juce::File& candidate, bool directChildOnly)
{
    if (! isSecureContainedPath (root, candidate, directChildOnly))
        return std::nullopt;

    return CheckedPath (candidate);
}

// Needs an existing folder with no link anywhere on its way up.
std::optional<CheckedPath> checkTrustedFolder (const juce::File& folder)
{
    if (! folder.isDirectory() || ! hasTrustedAncestry (folder))
        return std::nullopt;

    return CheckedPath (folder);
}
}
