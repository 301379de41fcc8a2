#include "vault/VaultService.h"
#include "foundation/DiskSnapshot.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "foundation/HubSecurity.h"
#include "platform/HubPlatform.h"
#include "platform/HubSha256.h"
#include "vault/PathPromotionTransaction.h"
#include "vault/PromotionFileOps.h"

#include <juce_events/juce_events.h>

const juce::Identifier VaultService::kId        ("id");
const juce::Identifier VaultService::kName      ("name");
const juce::Identifier VaultService::kVendor    ("vendor");
const juce::Identifier VaultService::kVersion   ("version");
const juce::Identifier VaultService::kDesc      ("description");
const juce::Identifier VaultService::kCategory  ("category");
const juce::Identifier VaultService::kPlatform  ("platform");
const juce::Identifier VaultService::kFileName  ("fileName");
const juce::Identifier VaultService::kSizeBytes ("sizeBytes");
const juce::Identifier VaultService::kStoredAt  ("downloadedAt");
const juce::Identifier VaultService::kSha256    ("sha256");

namespace
{
    bool isLink (const juce::File& path)
    {
        return path.isSymbolicLink() || HubPlatform::isLinkOrReparsePoint (path);
    }

    /** The record of a product folder when it is a plain file inside the folder, parses to an
        object and names exactly this identity; void otherwise. */
    juce::var readRecord (const juce::File& folder, const juce::String& identity)
    {
        const auto recordFile = folder.getChildFile (VaultService::kRecordFileName);

        if (! recordFile.existsAsFile() || isLink (recordFile)
            || ! hubSecurity::isSecureContainedPath (folder, recordFile, true))
            return {};

        // Within a snapshot (the library's rebuild reads each record for the Vault's list and again
        // for its product) the file is parsed once; the record is only read from.
        auto* snapshot = DiskSnapshot::current();
        const auto record = snapshot != nullptr
            ? snapshot->remember ("vault record:" + recordFile.getFullPathName(), [&recordFile] { return HubJsonReader::parseFile (recordFile); })
            : HubJsonReader::parseFile (recordFile);

        if (! HubJsonReader::isObject (record))
            return {};

        const auto recordId = record[VaultService::kId].toString();

        if (recordId != identity || ! hubSecurity::isValidProductId (recordId))
            return {};

        return record;
    }

    /** The installer a record names, when it is a plain file directly inside the folder. */
    juce::File installerOf (const juce::File& folder, const juce::var& record)
    {
        const auto fileName = record[VaultService::kFileName].toString();

        if (fileName.isEmpty() || ! hubSecurity::isSafeLeafName (fileName))
            return {};

        const auto installer = folder.getChildFile (fileName);

        if (! hubSecurity::isSecureContainedPath (folder, installer, true)
            || ! installer.existsAsFile() || isLink (installer))
            return {};

        return installer;
    }

    /** A folder of the root counts as a vaulted product only when every rule holds. */
    juce::File vaultedInstallerIn (const juce::File& folder, juce::var& recordOut)
    {
        const auto identity = folder.getFileName();

        if (! folder.isDirectory() || isLink (folder) || ! hubSecurity::isValidProductId (identity))
            return {};

        const auto expected = VaultService::getProductVaultDirectory (identity);

        if (expected.getFullPathName().isEmpty() || expected.getFullPathName() != folder.getFullPathName())
            return {};

        const auto record = readRecord (folder, identity);

        if (record.isVoid())
            return {};

        const auto installer = installerOf (folder, record);

        if (installer.getFullPathName().isNotEmpty())
            recordOut = record;

        return installer;
    }
}

//==============================================================================
VaultService::VaultService()
    : vaultRoot (hubSecurity::getVaultRoot())
{
    if (! hubSecurity::hasTrustedAncestry (vaultRoot))
        return;

    if (! vaultRoot.exists() && ! vaultRoot.createDirectory().wasOk())
        return;

    if (! vaultRoot.isDirectory() || ! hubSecurity::hasTrustedAncestry (vaultRoot))
        return;

    available = true;

    for (const auto& folder : vaultRoot.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        if (hubSecurity::isValidProductId (folder.getFileName())
            && hubSecurity::isSecureContainedPath (vaultRoot, folder, true))
        {
            hubSecurity::PathPromotionTransaction::recoverDirectory (folder, folder.getChildFile (kRecordFileName),
                                                                     recoveryMessages);
        }
    }

    for (const auto& line : recoveryMessages)
        juce::Logger::writeToLog ("[VAULT RECOVERY] " + line);
}

VaultService::~VaultService()
{
    // Before any member goes: a running integrity check reads nothing of the store, but its
    // thread must end with it.
    integrityWorkers.stopAll();
}

//==============================================================================
juce::File VaultService::getProductVaultDirectory (const juce::String& identity)
{
    if (! hubSecurity::isValidProductId (identity))
        return {};

    const auto root = hubSecurity::getVaultRoot();

    if (! hubSecurity::hasTrustedAncestry (root))
        return {};

    if (! root.exists() && ! root.createDirectory().wasOk())
        return {};

    if (! root.isDirectory() || ! hubSecurity::hasTrustedAncestry (root))
        return {};

    if (hubSecurity::hasCaseCollidingEntry (root, identity))
        return {};

    const auto folder = root.getChildFile (identity);
    return hubSecurity::isSecureContainedPath (root, folder, true) ? folder : juce::File();
}

juce::File VaultService::getProductMetadataFile (const juce::String& identity)
{
    const auto folder = getProductVaultDirectory (identity);

    if (folder.getFullPathName().isEmpty())
        return {};

    const auto record = folder.getChildFile (kRecordFileName);
    return record.getParentDirectory() == folder ? record : juce::File();
}

juce::String VaultService::createRecordText (const Product& product, const juce::String& platform,
                                             const juce::File& installer)
{
    juce::String sha256;

    if (const auto* asset = product.findAsset (platform.toStdString()))
        sha256 = asset->sha256.toLowerCase();

    auto* record = new juce::DynamicObject();
    record->setProperty (kId, product.id);
    record->setProperty (kName, product.name);
    record->setProperty (kVendor, product.vendor);
    record->setProperty (kVersion, product.version);
    record->setProperty (kDesc, product.description);
    record->setProperty (kCategory, product.category);
    record->setProperty (kPlatform, platform);
    record->setProperty (kFileName, installer.getFileName());
    record->setProperty (kSizeBytes, installer.getSize());
    record->setProperty (kStoredAt, juce::Time::getCurrentTime().toISO8601 (true));
    record->setProperty (kSha256, sha256);

    return HubJsonWriter::toString (juce::var (record), false);
}

bool VaultService::writeRecordText (const juce::File& record, const juce::String& text)
{
    // Named so that the recovery's partial-file rule removes it if a crash leaves it behind.
    const auto temporary = record.getSiblingFile (record.getFileName() + ".tmp-"
                                                  + juce::Uuid().toString().substring (0, 12) + ".part");
    return hubSecurity::PromotionFileOps::writeTextThroughTemporary (record, text, temporary);
}

bool VaultService::writeProductMetadata (const Product& product, const juce::String& platform,
                                         const juce::File& installer)
{
    if (! hubSecurity::isValidProductId (product.id))
        return false;

    if ((platform != "mac" && platform != "win") || ! installer.existsAsFile() || isLink (installer))
        return false;

    if (! hubSecurity::isSafeLeafName (installer.getFileName()))
        return false;

    const auto folder = getProductVaultDirectory (product.id);

    if (folder.getFullPathName().isEmpty() || ! hubSecurity::isSecureContainedPath (folder, installer, true))
        return false;

    const auto text = createRecordText (product, platform, installer);
    const auto record = getProductMetadataFile (product.id);

    if (record.getFullPathName().isEmpty())
        return false;

    record.getParentDirectory().createDirectory();
    return writeRecordText (record, text);
}

//==============================================================================
juce::File VaultService::getVaultedInstallerPath (const juce::String& identity) const
{
    if (! hubSecurity::isValidProductId (identity))
        return {};

    // Most products of a long list were never downloaded: where nothing of that name exists there
    // is no installer, and the path checks below (which resolve every folder up to the root) need
    // not run. A dangling link of that name would be refused by them anyway.
    if (! hubSecurity::getVaultRoot().getChildFile (identity).exists())
        return {};

    const auto folder = getProductVaultDirectory (identity);

    if (folder.getFullPathName().isEmpty() || isLink (folder))
        return {};

    const auto record = readRecord (folder, identity);
    return record.isVoid() ? juce::File() : installerOf (folder, record);
}

std::vector<ProductInstance> VaultService::getVaultedProducts() const
{
    std::vector<ProductInstance> instances;

    if (! available)
        return instances;

    for (const auto& folder : vaultRoot.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        juce::var record;
        const auto installer = vaultedInstallerIn (folder, record);

        if (installer.getFullPathName().isEmpty())
            continue;

        const auto size = installer.getSize();

        ProductInstance instance;
        instance.product.id = record[kId].toString();
        instance.product.name = record[kName].toString();
        instance.product.vendor = record[kVendor].toString();
        instance.product.version = record[kVersion].toString();
        instance.product.description = record[kDesc].toString();
        instance.product.category = record[kCategory].toString();
        instance.product.sizeBytes = size;

        Product::PlatformAsset asset;
        asset.sha256 = record[kSha256].toString();
        asset.sizeBytes = size;
        instance.product.platforms[record[kPlatform].toString().toStdString()] = asset;

        instance.state = ProductInstance::State::Vaulted;
        instance.vaultedInstaller = installer;
        instances.push_back (std::move (instance));
    }

    return instances;
}

void VaultService::verifyVaultIntegrity (IntegrityCallback callback)
{
    auto products = getVaultedProducts();

    integrityWorkers.launch ([products = std::move (products), callback = std::move (callback),
                              alive = integrityWorkers.getAliveFlag()]
    {
        juce::StringArray failed;

        for (const auto& instance : products)
        {
            juce::String expected;

            for (const auto& entry : instance.product.platforms)
                if (entry.second.sha256.isNotEmpty())
                    expected = entry.second.sha256;

            if (expected.isEmpty())
                continue;

            // The store is going: nobody will hear the answer.
            if (juce::Thread::currentThreadShouldExit())
                return;

            if (HubSha256::ofFile (instance.vaultedInstaller) != expected.toLowerCase())
                failed.add (instance.product.id);
        }

        if (juce::Thread::currentThreadShouldExit())
            return;

        juce::MessageManager::callAsync ([callback, failed, alive]
        {
            if (alive->load() && callback != nullptr)
                callback (failed.isEmpty(), failed);
        });
    });
}

void VaultService::deleteFromVault (const juce::String& identity)
{
    const auto folder = getProductVaultDirectory (identity);

    if (folder.getFullPathName().isEmpty()
        || ! hubSecurity::isSecureContainedPath (hubSecurity::getVaultRoot(), folder, true)
        || ! folder.exists())
        return;

    hubSecurity::PromotionFileOps::deleteEntry (folder);
}

juce::int64 VaultService::getVaultSize() const
{
    if (! available)
        return 0;

    juce::int64 total = 0;

    // Links are not followed: what they point at is not in the Vault.
    for (const auto& file : vaultRoot.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        total += file.getSize();

    return total;
}

juce::int64 VaultService::getAvailableSpace() const
{
    return available ? vaultRoot.getBytesFreeOnVolume() : 0;
}

