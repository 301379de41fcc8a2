// The credential store's contract, run against the platform's real store: on Linux the Secret
// Service of a throw-away gnome-keyring that the test command starts (scripts/with-keyring.sh).

#include <gtest/gtest.h>
#include <cstdlib>

#include "ai/AiTestSupport.h"
#include "ai/HubCredentialStore.h"
#include "support/TestEnvironment.h"

namespace
{
    // Loads through a block pre-filled with five stale bytes, so the expectation below proves that
    // a failed load empties the caller's block rather than leaving old content in it. On success
    // the bytes come back as a string. On failure it returns an empty string, with the store's
    // message left in error.
    juce::String loaded (HubCredentialStore& store, juce::String& error)
    {
        juce::MemoryBlock bytes ("stale", 5);
        if (! store.loadOpenAiKey (bytes, error))
        {
            EXPECT_EQ (bytes.getSize(), 0u) << "a failed load leaves the block empty";
            return {};
        }
        return bytes.toString();
    }

    const char* const kUnsupported = "The API key contains an unsupported character or size.";
    const char* const kNoKey = "No OpenAI API key is stored in ZEVRA Hub.";

    juce::String shortForm (const juce::String& key)
    {
        // Keeps failure output short. Keys up to 24 characters are quoted whole; longer ones show
        // their first 12 characters and their length, so a 2049-character key prints as 12
        // characters, then ...", then (2049 characters).
        return key.length() <= 24 ? "\"" + key + "\"" : "\"" + key.substring (0, 12) + "...\" (" + juce::String (key.length()) + " characters)";
    }

    // Every test in this fixture works on the one real vault entry. SetUp takes a lock on the
    // shared vault and then clears the key, and TearDown clears it again. Because the lock is held
    // for the fixture's whole life, other processes using the same lock cannot change the entry in
    // the middle of a test.
    struct StoreFixture : ::testing::Test
    {
        void SetUp() override
        {
            // The skip comes before the lock and the delete, so neither of them touches a missing
            // backend.
            SKIP_WITHOUT_SECRET_SERVICE();
            vaultLock = lockSharedVault();
            juce::String error;
            // An empty entry at the start is required: a key left by an earlier run would make
            // hasOpenAiKey true and break the first expectations of every test.
            ASSERT_TRUE (store->deleteOpenAiKey (error)) << error;
        }

        void TearDown() override
        {
            // This mirrors the skip in SetUp. The delete's result is not checked, so clean-up
            // cannot turn a passed test into a failure.
            if (secretServiceAvailable())
            {
                juce::String error;
                store->deleteOpenAiKey (error);
            }
        }

        // Declared before store, so it is destroyed after store, because members are destroyed in
        // reverse order; the vault stays locked until the store object is gone.
        std::unique_ptr<juce::InterProcessLock::ScopedLockType> vaultLock;
        std::unique_ptr<HubCredentialStore> store = HubCredentialStore::create();
    };
}

// The edge cases are: exactly 2048 characters is accepted and 2049 is refused; an empty key,
// whitespace at either end, a trailing newline, a tab, a colon, a slash and a quote are refused;
// and keys with non-ASCII characters are refused.
TEST (HubCredentialStoreGrammar, KeysAreOneTo2048AsciiLettersDigitsAndDashDotUnderscore)
{
    const struct { juce::String key; bool valid; } cases[] = {
        { "sk-proj-abc.DEF_123", true },
        { "0123456789-._", true },
        { juce::String::repeatedString ("a", 2048), true },
        { juce::String::repeatedString ("a", 2049), false },
        { "", false },
        { "sk-abc\n", false },
        { "sk-abc ", false },
        { " sk-abc", false },
        { "sk:abc", false },
        { "sk/abc", false },
        { "sk\"abc", false },
        { "sk\tabc", false },
        { juce::String::fromUTF8 ("sk-\xc3\xa9t\xc3\xa9"), false },
        { juce::String::fromUTF8 ("sk-\xd0\x96"), false },
    };

    // The failure message quotes at most 40 characters, so the 2048-character cases do not flood
    // the output.
    for (const auto& c : cases)
        EXPECT_EQ (HubCredentialStore::isValidOpenAiKey (c.key), c.valid) << "\"" << c.key.substring (0, 40) << "\"";
}

TEST_F (StoreFixture, StoresLoadsAndDeletesOneKey)
{
    // Starting with a non-empty value shows whether each call sets or clears error rather than
    // leaving it alone.
    juce::String error = "stale";

    EXPECT_FALSE (store->hasOpenAiKey());
    EXPECT_EQ (loaded (*store, error), "");
    EXPECT_EQ (error, kNoKey);

    ASSERT_TRUE (store->storeOpenAiKey ("sk-first.Key_1", error)) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_TRUE (store->hasOpenAiKey());
    EXPECT_EQ (loaded (*store, error), "sk-first.Key_1");
    EXPECT_TRUE (error.isEmpty());

    // Storing again replaces the one credential.
    ASSERT_TRUE (store->storeOpenAiKey ("sk-second", error)) << error;
    EXPECT_EQ (loaded (*store, error), "sk-second");

    // A second store object sees the same credential (it lives in the system vault).
    auto other = HubCredentialStore::create();
    EXPECT_EQ (loaded (*other, error), "sk-second");

    error = "stale";
    // A successful delete also clears the stale error text.
    ASSERT_TRUE (store->deleteOpenAiKey (error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_FALSE (store->hasOpenAiKey());
    EXPECT_EQ (loaded (*store, error), "");
    EXPECT_EQ (error, kNoKey);

    // Deleting when nothing is stored succeeds and clears the error.
    error = "stale";
    // Deleting when nothing is stored must succeed, as the comment above says.
    EXPECT_TRUE (store->deleteOpenAiKey (error));
    EXPECT_TRUE (error.isEmpty());
}

TEST_F (StoreFixture, RefusesBadKeysAndKeepsTheStoredOne)
{
    juce::String error;
    const auto longest = juce::String::repeatedString ("K", 2048);
    ASSERT_TRUE (store->storeOpenAiKey (longest, error)) << error;
    // EXPECT_TRUE with == is used instead of EXPECT_EQ so that a failure does not print two
    // 2048-character strings.
    EXPECT_TRUE (loaded (*store, error) == longest) << "expected the 2048-byte key back";

    const juce::String refused[] = { juce::String::repeatedString ("K", 2049), "", "sk-abc\n", "sk abc",
                                     juce::String::fromUTF8 ("sk-\xc3\xa9") };

    for (const auto& key : refused)
    {
        // Cleared each round, so the check below sees the message from this refusal and not one
        // left over from before.
        error.clear();
        EXPECT_FALSE (store->storeOpenAiKey (key, error)) << shortForm (key);
        EXPECT_EQ (error, kUnsupported);
        // Reloading after each refusal proves the refused key did not overwrite, or delete, the
        // stored 2048-character key.
        const auto after = loaded (*store, error);
        EXPECT_TRUE (after == longest) << "a refused key leaves the stored one unchanged; now " << shortForm (after);
    }

    // A normal store still works after the refusals, so a refused key leaves the store usable.
    ASSERT_TRUE (store->storeOpenAiKey ("0123456789-._", error)) << error;
    EXPECT_EQ (loaded (*store, error), "0123456789-._");
}

TEST (HubCredentialStoreBackend, NameOfThePlatformVault)
{
   #if JUCE_WINDOWS
    // Only backendName is checked, which needs no running vault, so this test uses neither the
    // fixture nor its skip.
    EXPECT_EQ (HubCredentialStore::create()->backendName(), "Windows Credential Manager");
   #else
    EXPECT_EQ (HubCredentialStore::create()->backendName(), "Secret Service");
   #endif
}
