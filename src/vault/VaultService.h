#pragma once

#include "catalogue/Product.h"
#include "catalogue/ProductInstance.h"
#include "foundation/HubSecurity.h"
#include "platform/HubWorkerThreads.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

/**
    The local store of downloaded installers: one folder per product under the fixed Vault root
    (roaming app data/"ZEVRA Hub"/"Vault"), each holding the installer and its record "vault.json".
    Construction settles every interrupted promotion in the product folders (and logs each line
    that needs attention as "[VAULT RECOVERY] " + line); afterwards `available` and the recovery
    lines are fixed.

    Threading: construct and use an instance on the message thread. The static operations
    (getProductVaultDirectory, getProductMetadataFile, writeProductMetadata, writeRecordText)
    need no instance and may be called from any thread; they rely on the file system alone.
    verifyVaultIntegrity hashes on a "ZEVRA Hub Vault integrity" thread that the store owns and
    calls back on the message thread, never after the store is gone. The destructor marks the
    store gone, tells a running check to stop (it ends at its next 1 MiB block) and joins it, so
    it returns within milliseconds. Failures are values: an empty file, false, 0 or an empty list.
*/
class VaultService
{
public:
    // Keys of "vault.json", in the order they are written.
    static const juce::Identifier kId;
    static const juce::Identifier kName;
    static const juce::Identifier kVendor;
    static const juce::Identifier kVersion;
    static const juce::Identifier kDesc;
    static const juce::Identifier kCategory;
    static const juce::Identifier kPlatform;
    static const juce::Identifier kFileName;
    static const juce::Identifier kSizeBytes;
    static const juce::Identifier kStoredAt;    // "downloadedAt"
    static const juce::Identifier kSha256;

    static constexpr const char* kRecordFileName = "vault.json";

    /** Prepares the root, decides `available` and runs the start-up recovery. */
    VaultService();
    ~VaultService();

    bool isAvailable() const noexcept                          { return available; }
    const juce::File& getVaultRoot() const noexcept            { return vaultRoot; }

    /** The lines the start-up recovery reported (without the log prefix). */
    const juce::StringArray& getRecoveryMessages() const noexcept { return recoveryMessages; }

    //==============================================================================
    /** Vault root / identity, when the identity is valid, the root is usable and trusted, and no
        other entry differs from the identity only in case. The folder need not exist yet.
        Empty otherwise. Creates the root when it is missing. Any thread. */
    static juce::File getProductVaultDirectory (const juce::String& identity);

    /** The product folder's "vault.json", or an empty file. Any thread. */
    static juce::File getProductMetadataFile (const juce::String& identity);

    /** getProductVaultDirectory for an identity that was checked already. Any thread. */
    static std::optional<hubSecurity::CheckedPath> findProductFolder (const hubSecurity::ProductId& identity);

    /** The record "vault.json" of a product folder that findProductFolder gave. */
    static juce::File getRecordFileIn (const hubSecurity::CheckedPath& productFolder);

    /** Writes the record for an installer already in the product folder ("win" or "mac").
        True when the record was written whole. Any thread. */
    static bool writeProductMetadata (const Product& product, const juce::String& platform,
                                      const juce::File& installer);

    /** writeProductMetadata into the product's folder as findProductFolder gave it. Any thread. */
    static bool writeProductMetadata (const hubSecurity::CheckedPath& productFolder, const Product& product,
                                      const juce::String& platform, const juce::File& installer);

    /** The record's text (multi-line JSON, keys in record order) as writeProductMetadata writes it. */
    static juce::String createRecordText (const Product& product, const juce::String& platform,
                                          const juce::File& installer);

    /** Writes a record file whole through a temporary sibling ending in ".part" (CR LF, UTF-8
        without byte-order mark), through the promotion file seam; a temporary file left by a
        crash is removed by the next start's recovery. Any thread. */
    static bool writeRecordText (const juce::File& record, const juce::String& text);

    //==============================================================================
    /** The vaulted installer of a product, or an empty file when it does not count as vaulted. */
    juce::File getVaultedInstallerPath (const juce::String& identity) const;
    juce::File getVaultedInstallerPath (const hubSecurity::ProductId& identity) const;

    /** One Vaulted instance per product folder that counts, in listing order. */
    std::vector<ProductInstance> getVaultedProducts() const;

    using IntegrityCallback = std::function<void (bool allPassed, juce::StringArray failedIdentities)>;

    /** Hashes every vaulted installer that has an expected digest on a background thread and
        calls back later on the message thread (the callback may be empty), unless the store is
        destroyed first. */
    void verifyVaultIntegrity (IntegrityCallback callback);

    /** Removes a product's folder from the Vault (links are refused, never followed). */
    void deleteFromVault (const juce::String& identity);

    /** Bytes of every file under the root, partial downloads and backups included; 0 when not
        available. */
    juce::int64 getVaultSize() const;

    /** Free bytes on the root's volume; 0 when not available. */
    juce::int64 getAvailableSpace() const;


private:
    juce::File vaultRoot;

    /** The root exists as a directory with trusted ancestry. Fixed by construction. */
    bool available = false;

    /** Lines the start-up recovery reported (without the log prefix), for the main component's
        recovery notice. Fixed by construction. */
    juce::StringArray recoveryMessages;

private:
    HubWorkerThreads integrityWorkers { "ZEVRA Hub Vault integrity" };   // last: stopped first

    JUCE_DECLARE_NON_COPYABLE (VaultService)
};
