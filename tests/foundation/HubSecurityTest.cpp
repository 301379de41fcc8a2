/*
 * Checks the hub's rules for product identities, leaf names, path containment and link-free
 * ancestry, and the checked types those rules hand out. The static asserts confirm that ProductId
 * and CheckedPath cannot be built from text, files or nothing. This leaves checkProductId,
 * checkContainedPath and checkTrustedFolder as their sources. The runtime tests confirm that each
 * checked form exists exactly when the matching boolean rule passes. Containment is tested
 * canonically and securely; the secure form also refuses a link at the root or on the candidate's
 * way. Tests that need directory links skip where the platform cannot make them.
 */
#include <gtest/gtest.h>

#include "foundation/HubSecurity.h"
#include "platform/HubPlatform.h"
#include "support/TestEnvironment.h"

#include <type_traits>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

// Only the rules make the checked types: no text or file turns into one by construction,
// conversion or default.
static_assert (! std::is_constructible_v<hubSecurity::ProductId, juce::String>);
static_assert (! std::is_constructible_v<hubSecurity::ProductId, const char*>);
static_assert (! std::is_convertible_v<juce::String, hubSecurity::ProductId>);
static_assert (! std::is_default_constructible_v<hubSecurity::ProductId>);
static_assert (! std::is_constructible_v<hubSecurity::CheckedPath, juce::File>);
static_assert (! std::is_constructible_v<hubSecurity::CheckedPath, juce::String>);
static_assert (! std::is_convertible_v<juce::File, hubSecurity::CheckedPath>);
static_assert (! std::is_default_constructible_v<hubSecurity::CheckedPath>);

namespace
{
    struct NameCase { const char* text; bool expected; };

    // Repeats one character count times, used to probe the length limits.
    juce::String repeat (char c, int count) { return juce::String::repeatedString (juce::String::charToString (c), count); }

    /** Makes a directory link, or answers false where the platform cannot (Wine). */
    bool makeDirectoryLink (const juce::File& target, const juce::File& link)
    {
        // Both calls must succeed: a link counts only if it actually reads back as a symbolic
        // link.
        return target.createSymbolicLink (link, true) && link.isSymbolicLink();
    }
}

TEST (HubSecurity, ProductIdentityRules)
{
    // Valid identities start and end with a letter or digit, with single dots, dashes and
    // underscores allowed between. Empty or dot-only names, leading or trailing punctuation,
    // doubled dots, blanks, separators and colons fail. Device names such as con, com1 or LPT9.x
    // fail in any case, while com0, lpt10, console and nul1 pass.
    const NameCase cases[] = {
        { "a", true }, { "a.b", true }, { "a-b_c", true }, { "A1", true }, { "zevra-daw", true },
        { "Zevra-DAW", true }, { "com0", true }, { "lpt10", true }, { "console", true }, { "nul1", true },
        { "", false }, { ".", false }, { "..", false },
        { "-abc", false }, { "abc-", false }, { ".abc", false }, { "abc.", false }, { "a..b", false },
        { "_a", false }, { "a_", false }, { "a b", false }, { "a/b", false }, { "a\\b", false }, { "a:b", false },
        { "con", false }, { "CON", false }, { "con.zip", false }, { "com1", false }, { "LPT9.x", false },
        { "aux", false }, { "prn", false }, { "nul", false },
    };

    // The text is decoded as UTF-8, so the multi-byte cases below reach the rule as real
    // characters.
    for (const auto& c : cases)
        EXPECT_EQ (hubSecurity::isValidProductId (juce::String (juce::CharPointer_UTF8 (c.text))), c.expected)
            << "identity '" << c.text << "'";

    for (const auto& c : cases)
    {
        const juce::String text (juce::CharPointer_UTF8 (c.text));
        // checkProductId must agree with isValidProductId on every case, and on success it keeps
        // the text unchanged, including its case.
        const auto checked = hubSecurity::checkProductId (text);
        EXPECT_EQ (checked.has_value(), c.expected) << "checked identity '" << c.text << "'";

        if (checked.has_value())
            EXPECT_EQ (checked->toString(), text) << "the checked identity keeps its text exactly";
    }

    // 64 characters is the longest identity accepted; 65 fails.
    EXPECT_TRUE (hubSecurity::isValidProductId (repeat ('a', 64)));
    EXPECT_FALSE (hubSecurity::isValidProductId (repeat ('a', 65)));
    // Multi-byte UTF-8 text makes an identity invalid, whether it comes at the end or at the
    // start.
    EXPECT_FALSE (hubSecurity::isValidProductId (juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9"))));
    EXPECT_FALSE (hubSecurity::isValidProductId (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9"))));
}

TEST (HubSecurity, ReservedLeafRules)
{
    // A leaf is reserved when the part before its first dot is a device name in any case. Examples
    // are con, aux.exe, NUL.tar.gz, com1 and Lpt9.log. A trailing blank, a leading dot, com0,
    // lpt10, comx or a longer word such as console is not reserved.
    const NameCase cases[] = {
        { "con", true }, { "CON", true }, { "con.txt", true }, { "Lpt9.log", true }, { "com1", true },
        { "aux.exe", true }, { "NUL.tar.gz", true }, { "prn", true },
        { "con ", false }, { "com0", false }, { "lpt10", false }, { "console", false }, { "comx", false },
        { "setup.exe", false }, { "", false }, { ".con", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hubSecurity::isWindowsReservedLeaf (c.text), c.expected) << "leaf '" << c.text << "'";
}

TEST (HubSecurity, LeafNameRules)
{
    // A safe leaf is non-empty and not . or .., with no trailing dot or blank. It holds no colon,
    // no path separator, no control character (tab, newline and DEL included) and no reserved
    // device name. A leading dot is allowed.
    const NameCase cases[] = {
        { "setup.exe", true }, { "setup(1).exe", true }, { "ZEVRA-DAW-1.0.2-win-x64.zip", true }, { ".hidden", true },
        { "", false }, { ".", false }, { "..", false }, { "setup.exe.", false }, { "setup.exe ", false },
        { "a:b", false }, { "a/b", false }, { "a\\b", false }, { "aux.exe", false }, { "CON", false },
        { "tab\tname", false }, { "del\x7fname", false }, { "nl\nname", false },
    };

    // quoted() makes blanks and control characters visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ (hubSecurity::isSafeLeafName (c.text), c.expected) << "leaf '" << juce::String (c.text).quoted() << "'";

    // 255 characters is the longest leaf accepted, and unlike identities, leaf names may hold
    // multi-byte UTF-8 text.
    EXPECT_TRUE (hubSecurity::isSafeLeafName (repeat ('a', 255)));
    EXPECT_FALSE (hubSecurity::isSafeLeafName (repeat ('a', 256)));
    EXPECT_TRUE (hubSecurity::isSafeLeafName (juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9.exe"))));
}

TEST (HubSecurity, CanonicalContainmentOfDirectChildren)
{
    ScopedTempFolder temp ("contain");
    const auto vault = temp / "Vault";
    vault.createDirectory();

    // With directChildOnly true, only an immediate child counts. A grandchild, the root itself and
    // a path that resolves back to the root all fail, while x/../abc resolves to the child abc and
    // passes. Vault2 shares the root's text as a prefix but is a sibling, so it fails.
    EXPECT_TRUE (hubSecurity::canonicalContains (vault, vault.getChildFile ("abc"), true));
    EXPECT_FALSE (hubSecurity::canonicalContains (vault, vault.getChildFile ("abc/def"), true));
    EXPECT_FALSE (hubSecurity::canonicalContains (vault, vault, true));
    EXPECT_FALSE (hubSecurity::canonicalContains (vault, vault.getChildFile ("abc/.."), true));
    EXPECT_TRUE (hubSecurity::canonicalContains (vault, vault.getChildFile ("x/../abc"), true));
    EXPECT_FALSE (hubSecurity::canonicalContains (vault, temp / "Vault2", true));
}

TEST (HubSecurity, CanonicalContainmentOfDescendants)
{
    ScopedTempFolder temp ("contain");
    const auto a = temp / "A";
    a.createDirectory();

    // With directChildOnly false, any depth below the root counts. The root itself, a sibling
    // whose name begins with A, the root's own parent and a path escaping through .. still fail.
    EXPECT_TRUE (hubSecurity::canonicalContains (a, a.getChildFile ("b/c.exe"), false));
    EXPECT_FALSE (hubSecurity::canonicalContains (a, a, false));
    EXPECT_FALSE (hubSecurity::canonicalContains (a, temp / "AB/x", false));
    EXPECT_FALSE (hubSecurity::canonicalContains (a.getChildFile ("b/c"), a.getChildFile ("b"), false));
    EXPECT_FALSE (hubSecurity::canonicalContains (a, a.getChildFile ("../A2/x"), false));

    // Case decides containment only where the file system ignores case.
    const auto lowerCase = temp / "a";
    EXPECT_EQ (hubSecurity::canonicalContains (lowerCase, a.getChildFile ("b/c.exe"), false),
               ! HubPlatform::fileNamesAreCaseSensitive());
}

TEST (HubSecurity, EmptyPathIsNeverTrustedOrContained)
{
    ScopedTempFolder temp ("empty");
    // A default File has an empty path, and every rule refuses it, whether as root or as
    // candidate.
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (juce::File()));
    EXPECT_FALSE (hubSecurity::canonicalContains (juce::File(), temp.get().getChildFile ("x"), false));
    EXPECT_FALSE (hubSecurity::canonicalContains (temp.get(), juce::File(), false));
    EXPECT_FALSE (hubSecurity::canonicalContains (temp.get(), juce::File(), true));
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (temp.get(), juce::File(), true));
}

TEST (HubSecurity, TrustedAncestryRefusesLinkedFolders)
{
    ScopedTempFolder temp ("ancestry");
    const auto real = temp / "real";
    real.getChildFile ("inner").createDirectory();

    // Paths need not exist: a missing tail below real folders still has trusted ancestry.
    EXPECT_TRUE (hubSecurity::hasTrustedAncestry (real.getChildFile ("inner")));
    EXPECT_TRUE (hubSecurity::hasTrustedAncestry (real.getChildFile ("inner/not-yet")));
    EXPECT_TRUE (hubSecurity::hasTrustedAncestry (real.getChildFile ("missing/deeper")));

    const auto link = temp / "link";
    if (! makeDirectoryLink (real, link))
        GTEST_SKIP() << "this platform cannot create a directory link here";

    // Once the link exists, the link itself and every path through it, existing or not, are
    // refused.
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (link));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (link.getChildFile ("inner")));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (link.getChildFile ("inner/file.exe")));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (link.getChildFile ("missing")));

    // A link whose target is gone is still a link, as the path itself and on the way.
    const auto dangling = temp / "dangling";
    // Links already work on this platform by this point, so failing to make this one fails the
    // test instead of skipping it.
    ASSERT_TRUE ((temp / "gone").createSymbolicLink (dangling, true));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (dangling));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (dangling.getChildFile ("below")));
}

TEST (HubSecurity, SecureContainmentRefusesLinksIntoTheRoot)
{
    ScopedTempFolder temp ("secure");
    const auto root = temp / "Vault";
    root.getChildFile ("product").createDirectory();

    // An existing or not-yet-made direct child of a real root passes. A grandchild fails under
    // directChildOnly, and so do a missing root and a root that is a plain file.
    EXPECT_TRUE (hubSecurity::isSecureContainedPath (root, root.getChildFile ("product"), true));
    EXPECT_TRUE (hubSecurity::isSecureContainedPath (root, root.getChildFile ("new-product"), true));
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (root, root.getChildFile ("product/file"), true));
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (temp / "missing-root", temp / "missing-root/x", true));

    const auto fileRoot = temp / "file-root";
    fileRoot.replaceWithText ("x");
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (fileRoot, fileRoot.getChildFile ("x"), true));

    // A product folder that is itself a link, even one pointing back inside the root.
    const auto linkedProduct = root.getChildFile ("linked");
    if (! makeDirectoryLink (root.getChildFile ("product"), linkedProduct))
        GTEST_SKIP() << "this platform cannot create a directory link here";

    // The link sits inside the root and points inside it, but because it is a link it is refused.
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (root, linkedProduct, true));

    // A root reached through a link is refused whatever the candidate.
    const auto linkedRoot = temp / "linked-root";
    ASSERT_TRUE (makeDirectoryLink (root, linkedRoot));
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (linkedRoot, linkedRoot.getChildFile ("product"), true));

    // A candidate whose existing parent is a link into the root: canonically inside, not trusted.
    const auto linkToRoot = temp / "alias";
    ASSERT_TRUE (makeDirectoryLink (root, linkToRoot));
    // canonicalContains resolves the link and sees x inside the root. isSecureContainedPath sees
    // the link on the way and refuses.
    EXPECT_TRUE (hubSecurity::canonicalContains (root, linkToRoot.getChildFile ("x"), true));
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (root, linkToRoot.getChildFile ("x"), true));
}

TEST (HubSecurity, CheckedPathsComeOnlyFromPassingRules)
{
    ScopedTempFolder temp ("checked");
    const auto root = temp / "Vault";
    root.getChildFile ("product").createDirectory();
    const auto fileRoot = temp / "file-root";
    fileRoot.replaceWithText ("x");

    struct PathCase { juce::File root, candidate; bool directChildOnly; };
    // The cases mix passing and failing paths. The loop only requires checkContainedPath to agree
    // with isSecureContainedPath, not any fixed answer.
    const PathCase cases[] = {
        { root, root.getChildFile ("product"), true },
        { root, root.getChildFile ("new-product"), true },
        { root, root.getChildFile ("product/file"), true },
        { root, root.getChildFile ("product/file"), false },
        { root, root, false },
        { root, temp / "Vault2", true },
        { temp / "missing-root", temp / "missing-root/x", true },
        { fileRoot, fileRoot.getChildFile ("x"), true },
        { root, juce::File(), true },
    };

    for (const auto& c : cases)
    {
        const auto checked = hubSecurity::checkContainedPath (c.root, c.candidate, c.directChildOnly);
        EXPECT_EQ (checked.has_value(), hubSecurity::isSecureContainedPath (c.root, c.candidate, c.directChildOnly))
            << c.candidate.getFullPathName() << " in " << c.root.getFullPathName();

        // A checked path hands back the same File it was made from.
        if (checked.has_value())
            EXPECT_EQ (checked->getFile(), c.candidate);
    }

    // A trusted folder must be a non-empty path to an existing directory; a missing folder or a
    // plain file is refused.
    EXPECT_TRUE (hubSecurity::checkTrustedFolder (root).has_value());
    EXPECT_FALSE (hubSecurity::checkTrustedFolder (temp / "missing-root").has_value());
    EXPECT_FALSE (hubSecurity::checkTrustedFolder (fileRoot).has_value());
    EXPECT_FALSE (hubSecurity::checkTrustedFolder (juce::File()).has_value());

    const auto linkedRoot = temp / "linked-root";
    if (! makeDirectoryLink (root, linkedRoot))
        GTEST_SKIP() << "this platform cannot create a directory link here";

    EXPECT_FALSE (hubSecurity::checkTrustedFolder (linkedRoot).has_value());
    EXPECT_FALSE (hubSecurity::checkContainedPath (linkedRoot, linkedRoot.getChildFile ("product"), true).has_value());
    // A candidate below a linked root is refused even when the real root is given as the root.
    EXPECT_FALSE (hubSecurity::checkContainedPath (root, linkedRoot.getChildFile ("x"), true).has_value());
}

TEST (HubSecurity, CaseCollidingEntries)
{
    ScopedTempFolder temp ("collide");
    const auto dir = temp.get();

    // An empty folder has nothing to collide with.
    EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir, "zevra-daw"));

    const auto upper = dir.getChildFile ("ZEVRA-DAW");
    upper.createDirectory();

    // If the lower-case name finds the upper-case folder, the file system ignores case, and the
    // test ends after its two checks for that case.
    if (dir.getChildFile ("zevra-daw").isDirectory())
    {
        // Case-insensitive file system: the existing folder is the requested one.
        EXPECT_TRUE (hubSecurity::hasCaseCollidingEntry (dir, "zevra-daw"));
        // Only a name that differs from the request in case collides; an exact match does not.
        EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir, "ZEVRA-DAW"));
        return;
    }

    // On a case-sensitive system, the upper-case folder collides with a lower-case request, while
    // a request for the upper-case name itself does not.
    EXPECT_TRUE (hubSecurity::hasCaseCollidingEntry (dir, "zevra-daw"));
    EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir, "ZEVRA-DAW"));

    dir.getChildFile ("zevra-daw").createDirectory();
    // Even when an exact twin exists, the sibling that differs in case still counts.
    EXPECT_TRUE (hubSecurity::hasCaseCollidingEntry (dir, "zevra-daw")) << "an exact twin does not hide the collision";

    // Files count too; invalid or reserved names never collide.
    EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir, "setup.exe"));
    dir.getChildFile ("Setup.exe").replaceWithText ("x");
    EXPECT_TRUE (hubSecurity::hasCaseCollidingEntry (dir, "setup.exe"));
    // Reserved or invalid requested names answer false even when an entry with a matching name
    // exists.
    dir.getChildFile ("CON").replaceWithText ("x");
    EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir, "con"));
    EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir, "zevra..daw"));
    // A missing folder, or a file given in place of the folder, yields false.
    EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir.getChildFile ("missing"), "zevra-daw"));
    EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir.getChildFile ("Setup.exe"), "zevra-daw"));
}

TEST (HubSecurity, FixedRootsFollowTheUserFolders)
{
    // The vault lives in the roaming application-data folder and the products root in the local
    // one, at the fixed subpaths shown.
    EXPECT_EQ (hubSecurity::getVaultRoot(), HubPlatform::getRoamingAppDataFolder().getChildFile ("ZEVRA Hub/Vault"));
    EXPECT_EQ (hubSecurity::getProductsRoot(), HubPlatform::getLocalAppDataFolder().getChildFile ("ZEVRA/Products"));
}
