#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "platform/HubWorkerThreads.h"
#include "vault/PathPromotionTransaction.h"

#include <functional>

/**
    Installs a product from its vaulted installer into its own folder under the Products root
    (local app data/"ZEVRA"/"Products"/identity), records the product's executable in
    "installed.json", finds that executable again later and starts it. Installs never touch the
    network. The new product folder is put in place together with the new record through a
    promotion transaction, so a failed install leaves the previous installation in force.

    A Windows package is a ZIP holding exactly one executable anywhere inside (and no symbolic
    links); any other installer must be an ".exe", which is copied, never run.

    Threading: the constructor and the entry points are for the message thread; installs run on
    "ZEVRA Hub install worker" threads that the service owns, one after another (a process-wide
    workflow lock), and their callbacks come back on the message thread, never after the service
    is gone. The static operations may be called from any thread; the install record is read and
    written under a process-wide record lock, always taken after the workflow lock.

    Destruction: results find the service gone first; then every worker is told to stop - one
    still waiting for the workflow lock gives up, a running one stops before its next archive
    entry or before the promotion, while one that has begun its promotion finishes it (a few
    renames and the record), so no install is left half-done - and every worker is joined. The
    destructor therefore returns within the time of one archive entry or file copy, typically
    milliseconds.
*/
class InstallService
{
public:
    /** (ok, message for the user). */
    using Callback = std::function<void (bool, const juce::String&)>;

    /** Settles any interrupted install left under the Products root ("[INSTALL RECOVERY] " lines
        in the log; the lines that need attention are kept in getRecoveryMessages). */
    InstallService();
    ~InstallService();

    void installProduct (const juce::String& productId, const juce::File& installer, Callback callback);
    void reinstallProduct (const juce::String& productId, const juce::File& installer, Callback callback);

    /** Puts the installed product folder in place (activated, not yet committed): true with
        "Installed to …" in message and the executable's final path, or false with the reason. */
    static bool installWindows (const juce::String& productId, const juce::File& installer,
                                juce::String& message, juce::File& installedExecutable,
                                hubSecurity::PathPromotionTransaction& transaction);

    /** Records the executable for the identity in "installed.json" (other entries kept). */
    static bool recordInstall (const juce::String& productId, const juce::File& executable, juce::String& error);

    /** The recorded executable when it is still allowed, else the first allowed "<identity>.exe"
        or "<identity with blanks>.exe" (any case) found in the product folder, else empty. */
    static juce::File findInstalledLocation (const juce::String& productId);

    /** Starts the installed executable without arguments; false when there is none or it did not start. */
    bool openInstalledProduct (const juce::String& productId) const;

    const juce::StringArray& getRecoveryMessages() const noexcept { return recoveryMessages; }

    /** "installed.json" in the hub data folder. */
    static juce::File getInstallRecordFile();

    /** True only for an existing, non-link ".exe" inside the product's own folder under the
        Products root, with no link or reparse point on its way. Any thread. */
    static bool isAllowedInstalledLocation (const juce::String& productId, const juce::File& executable);

    /** Commits the promotion when the record was written, else rolls it back, and words the
        outcome into message. Called by the install worker. */
    static bool finalisePromotion (hubSecurity::PathPromotionTransaction& transaction, bool recorded,
                                   const juce::String& recordError, juce::String& message);

    // Exact texts the callbacks carry.
    static constexpr const char* kInstallerMissing    = "Installer not found in the vault. Download it first.";
    static constexpr const char* kInvalidIdentity     = "The product identity is invalid.";
    static constexpr const char* kUnsupportedType     = "Unsupported installer type for Windows: ";
    static constexpr const char* kUntrustedDestination = "The product destination has untrusted symlink/reparse ancestry.";
    static constexpr const char* kCaseColliding       = "A case-colliding product install directory already exists.";
    static constexpr const char* kStagingFailed       = "Could not create a temporary install directory.";
    static constexpr const char* kPackageEmpty        = "The Windows package is empty or corrupt.";
    static constexpr const char* kExtractFailed       = "Could not extract the Windows package: ";
    static constexpr const char* kNotOneExecutable    = "The Windows package must contain exactly one application executable.";
    static constexpr const char* kCopyFailed          = "Could not copy the installer to ";
    static constexpr const char* kInvalidLocation     = "Invalid product identity or installed location.";
    static constexpr const char* kRecordCaseColliding = "A case-colliding product identity already exists in the install record.";
    static constexpr const char* kRecordWriteFailed   = "Could not write the temporary install record.";
    static constexpr const char* kRecordReplaceFailed = "Could not atomically replace the install record.";

private:
    juce::StringArray recoveryMessages;
    HubWorkerThreads installWorkers { "ZEVRA Hub install worker" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallService)
};
