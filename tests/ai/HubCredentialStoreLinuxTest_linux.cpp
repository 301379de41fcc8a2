// Linux-only checks of the Secret Service store: the one item it keeps under its fixed schema, and
// what happens when no Secret Service can be reached (every operation fails, nothing in the clear).

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <cstdlib>

#include "ai/AiTestSupport.h"
#include "ai/HubCredentialStore.h"
#include "support/TestEnvironment.h"
#include "support/WithoutSessionBus.h"

namespace
{
    // A libsecret schema with two string attributes, target and user, that the test searches
    // under. The nullptr entry ends the attribute list, and the trailing zeros fill the reserved
    // fields.
    const SecretSchema* sameSchema()
    {
        static const SecretSchema schema {
            "com.zevra.hub.OpenAiApiKey", SECRET_SCHEMA_NONE,
            { { "target", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "user", SECRET_SCHEMA_ATTRIBUTE_STRING }, { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
        };
        return &schema;
    }

    struct Item { juce::String label, target, user; };

    // Lists every item under the schema: SECRET_SEARCH_ALL with no attributes matches all of them.
    // A search error is recorded as a test failure and returns an empty list.
    juce::Array<Item> findItems()
    {
        juce::Array<Item> found;
        GError* error = nullptr;
        auto* items = secret_password_search_sync (sameSchema(), SECRET_SEARCH_ALL, nullptr, &error, nullptr);

        if (error != nullptr)
        {
            ADD_FAILURE() << "search failed: " << error->message;
            g_error_free (error);
            return found;
        }

        for (auto* node = items; node != nullptr; node = node->next)
        {
            auto* item = static_cast<SecretRetrievable*> (node->data);
            Item i;
            // The label and the attribute table belong to the caller and are freed once copied
            // into the Item.
            auto* label = secret_retrievable_get_label (item);
            i.label = juce::String::fromUTF8 (label);
            g_free (label);
            auto* attributes = secret_retrievable_get_attributes (item);
            i.target = juce::String::fromUTF8 (static_cast<const char*> (g_hash_table_lookup (attributes, "target")));
            i.user = juce::String::fromUTF8 (static_cast<const char*> (g_hash_table_lookup (attributes, "user")));
            g_hash_table_unref (attributes);
            found.add (i);
        }

        // Frees the list and releases each item it holds.
        g_list_free_full (items, g_object_unref);
        return found;
    }
}

// Storing twice must leave one item with the fixed label and attributes, and deleting must leave
// none.
TEST (SecretServiceStore, KeepsExactlyOneItemUnderItsFixedSchemaAndAttributes)
{
    if (std::getenv ("ZEVRA_SECRET_SERVICE_AVAILABLE") == nullptr)
        GTEST_SKIP() << "No Secret Service in this session: run the suite through scripts/run-linux-tests.sh "
                        "(ZEVRA_SECRET_SERVICE_AVAILABLE is unset).";

    // Held for the whole test, so other tests sharing the vault do not run at the same time.
    const auto vaultLock = lockSharedVault();

    auto store = HubCredentialStore::create();
    juce::String error;
    ASSERT_TRUE (store->storeOpenAiKey ("sk-one", error)) << error;
    ASSERT_TRUE (store->storeOpenAiKey ("sk-two", error)) << error;

    const auto items = findItems();
    ASSERT_EQ (items.size(), 1) << "storing twice keeps one secret";
    EXPECT_EQ (items[0].label, "ZEVRA Hub OpenAI API key");
    EXPECT_EQ (items[0].target, "GVYLX_TTF/Psw/VnvoFE/yckcgav");
    EXPECT_EQ (items[0].user, "default");

    ASSERT_TRUE (store->deleteOpenAiKey (error)) << error;
    EXPECT_EQ (findItems().size(), 0);
}

TEST (SecretServiceStore, WithoutASecretServiceEveryOperationFailsAndNothingIsWrittenInTheClear)
{
    // The child branch runs in a separate process without a session bus. The parent only starts
    // that process and checks that the test passed there.
    if (WithoutSessionBus::isChild())
    {
        // The child: a process whose session bus does not exist.
        auto store = HubCredentialStore::create();
        const juce::String key = "sk-never-in-the-clear-0123456789";
        juce::String error;

        const juce::String noKeyring = "No system keyring is available in this session.";

        EXPECT_FALSE (store->storeOpenAiKey (key, error));
        EXPECT_EQ (error, noKeyring);

        juce::MemoryBlock bytes;
        error.clear();
        EXPECT_FALSE (store->loadOpenAiKey (bytes, error));
        EXPECT_EQ (error, noKeyring);
        EXPECT_EQ (bytes.getSize(), 0u);

        error.clear();
        EXPECT_FALSE (store->deleteOpenAiKey (error)) << "a vault that cannot be reached has not deleted anything";
        EXPECT_EQ (error, noKeyring);

        EXPECT_FALSE (store->hasOpenAiKey());
        // Scans the home directory for the key, so a store that falls back to a plain file fails
        // the test.
        EXPECT_FALSE (TestEnvironment::anyFileContains (TestEnvironment::getHome(), key)) << "the key was written to a file";
        return;
    }

    WithoutSessionBus::expectCurrentTestPassesInChild();
}
