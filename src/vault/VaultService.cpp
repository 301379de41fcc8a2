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
    juce::var readRecord (const hubSecurity::CheckedPath& folder, const hubSecurity::ProductId& identity)
    {
        const auto recordFile = VaultService::getRecordFileIn (folder);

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

        // Naming the checked identity exactly makes the record's identity valid as well.
        if (record[VaultService::kId].toString() != identity.toString())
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

    /** The installer a record may describe: a plain file with a safe name, for "win" or "mac". */
    bool isRecordableInstaller (const juce::String& platform, const juce::File& installer)
    {
        return (platform == "mac" || platform == "win") && installer.existsAsFile() && ! isLink (installer)
            && hubSecurity::isSafeLeafName (installer.getFileName());
    }

    /** A folder of the root counts as a vaulted product only when every rule holds. */
    juce::File vaultedInstallerIn (const juce::File& folder, juce::var& recordOut)
    {
        if (! folder.isDirectory() || isLink (folder))
            return {};

        const auto identity = hubSecurity::checkProductId (folder.getFileName());

        if (! identity.has_value())
            return {};

        const auto expected = VaultService::findProductFolder (*identity);

        if (! expected.has_value() || expected->getFullPathName() != folder.getFullPathName())
            return {};

        const auto record = readRecord (*expected, *identity);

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
    JUCE_ASSERT_MESSAGE_THREAD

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
    const auto checked = hubSecurity::checkProductId (identity);

    if (! checked.has_value())
        return {};

    const auto folder = findProductFolder (*checked);
    return folder.has_value() ? folder->getFile() : juce::File();
}

std::optional<hubSecurity::CheckedPath> VaultService::findProductFolder (const hubSecurity::ProductId& identity)
{
    const auto root = hubSecurity::getVaultRoot();

    if (! hubSecurity::hasTrustedAncestry (root))
        return std::nullopt;

    if (! root.exists() && ! root.createDirectory().wasOk())
        return std::nullopt;

    if (! root.isDirectory() || ! hubSecurity::hasTrustedAncestry (root))
        return std::nullopt;

    if (hubSecurity::hasCaseCollidingEntry (root, identity))
        return std::nullopt;

    return hubSecurity::checkContainedPath (root, root.getChildFile (identity.toString()), true);
}

juce::File VaultService::getProductMetadataFile (const juce::String& identity)
{
    const auto checked = hubSecurity::checkProductId (identity);

    if (! checked.has_value())
        return {};

    const auto folder = findProductFolder (*checked);
    return folder.has_value() ? getRecordFileIn (*folder) : juce::File();
}

juce::File VaultService::getRecordFileIn (const hubSecurity::CheckedPath& productFolder)
{
    return productFolder.getFile().getChildFile (kRecordFileName);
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
    const auto identity = hubSecurity::checkProductId (product.id);

    // The installer is looked at before the folder is found: finding it creates a missing root.
    if (! identity.has_value() || ! isRecordableInstaller (platform, installer))
        return false;

    const auto folder = findProductFolder (*identity);
    return folder.has_value() && writeProductMetadata (*folder, product, platform, installer);
}

bool VaultService::writeProductMetadata (const hubSecurity::CheckedPath& folder, const Product& product,
                                         const juce::String& platform, const juce::File& installer)
{
    // The record vouches for the installer: it is looked at on disk right before the record is
    // written, whatever the caller saw of it earlier.
    if (! isRecordableInstaller (platform, installer) || ! hubSecurity::isSecureContainedPath (folder, installer, true))
        return false;

    const auto text = createRecordText (product, platform, installer);
    const auto record = getRecordFileIn (folder);

    record.getParentDirectory().createDirectory();
    return writeRecordText (record, text);
}

//==============================================================================
juce::File VaultService::getVaultedInstallerPath (const juce::String& identity) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto checked = hubSecurity::checkProductId (identity);
    return checked.has_value() ? getVaultedInstallerPath (*checked) : juce::File();
}

juce::File VaultService::getVaultedInstallerPath (const hubSecurity::ProductId& identity) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Most products of a long list were never downloaded: where nothing of that name exists there
    // is no installer, and the path checks below (which resolve every folder up to the root) need
    // not run. A dangling link of that name would be refused by them anyway.
    if (! hubSecurity::getVaultRoot().getChildFile (identity.toString()).exists())
        return {};

    const auto folder = findProductFolder (identity);

    if (! folder.has_value() || isLink (*folder))
        return {};

    const auto record = readRecord (*folder, identity);
    return record.isVoid() ? juce::File() : installerOf (*folder, record);
}

std::vector<ProductInstance> VaultService::getVaultedProducts() const
{
    JUCE_ASSERT_MESSAGE_THREAD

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
    JUCE_ASSERT_MESSAGE_THREAD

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
    JUCE_ASSERT_MESSAGE_THREAD

    const auto checked = hubSecurity::checkProductId (identity);
    const auto folder = checked.has_value() ? findProductFolder (*checked) : std::nullopt;

    if (! folder.has_value())
        return;

    // Asked of the disk again right before the recursive delete: a folder on the way that became
    // a link since it was found would make the delete reach outside the Vault.
    if (! hubSecurity::isSecureContainedPath (hubSecurity::getVaultRoot(), *folder, true) || ! folder->getFile().exists())
        return;

    hubSecurity::PromotionFileOps::deleteEntry (*folder);
}

juce::int64 VaultService::getVaultSize() const
{
    JUCE_ASSERT_MESSAGE_THREAD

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
    JUCE_ASSERT_MESSAGE_THREAD

    return available ? vaultRoot.getBytesFreeOnVolume() : 0;
}

