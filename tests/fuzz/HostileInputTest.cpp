// Text an attacker or a damaged disk could hand every reader of outside JSON: each store and
// parser must take it for the invalid input it is, without crashing, and read the same document
// without the hostile member as before (so the test shows that the refusal is the member's).

#include "ai/HubBrokerProtocol.h"
#include "ai/HubOpenAiClient.h"
#include "catalogue/ManifestService.h"
#include "creator/CreatorProfileStore.h"
#include "creator/PublishingJobService.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"
#include "support/TestEnvironment.h"
#include "vault/InstallService.h"
#include "vault/PathPromotionTransaction.h"
#include "vault/VaultService.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Pairs a label used in failure messages with a member appended to an otherwise valid
    // document, so one template serves every store.
    struct Hostile
    {
        const char* what;
        std::string member;   // one "name": value member that makes the whole text unreadable
    };

    /** The hostile members, the deep ones with `depth` brackets (stores with a size limit below
        600 KB get fewer, so that the parse, not the size check, is what refuses them). */
    std::vector<Hostile> hostileMembers (size_t depth)
    {
        // The first three cases open arrays that never close: plain brackets, brackets after a
        // minus sign and a NUL, and brackets after a minus sign and a quote. The remaining seven
        // are short members that every reader here must refuse.
        return {
            { "600 KB of brackets",             "\"h\":" + std::string (depth, '[') },
            { "NUL after '-' hiding brackets",  std::string ("\"h\":[-") + '\0' + "," + std::string (depth, '[') },
            { "quote after '-' hiding brackets", "\"h\":[-\"," + std::string (depth, '[') },
            { "number beyond a double",         "\"h\":1e400" },
            { "huge upper-case exponent",       "\"h\":1E3754807807" },
            { "invalid UTF-8",                  "\"h\":\"\xff\"" },
            { "lone surrogate escape",          "\"h\":\"\\ud83c\"" },
            { "trailing comma",                 "\"h\":[1,]" },
            { "leading zero",                   "\"h\":01" },
            { "single quotes",                  "\"h\":'x'" },
        };
    }

    /** "{" + members + "," + hostile + "}"; without hostile the plain document. */
    std::string document (const std::string& members, const std::string& hostile = {})
    {
        // For example, members "\"a\":1" with hostile "\"h\":01" give {"a":1,"h":01}; an empty
        // hostile gives {"a":1}.
        return "{" + members + (hostile.empty() ? std::string() : "," + hostile) + "}";
    }

    void write (const juce::File& file, const std::string& bytes)
    {
        // A failed ASSERT inside a void helper returns only from the helper, so the test is marked
        // failed but the caller's loop keeps going.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << file.getFullPathName();
    }

    std::string quoted (const juce::String& text)
    {
        // Serialising a string var gives it quoted and escaped, so a path containing backslashes
        // or quotes stays a valid JSON string inside the record.
        return juce::JSON::toString (juce::var (text)).toStdString();
    }

    // 600 * 1024 = 614400 brackets, the depth used by every reader that has no smaller size limit.
    constexpr size_t kDeep = 600 * 1024;
}

TEST (HostileInput, SettingsFallBackToTheirDefaults)
{
    ensureHubDataFolders();
    const std::string members = "\"manifestUrl\":\"https://example.invalid/manifest.json\"";

    write (HubSettings::getSettingsFile(), document (members));
    // The plain document shows first that the file's value is taken. A default later on can then
    // only come from the hostile member making the whole file unreadable.
    EXPECT_EQ (HubSettings().getManifestUrl(), "https://example.invalid/manifest.json");

    for (const auto& h : hostileMembers (kDeep))
    {
        write (HubSettings::getSettingsFile(), document (members, h.member));
        EXPECT_EQ (HubSettings().getManifestUrl(), HubSettings::getDefaultManifestUrl()) << h.what;
    }
}

TEST (HostileInput, AVaultRecordThatCannotBeReadLeavesTheProductUnvaulted)
{
    ensureHubDataFolders();
    // The record names Setup.exe, so the readable document resolves to this installer.
    const auto folder = hubSecurity::getVaultRoot().getChildFile ("zevra-daw");
    const auto installer = folder.getChildFile ("Setup.exe");
    write (installer, "installer");
    const std::string members = "\"id\":\"zevra-daw\",\"fileName\":\"Setup.exe\"";
    const auto record = folder.getChildFile (VaultService::kRecordFileName);

    write (record, document (members));
    EXPECT_EQ (VaultService().getVaultedInstallerPath ("zevra-daw"), installer);

    for (const auto& h : hostileMembers (kDeep))
    {
        write (record, document (members, h.member));
        // A fresh VaultService for each case, so nothing read from the previous file carries over.
        // The product must vanish from both lookups.
        VaultService vault;
        EXPECT_EQ (vault.getVaultedInstallerPath ("zevra-daw"), juce::File()) << h.what;
        EXPECT_TRUE (vault.getVaultedProducts().empty()) << h.what;
    }
}

TEST (HostileInput, AnInstallRecordThatCannotBeReadCountsAsEmpty)
{
    ensureHubDataFolders();
    // A name the folder search would not find: only the record leads to it.
    const auto executable = hubSecurity::getProductsRoot().getChildFile ("zevra-daw").getChildFile ("bin").getChildFile ("Other.exe");
    write (executable, "MZ");
    // quoted keeps the full path a valid JSON string inside the record.
    const auto members = "\"zevra-daw\":{\"path\":" + quoted (executable.getFullPathName()) + ",\"installedAt\":\"t\"}";

    write (InstallService::getInstallRecordFile(), document (members));
    // ASSERT here: if the plain record does not lead to the file, the hostile cases would pass
    // without testing anything, so the test stops.
    ASSERT_EQ (InstallService::findInstalledLocation ("zevra-daw"), executable);

    for (const auto& h : hostileMembers (kDeep))
    {
        write (InstallService::getInstallRecordFile(), document (members, h.member));
        EXPECT_EQ (InstallService::findInstalledLocation ("zevra-daw"), juce::File()) << h.what;
    }
}

TEST (HostileInput, AJournalThatCannotBeReadIsRetainedAndReported)
{
    const ScopedTempFolder folder ("journal");
    const auto journal = folder / ".zevra-promotion-0123456789abcdef0123456789abcdef.json";
    // There is no plain baseline here; every case expects the journal to be reported and left
    // where it is.
    const auto members = std::string ("\"version\":1,\"state\":\"committed\"");

    for (const auto& h : hostileMembers (kDeep))
    {
        write (journal, document (members, h.member));

        juce::StringArray report;
        hubSecurity::PathPromotionTransaction::recoverDirectory (folder.get(), folder / "vault.json", report);

        // The report must name the unreadable journal by its full path, and the file must still
        // exist afterwards: retained, not deleted.
        EXPECT_TRUE (report.contains ("Invalid promotion journal retained: " + journal.getFullPathName()))
            << h.what << ": " << report.joinIntoString ("\n");
        EXPECT_TRUE (journal.existsAsFile()) << h.what;
    }
}

TEST (HostileInput, AProfileThatCannotBeReadNeedsRecoveryAndOutOfRangeNumbersAreInvalid)
{
    const ScopedTempFolder folder ("profile");
    const auto file = folder / "profile-v1.json";
    CreatorProfileStore store (file);

    // The default profile is serialised with formatting on, then its first and last characters
    // (the outer braces) are cut off. document() then rebuilds the same object with one more
    // member.
    const auto plain = juce::JSON::toString (CreatorProfileStore::toVar (CreatorProfile()), true).toStdString();
    const auto members = plain.substr (1, plain.size() - 2);

    write (file, plain);
    store.load();
    // ASSERT with the recovery error, so the loop below only runs once a plain file loads without
    // recovery.
    ASSERT_FALSE (store.needsRecovery()) << store.getRecoveryError();

    // The file limit is 512 KiB: fewer brackets, so that the parse is what refuses them.
    for (const auto& h : hostileMembers (500000))
    {
        write (file, document (members, h.member));
        store.load();
        EXPECT_TRUE (store.needsRecovery()) << h.what;
    }

    struct Case { const char* what; const char* from; const char* to; };
    const Case numbers[] = {
        { "schemaVersion 1e99",     "\"schemaVersion\": 1", "\"schemaVersion\": 1e99" },
        { "schemaVersion 2^32 + 1", "\"schemaVersion\": 1", "\"schemaVersion\": 4294967297" },
        { "currentStep 1e10",       "\"currentStep\": 0",   "\"currentStep\": 1e10" },
        { "currentStep -1e300",     "\"currentStep\": 0",   "\"currentStep\": -1e300" },
    };

    for (const auto& c : numbers)
    {
        auto text = juce::String (plain);
        // Each number case replaces one exact "name: value" text from the formatted output. If
        // that text is not there, replace() would change nothing and the check would test the
        // plain profile, so the ASSERT stops the case.
        ASSERT_TRUE (text.contains (c.from)) << text;
        write (file, text.replace (c.from, c.to).toStdString());
        store.load();
        EXPECT_TRUE (store.needsRecovery()) << c.what;
    }
}

TEST (HostileInput, ADraftRequestThatCannotBeReadHasAnUnsupportedSchema)
{
    const ScopedTempFolder folder ("drafts");
    PublishingJobService drafts (folder / "drafts");
    const std::string members = "\"schemaVersion\":1";

    // invalid_metadata on a document holding only schemaVersion 1 shows that the schema check
    // passed and a later check refused it. The hostile cases must fail earlier, at
    // unsupported_schema.
    EXPECT_EQ (drafts.enqueueLocalDraft (document (members)).error, "invalid_metadata");

    // Requests are at most 256 KiB.
    for (const auto& h : hostileMembers (200000))
    {
        // A request reaches the service as text the broker has read; bytes that are no text
        // (invalid UTF-8) never become one (the broker refuses them, see below).
        const auto text = document (members, h.member);
        const auto request = HubJsonReader::toText (text.data(), text.size());

        // Text that toText refused comes back empty and never reaches the service.
        if (request.isEmpty())
            continue;

        EXPECT_EQ (drafts.enqueueLocalDraft (request).error, "unsupported_schema") << h.what;
    }
}

TEST (HostileInput, BrokerRequestsThatCannotBeReadAreInvalidJson)
{
    const auto token = juce::String::repeatedString ("a", HubBrokerProtocol::tokenLength);
    const auto members = "\"version\":2,\"token\":\"" + token.toStdString() + "\",\"op\":\"broker.health\",\"requestId\":\"r-1\"";

    // Returns parseRequest's result and leaves the reason in error, which is set again on every
    // call.
    auto parse = [&token] (const std::string& body, juce::String& error)
    {
        HubBrokerProtocol::Request request;
        return HubBrokerProtocol::parseRequest (juce::MemoryBlock (body.data(), body.size()), token, request, error);
    };

    juce::String error;
    // The readable health request must parse, so the refusals below come from the hostile member
    // alone.
    ASSERT_TRUE (parse (document (members), error)) << error;

    for (const auto& h : hostileMembers (500000))
    {
        EXPECT_FALSE (parse (document (members, h.member), error)) << h.what;
        EXPECT_EQ (error, "invalid_json") << h.what;
    }

    // A protocol version no int holds is no version 2.
    for (const auto* version : { "1e40", "4294967298", "\"18446744073709551618\"" })
    {
        // members.substr from the first comma drops the original version member and keeps the
        // rest, so "1e40" gives {"version":1e40,"token":...}. 4294967298 is 2^32 + 2, which a cut
        // to 32 bits would turn into 2.
        const auto text = document ("\"version\":" + std::string (version) + members.substr (members.find (',')));
        EXPECT_FALSE (parse (text, error)) << version;
        EXPECT_EQ (error, "protocol_version") << version;
    }
}

TEST (HostileInput, ManifestsThatCannotBeReadAreUnusableAndSizesOutOfRangeAreUnknown)
{
    // The two %s placeholders are filled in order: first the product's sizeBytes, then the win
    // asset's sizeBytes.
    const std::string product = "{\"id\":\"zevra-daw\",\"name\":\"ZEVRA DAW\",\"version\":\"1.0.2\",\"sizeBytes\":%s,"
                                "\"platforms\":{\"win\":{\"url\":\"https://example.invalid/s.exe\",\"sizeBytes\":%s}}}";
    auto members = [&product] (const char* version, const char* size, const char* assetSize)
    {
        auto p = juce::String (product).replaceFirstOccurrenceOf ("%s", size).replaceFirstOccurrenceOf ("%s", assetSize);
        return "\"manifestVersion\":" + std::string (version) + ",\"products\":[" + p.toStdString() + "]";
    };

    auto parse = [] (const std::string& text)
    {
        // As the fetched bytes are: made text only when they are valid UTF-8.
        return ManifestService::parseManifest (HubJsonReader::toText (text.data(), text.size()));
    };

    // Baseline: the plain manifest gives exactly one product, so an empty result later means
    // refusal.
    ASSERT_EQ (parse (document (members ("1", "10", "20"))).size(), 1u);

    for (const auto& h : hostileMembers (kDeep))
        EXPECT_TRUE (parse (document (members ("1", "10", "20"), h.member)).empty()) << h.what;

    struct Case { const char* what; const char* version; const char* size; const char* assetSize;
                  size_t products; juce::int64 productSize; juce::int64 winSize; };
    // An out-of-range manifestVersion drops every product, while an out-of-range size keeps the
    // product. A product size of 1e300 takes the asset's 20. An asset size of -1e300 becomes 0 and
    // leaves the product size at 10. 9.3e18 is just above the largest int64 (about 9.22e18), so
    // with 1e19 both sizes become 0.
    const Case cases[] = {
        { "manifestVersion 1e40",      "1e40",       "10",    "20",    0, 0,  0 },
        { "manifestVersion 2^32 + 1",  "4294967297", "10",    "20",    0, 0,  0 },
        { "sizeBytes 1e300",           "1",          "1e300", "20",    1, 20, 20 },
        { "asset sizeBytes -1e300",    "1",          "10",    "-1e300", 1, 10, 0 },
        { "both out of range",         "1",          "1e19",  "9.3e18", 1, 0,  0 },
    };

    for (const auto& c : cases)
    {
        const auto products = parse (document (members (c.version, c.size, c.assetSize)));
        ASSERT_EQ (products.size(), c.products) << c.what;

        // Sizes are only checked when a product is expected to survive.
        if (c.products == 1)
        {
            EXPECT_EQ (products[0].sizeBytes, c.productSize) << c.what;
            ASSERT_NE (products[0].findAsset ("win"), nullptr) << c.what;
            EXPECT_EQ (products[0].findAsset ("win")->sizeBytes, c.winSize) << c.what;
        }
    }
}

TEST (HostileInput, ManifestFilesOfInvalidBytesArePassedOver)
{
    ensureHubDataFolders();
    const auto local = ManifestService::getLocalOverrideFile();
    HubSettings settings;

    // A usable override wins over the embedded manifest; one with a hostile tail does not.
    const std::string plain = "{\"manifestVersion\":1,\"products\":[{\"id\":\"local-only\",\"name\":\"L\",\"version\":\"1\"}]}";
    write (local, plain);
    // Baseline: the readable override supplies the first product.
    ASSERT_EQ (ManifestService (settings).getCurrentProducts().front().id, "local-only");

    for (const auto& h : hostileMembers (kDeep))
    {
        write (local, document ("\"manifestVersion\":1,\"products\":[{\"id\":\"local-only\",\"name\":\"L\",\"version\":\"1\"}]", h.member));
        // A refused override falls back to the embedded list, whose first product here is
        // zevra-daw.
        EXPECT_EQ (ManifestService (settings).getCurrentProducts().front().id, "zevra-daw") << h.what;
    }
}

TEST (HostileInput, OpenAiBodiesThatAreNotUtf8AreUnreadableNeverOverread)
{
    using EC = HubOpenAiClient::ErrorClass;
    // The size comes from the std::string, so embedded NULs stay in the body.
    auto bytes = [] (const std::string& s) { return juce::MemoryBlock (s.data(), s.size()); };

    struct Case { const char* what; int status; std::string body; EC expected; };
    // A 429 counts as billing only for the readable quota body; with invalid bytes or a NUL in
    // front of "quota" it stays rateLimited. A 200 with an unreadable or over-deep body is
    // invalidResponse, and a 401 is invalidKey whatever its bytes.
    const Case cases[] = {
        { "429 of one 0xFF byte",             429, "\xff",                                   EC::rateLimited },
        { "429 quota text (readable)",         429, "{\"error\":\"insufficient_quota\"}",     EC::billing },
        { "429 quota after invalid bytes",     429, "quota \xc0\x80",                         EC::rateLimited },
        { "429 quota after a NUL",             429, std::string ("x") + '\0' + "quota",       EC::rateLimited },
        { "200 deep body",                     200, "{\"output_text\":" + std::string (kDeep, '['), EC::invalidResponse },
        { "200 NUL after '-'",                 200, std::string ("{\"a\":[-") + '\0' + "," + std::string (kDeep, '['), EC::invalidResponse },
        { "200 invalid UTF-8 text",            200, "{\"output_text\":\"hi\xff\"}",          EC::invalidResponse },
        { "200 readable",                      200, "{\"output_text\":\"hi\"}",               EC::none },
        { "401 invalid bytes",                 401, "\xfe\xff",                               EC::invalidKey },
    };

    for (const auto& c : cases)
    {
        const auto result = HubOpenAiClient::interpretResponse (c.status, bytes (c.body), true, "req_1");
        EXPECT_EQ (result.errorClass, c.expected) << c.what;
        EXPECT_EQ (result.httpStatus, c.status) << c.what;
        EXPECT_EQ (result.upstreamRequestId, "req_1") << c.what;
        // ok must be true exactly when no error class was found, for every status.
        EXPECT_EQ (result.ok, c.expected == EC::none) << c.what;
    }
}
