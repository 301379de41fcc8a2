/*
 * Implements the harness bodies that each feed one fuzzed input to one reader of outside data,
 * together with the registry that lists them by name and the scratch folder they share. Each body
 * takes raw bytes and a size. In-memory readers get the bytes directly. Store harnesses first
 * write the bytes to the file the store reads, either under the hub's data folders or in a freshly
 * emptied scratch subfolder, and then construct the store and call its readers. Only json_reader
 * judges a result itself: it aborts when a value the reader accepts does not survive a write and a
 * second read. all() holds the fixed list that find() searches.
 */
#include "fuzz/FuzzTargets.h"

#include "ai/HubBrokerProtocol.h"
#include "ai/HubOpenAiClient.h"
#include "catalogue/ManifestService.h"
#include "catalogue/PeVersionReader.h"
#include "creator/CreatorProfileStore.h"
#include "creator/ImageSniffer.h"
#include "creator/PublishingJobService.h"
#include "creator/WavHeaderReader.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"
#include "vault/InstallService.h"
#include "vault/PathPromotionTransaction.h"
#include "vault/VaultService.h"

#include <cstdlib>

namespace FuzzTargets
{
namespace
{
    // Product id used both as the vault folder's name and as the id looked up in the vault and
    // install records.
    const char* const kProductId = "fuzz-product";

    // Writes the fuzzed bytes verbatim, creating the parent folder first so that a store file
    // inside a folder that does not exist yet can still be written. Both return values are
    // ignored.
    void writeBytes (const juce::File& file, const std::uint8_t* data, std::size_t size)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data, size);
    }

    /** A fresh empty folder of that name inside the scratch folder. */
    juce::File freshScratch (const char* name)
    {
        // Deleting before creating drops whatever the previous input left, so each input starts
        // from an empty folder.
        const auto folder = scratchFolder().getChildFile (name);
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

    // Recurses through every array element and object property and runs both integer conversions
    // on each value, discarding the results. This way the range handling of toInt and toInt64
    // meets every number, string and nested value the reader produced. The recursion is as deep as
    // the parsed value's nesting.
    void touchIntegers (const juce::var& value)
    {
        HubJsonReader::toInt (value);
        HubJsonReader::toInt64 (value);

        if (auto* array = value.getArray())
            for (const auto& element : *array)
                touchIntegers (element);
        else if (auto* object = value.getDynamicObject())
            for (const auto& property : object->getProperties())
                touchIntegers (property.value);
    }

    //==============================================================================
    /** Same types, strings, names and integers all the way down (doubles are written with 15
        significant digits, so only their type is compared). */
    bool sameValue (const juce::var& a, const juce::var& b)
    {
        // Once this check passes, both sides are the same kind of var, so the getArray and
        // getDynamicObject calls on b below return non-null whenever a's do.
        if (! a.hasSameTypeAs (b))
            return false;

        // Doubles need only agree in type, because a double written with 15 significant digits may
        // read back with different low bits.
        if (a.isDouble())
            return true;

        if (const auto* array = a.getArray())
        {
            const auto* other = b.getArray();

            if (array->size() != other->size())
                return false;

            for (int i = 0; i < array->size(); ++i)
                if (! sameValue (array->getReference (i), other->getReference (i)))
                    return false;

            return true;
        }

        if (auto* object = a.getDynamicObject())
        {
            const auto& mine = object->getProperties();
            const auto& theirs = b.getDynamicObject()->getProperties();

            if (mine.size() != theirs.size())
                return false;

            // Properties are compared by position, so the same names in a different order also
            // count as a mismatch.
            for (int i = 0; i < mine.size(); ++i)
                if (mine.getName (i) != theirs.getName (i) || ! sameValue (mine.getValueAt (i), theirs.getValueAt (i)))
                    return false;

            return true;
        }

        // Every other kind falls through to a plain equality check of two values of the same type.
        return a.equalsWithSameType (b);
    }

    void jsonReader (const std::uint8_t* data, std::size_t size)
    {
        // toText runs on its own first, so the bytes-to-text check is exercised even on input that
        // the JSON parse then rejects.
        HubJsonReader::toText (data, size);
        juce::var value;

        // Rejected input ends the run here; only accepted values go through the round trip.
        if (HubJsonReader::read (data, size, value).failed())
            return;

        touchIntegers (value);

        // Whatever the reader accepts, the hub's writer writes as JSON that reads back the same.
        juce::var again;

        // A failed reread or a structural difference aborts the process, which shows up as a crash
        // in the fuzzing program and in the replay test alike.
        if (HubJsonReader::read (HubJsonWriter::toString (value, true), again).failed() || ! sameValue (value, again))
            std::abort();
    }

    void manifestParse (const std::uint8_t* data, std::size_t size)
    {
        // As the cache, the override and the network reach the parser: bytes checked, then text.
        for (const auto& product : ManifestService::parseManifest (HubJsonReader::toText (data, size)))
            product.findAsset ("win");
    }

    void brokerRequest (const std::uint8_t* data, std::size_t size)
    {
        // Built once because of static: a token of tokenLength 'a' characters, giving parseRequest
        // a well-formed expected token to compare against.
        static const auto token = juce::String::repeatedString ("a", HubBrokerProtocol::tokenLength);

        juce::uint64 length = 0;
        juce::String error;
        // At most the first four bytes are offered as the length prefix, so inputs shorter than
        // four bytes exercise a short prefix. The whole input, prefix included, then goes to
        // parseRequest separately.
        HubBrokerProtocol::decodeFrameLength (data, juce::jmin<std::size_t> (size, 4), length, error);

        HubBrokerProtocol::Request request;
        HubBrokerProtocol::parseRequest (juce::MemoryBlock (data, size), token, request, error);
    }

    void openAiBody (const std::uint8_t* data, std::size_t size)
    {
        // The first byte picks the status, the rest is the body as it came off the wire.
        static const int statuses[] = { 200, 429, 401, 402, 400, 500, 0, 204 };

        // An empty input has no status byte to pick from.
        if (size == 0)
            return;

        // The status is data[0] modulo the eight entries. For example, 0x8B = 139 gives 139 % 8 =
        // 3, which is status 402. The top bit of the same byte sets the third argument, so 0x8B
        // passes false. A one-byte input sends an empty body.
        const auto status = statuses[data[0] % (sizeof (statuses) / sizeof (statuses[0]))];
        HubOpenAiClient::interpretResponse (status, juce::MemoryBlock (data + 1, size - 1), (data[0] & 0x80) == 0, "req_fuzz");
    }

    void wavReader (const std::uint8_t* data, std::size_t size)
    {
        // The false flag makes the stream read the caller's buffer in place instead of copying it.
        juce::MemoryInputStream stream (data, size, false);
        double seconds = 0.0;
        WavHeaderReader::readDurationSeconds (stream, seconds);
    }

    void imageChecks (const std::uint8_t* data, std::size_t size)
    {
        ImageSniffer::Dimensions dimensions;
        // The in-memory checks see the raw bytes first; then the same bytes go to a file for the
        // full file check, whose size on disk is passed alongside it.
        ImageSniffer::sniffHeaderWindow (data, size, &dimensions);
        ImageSniffer::isPngStructureSound (data, size);

        // The whole road a picture from outside takes, decode included.
        const auto file = freshScratch ("image").getChildFile ("picture.png");
        writeBytes (file, data, size);
        ImageSniffer::checkImageFile (file, file.getSize());
    }

    void peVersion (const std::uint8_t* data, std::size_t size)
    {
        PeVersionReader::readProductVersion (data, size);
    }

    void settingsLoad (const std::uint8_t* data, std::size_t size)
    {
        // The hub's folders are created under the current HOME before the settings file is written
        // there. HubSettings is constructed after the write so that it reads these bytes, and the
        // two getters then read whatever was loaded.
        ensureHubDataFolders();
        writeBytes (HubSettings::getSettingsFile(), data, size);

        HubSettings settings;
        settings.getManifestUrl();
        settings.getVaultPath();
    }

    void vaultRecord (const std::uint8_t* data, std::size_t size)
    {
        ensureHubDataFolders();
        // The product folder is rebuilt for each input with a placeholder installer beside the
        // fuzzed record. A record naming Setup.exe therefore resolves to a real file, as it does
        // in the hostile-input test.
        const auto folder = hubSecurity::getVaultRoot().getChildFile (kProductId);
        folder.deleteRecursively();
        folder.createDirectory();
        folder.getChildFile ("Setup.exe").replaceWithText ("installer");
        writeBytes (folder.getChildFile (VaultService::kRecordFileName), data, size);

        // Both lookups are exercised: the one by id and the walk over all vaulted products.
        VaultService vault;
        vault.getVaultedInstallerPath (kProductId);
        vault.getVaultedProducts();
    }

    void installRecord (const std::uint8_t* data, std::size_t size)
    {
        ensureHubDataFolders();
        // The install record is replaced for each input, and the lookup by id reads it back.
        writeBytes (InstallService::getInstallRecordFile(), data, size);
        InstallService::findInstalledLocation (kProductId);
    }

    void journalRecovery (const std::uint8_t* data, std::size_t size)
    {
        const auto folder = freshScratch ("journal");
        folder.getChildFile ("Setup.exe").replaceWithText ("payload");
        // The journal name uses the promotion-journal pattern with a fixed suffix, so the recovery
        // treats this file as a journal; Setup.exe gives it a payload beside it.
        writeBytes (folder.getChildFile (".zevra-promotion-0123456789abcdef0123456789abcdef.json"), data, size);

        juce::StringArray report;
        // Both the scanned folder and the vault.json path given to the recovery lie inside the
        // scratch folder. The report's lines are not checked.
        hubSecurity::PathPromotionTransaction::recoverDirectory (folder, folder.getChildFile ("vault.json"), report);
    }

    void profileLoad (const std::uint8_t* data, std::size_t size)
    {
        const auto file = freshScratch ("profile").getChildFile ("profile-v1.json");
        writeBytes (file, data, size);

        // The store is built over the fuzzed file; the status payload is then made from whatever
        // load() left in the store, including any recovery state.
        CreatorProfileStore store (file);
        store.load();
        store.makeStatusPayload();
    }

    void draftRequest (const std::uint8_t* data, std::size_t size)
    {
        // The broker hands the draft service the request as text it has already decoded.
        PublishingJobService drafts (freshScratch ("drafts"));
        // Bytes that are not text come out of toText as empty (the hostile-input test skips on
        // that), so such inputs reach enqueueLocalDraft as an empty request.
        drafts.enqueueLocalDraft (HubJsonReader::toText (data, size));
    }
}

const std::vector<Harness>& all()
{
    // Function-local static, built once on the first call. Its elements stay in place for the life
    // of the process, so find() can return pointers into the list. The names double as corpus
    // folder names: the replay test fails on a folder with no harness, so renaming a harness means
    // renaming its folder too.
    static const std::vector<Harness> harnesses {
        { "json_reader",      jsonReader },
        { "manifest_parse",   manifestParse },
        { "broker_request",   brokerRequest },
        { "openai_body",      openAiBody },
        { "wav_reader",       wavReader },
        { "image_checks",     imageChecks },
        { "pe_version",       peVersion },
        { "settings_load",    settingsLoad },
        { "vault_record",     vaultRecord },
        { "install_record",   installRecord },
        { "journal_recovery", journalRecovery },
        { "profile_load",     profileLoad },
        { "draft_request",    draftRequest },
    };

    return harnesses;
}

const Harness* find (const juce::String& name)
{
    // Linear search for an exact name that returns the first match. For example, "json_reader"
    // gives the first entry and "jsonreader" gives nullptr.
    for (const auto& harness : all())
        if (name == harness.name)
            return &harness;

    return nullptr;
}

juce::File scratchFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fuzz-scratch");
    // createDirectory runs on every call, so callers may delete the folder between inputs. The
    // folder itself is never emptied here; freshScratch empties one subfolder at a time.
    folder.createDirectory();
    return folder;
}
}
