#include "vault/InstallService.h"

#include "foundation/DiskSnapshot.h"
#include "foundation/HubDataPaths.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"
#include "platform/HubDesktop.h"
#include "platform/HubPlatform.h"
#include "vault/PromotionFileOps.h"

using hubSecurity::CheckedPath;
using hubSecurity::PathPromotionTransaction;
using hubSecurity::ProductId;
using hubSecurity::PromotionFileOps;

namespace
{
    // Only an install worker whose service is being destroyed ends with it; nobody sees it.
    const char* const kStoppedBeforePromotion = "The install was stopped because ZEVRA Hub is closing.";

    // Installs run one at a time; the record lock is always taken after the workflow lock.
    juce::CriticalSection& getInstallWorkflowLock()
    {
        static juce::CriticalSection installWorkflowLock;
        return installWorkflowLock;
    }

    juce::CriticalSection& getInstallRecordLock()
    {
        static juce::CriticalSection installRecordLock;
        return installRecordLock;
    }

    using AliveFlag = std::shared_ptr<const std::atomic<bool>>;

    /** The flag is read on the message thread, where the service is destroyed too. */
    void post (const AliveFlag& alive, const InstallService::Callback& callback, bool ok, const juce::String& message)
    {
        if (callback)
            juce::MessageManager::callAsync ([alive, callback, ok, message]
            {
                if (alive->load())
                    callback (ok, message);
            });
    }

    /** Waits for the process-wide workflow lock, but gives up when the worker is told to stop. */
    bool enterWorkflowOrStop()
    {
        auto& lock = getInstallWorkflowLock();

        while (! lock.tryEnter())
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }

    /** The record's object, or a new empty one when it is missing, unreadable or not an object. */
    juce::var readInstallRecordFromDisk (const juce::File& file)
    {
        if (file.existsAsFile())
        {
            auto parsed = HubJsonReader::parseFile (file);

            if (HubJsonReader::isObject (parsed))
                return parsed;
        }

        return juce::var (new juce::DynamicObject());
    }

    /** The record as one object for reading; within a DiskSnapshot the first reading is shared.
        Writers read with readInstallRecordFromDisk, into an object of their own. */
    juce::var readInstallRecord()
    {
        const auto file = InstallService::getInstallRecordFile();

        if (auto* snapshot = DiskSnapshot::current())
            return snapshot->remember ("install record:" + file.getFullPathName(),
                                       [&file] { return readInstallRecordFromDisk (file); });

        return readInstallRecordFromDisk (file);
    }

    /** ZIP symbolic-link entries carry the Unix S_IFLNK type in the high half of their external
        attributes. JUCE would create such links on extraction, and a later entry could then be
        written through one to anywhere on disk. */
    bool isSymbolicLinkEntry (const juce::ZipFile::ZipEntry& entry)
    {
        constexpr juce::uint32 kTypeMask = 0170000, kLinkType = 0120000;
        return entry.isSymbolicLink || ((entry.externalFileAttributes >> 16) & kTypeMask) == kLinkType;
    }

    /** True only for an existing, non-link ".exe" file inside the product's own folder, with no
        link or reparse point on its way. */
    bool isAllowedLocation (const ProductId& productId, const juce::File& executable)
    {
        if (! executable.exists() || executable.isSymbolicLink() || HubPlatform::isLinkOrReparsePoint (executable)
            || ! executable.existsAsFile() || ! executable.hasFileExtension ("exe"))
            return false;

        const auto productFolder = hubSecurity::getProductsRoot().getChildFile (productId.toString());

        return productFolder.isDirectory()
            && hubSecurity::hasTrustedAncestry (productFolder)
            && hubSecurity::canonicalContains (productFolder, executable, false)
            && hubSecurity::hasTrustedAncestry (executable);
    }

    bool isAllowedLocation (const juce::String& productId, const juce::File& executable)
    {
        const auto checked = hubSecurity::checkProductId (productId);
        return checked.has_value() && isAllowedLocation (*checked, executable);
    }

    /** Commits after the record was written, else rolls back; the note is what the user reads
        after the "Installed to …" sentence. */
    ResultWithNote finishPromotion (PathPromotionTransaction& transaction, const juce::Result& recordWritten)
    {
        if (recordWritten.wasOk())
            return transaction.commitPayload();

        const auto rollback = transaction.restorePrevious();
        auto message = "The product was copied, but its atomic install record could not be committed: "
                     + recordWritten.getErrorMessage();

        if (rollback.wasOk())
        {
            message << " The previous install was restored.";

            if (rollback.note.isNotEmpty())
                message << " " << rollback.note;
        }
        else
        {
            message << " " << rollback.result.getErrorMessage();
        }

        return ResultWithNote::fail (message);
    }

    /** The product's folder under the Products root (created when missing), when the root and the
        folder pass the path rules and no other entry differs from it only in case. */
    juce::Result findDestination (const ProductId& productId, std::optional<CheckedPath>& destination)
    {
        const auto productsRoot = hubSecurity::getProductsRoot();

        if (! PromotionFileOps::createFolder (productsRoot))
            return juce::Result::fail ("Could not create " + productsRoot.getFullPathName());

        destination = hubSecurity::checkContainedPath (productsRoot, productsRoot.getChildFile (productId.toString()), true);

        if (! destination.has_value())
            return juce::Result::fail (InstallService::kUntrustedDestination);

        if (hubSecurity::hasCaseCollidingEntry (productsRoot, productId))
            return juce::Result::fail (InstallService::kCaseColliding);

        return juce::Result::ok();
    }

    /** Extracts a Windows package into the staging folder; the relative path of its one
        executable comes back in relativePath. */
    juce::Result extractPackage (const juce::File& installer, const juce::File& staging, juce::String& relativePath)
    {
        {
            juce::ZipFile zip (installer);

            if (zip.getNumEntries() == 0)
                return juce::Result::fail (InstallService::kPackageEmpty);

            for (int i = 0; i < zip.getNumEntries(); ++i)
                if (const auto* entry = zip.getEntry (i); entry != nullptr && isSymbolicLinkEntry (*entry))
                    return juce::Result::fail (InstallService::kExtractFailed
                                               + juce::String ("the package holds a symbolic link (")
                                               + entry->filename + ")");

            // Entry by entry, so that an install whose service is going stops between two.
            for (int i = 0; i < zip.getNumEntries(); ++i)
            {
                if (juce::Thread::currentThreadShouldExit())
                    return juce::Result::fail (kStoppedBeforePromotion);

                const auto result = zip.uncompressEntry (i, staging, true);

                if (result.failed())
                    return juce::Result::fail (InstallService::kExtractFailed + result.getErrorMessage());
            }
        }

        const auto executables = staging.findChildFiles (juce::File::findFiles, true, "*.exe",
                                                         juce::File::FollowSymlinks::no);

        if (executables.size() != 1)
            return juce::Result::fail (InstallService::kNotOneExecutable);

        relativePath = executables.getFirst().getRelativePathFrom (staging);
        return juce::Result::ok();
    }

    /** Puts the product folder in place (activated, not committed): ok with "Installed to …" as
        the note and the executable's final path, or the reason. */
    ResultWithNote placeProduct (const ProductId& productId, const juce::File& installer,
                                 juce::File& installedExecutable, PathPromotionTransaction& transaction)
    {
        std::optional<CheckedPath> destination;

        if (const auto refused = findDestination (productId, destination); refused.failed())
            return { refused, {} };

        const auto staging = hubSecurity::getProductsRoot().getChildFile (productId.toString() + ".installing-" + juce::Uuid().toString());

        if ((staging.exists() && ! PromotionFileOps::deleteEntry (staging)) || ! PromotionFileOps::createFolder (staging))
            return ResultWithNote::fail (InstallService::kStagingFailed);

        juce::String relativePath = installer.getFileName();
        auto staged = juce::Result::ok();

        if (installer.hasFileExtension ("zip"))
            staged = extractPackage (installer, staging, relativePath);
        else if (! PromotionFileOps::copyFile (installer, staging.getChildFile (installer.getFileName())))
            staged = juce::Result::fail (InstallService::kCopyFailed + destination->getFullPathName());

        if (staged.wasOk() && juce::Thread::currentThreadShouldExit())
            staged = juce::Result::fail (kStoppedBeforePromotion);

        if (staged.wasOk())
            staged = transaction.activatePayload (staging, *destination, InstallService::getInstallRecordFile());

        if (staged.failed())
        {
            PromotionFileOps::deleteEntry (staging);
            return { staged, {} };
        }

        installedExecutable = destination->getFile().getChildFile (relativePath);
        return ResultWithNote::ok ("Installed to " + destination->getFullPathName() + ".");
    }

    /** Records the executable for the identity in "installed.json", other entries kept. The
        location is looked at on disk right before it is recorded: the record is trusted later. */
    juce::Result writeInstallRecord (const ProductId& productId, const juce::File& executable)
    {
        if (! isAllowedLocation (productId, executable))
            return juce::Result::fail (InstallService::kInvalidLocation);

        const juce::ScopedLock lock (getInstallRecordLock());

        auto root = readInstallRecordFromDisk (InstallService::getInstallRecordFile());
        auto* object = root.getDynamicObject();

        for (const auto& property : object->getProperties())
        {
            const auto name = property.name.toString();

            if (name != productId.toString() && name.equalsIgnoreCase (productId))
                return juce::Result::fail (InstallService::kRecordCaseColliding);
        }

        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("path", executable.getFullPathName());
        entry->setProperty ("installedAt", juce::Time::getCurrentTime().toISO8601 (true));
        object->setProperty (productId.toString(), juce::var (entry.release()));

        ensureHubDataFolders();

        // Two steps, so a failure can be told apart: the complete temporary sibling is written
        // first (through the failure seam), then renamed over the record in one atomic step.
        const auto file = InstallService::getInstallRecordFile();
        const auto temporary = PromotionFileOps::temporaryNameFor (file);

        if (! PromotionFileOps::writeTextThroughTemporary (temporary, HubJsonWriter::toString (root, false)))
        {
            temporary.deleteFile();
            return juce::Result::fail (InstallService::kRecordWriteFailed);
        }

        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (temporary.replaceFileIn (file))
                return juce::Result::ok();

            // Another program (a virus scanner, an indexer) may hold the record for a moment.
            juce::Thread::sleep (100);
        }

        temporary.deleteFile();
        return juce::Result::fail (InstallService::kRecordReplaceFailed);
    }

    void runInstallWorker (const ProductId& productId, const juce::File& installer,
                           const AliveFlag& alive, const InstallService::Callback& callback)
    {
        if (! enterWorkflowOrStop())
            return;

        struct WorkflowExit { ~WorkflowExit() { getInstallWorkflowLock().exit(); } } workflow;

        if (! installer.hasFileExtension ("exe;zip"))
        {
            post (alive, callback, false, InstallService::kUnsupportedType + installer.getFileExtension());
            return;
        }

        juce::File executable;
        PathPromotionTransaction transaction;
        const auto placed = placeProduct (productId, installer, executable, transaction);

        if (! placed.wasOk())
        {
            post (alive, callback, false, placed.result.getErrorMessage());
            return;
        }

        const auto finished = finishPromotion (transaction, writeInstallRecord (productId, executable));

        if (! finished.wasOk())
        {
            post (alive, callback, false, finished.result.getErrorMessage());
            return;
        }

        auto message = placed.note;

        if (finished.note.isNotEmpty())
            message << " " << finished.note;

        post (alive, callback, true, message);
    }
}

//==============================================================================
InstallService::InstallService()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto productsRoot = hubSecurity::getProductsRoot();

    if (productsRoot.isDirectory() && hubSecurity::hasTrustedAncestry (productsRoot))
        PathPromotionTransaction::recoverDirectory (productsRoot, getInstallRecordFile(), recoveryMessages);

    for (const auto& line : recoveryMessages)
        juce::Logger::writeToLog ("[INSTALL RECOVERY] " + line);
}

InstallService::~InstallService()
{
    // Results find the service gone; waiting installs give up; a running one stops at its next
    // step (or finishes a promotion it has begun) and is joined.
    installWorkers.stopAll();
}

juce::File InstallService::getInstallRecordFile()
{
    return hubSecurity::getHubDataFolder().getChildFile (hubDataPaths::installRecordsFile);
}

void InstallService::installProduct (const juce::String& productId, const juce::File& installer, Callback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto alive = installWorkers.getAliveFlag();

    if (! installer.existsAsFile())
    {
        post (alive, callback, false, kInstallerMissing);
        return;
    }

    const auto identity = hubSecurity::checkProductId (productId);

    if (! identity.has_value())
    {
        post (alive, callback, false, kInvalidIdentity);
        return;
    }

    installWorkers.launch ([identity = *identity, installer, alive, callback]
    {
        runInstallWorker (identity, installer, alive, callback);
    });
}

void InstallService::reinstallProduct (const juce::String& productId, const juce::File& installer, Callback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    installProduct (productId, installer, std::move (callback));
}

bool InstallService::installWindows (const juce::String& productId, const juce::File& installer,
                                     juce::String& message, juce::File& installedExecutable,
                                     PathPromotionTransaction& transaction)
{
    const auto identity = hubSecurity::checkProductId (productId);

    if (! identity.has_value())
    {
        message = kInvalidIdentity;
        return false;
    }

    const auto placed = placeProduct (*identity, installer, installedExecutable, transaction);
    message = placed.wasOk() ? placed.note : placed.result.getErrorMessage();
    return placed.wasOk();
}

bool InstallService::recordInstall (const juce::String& productId, const juce::File& executable, juce::String& error)
{
    const auto identity = hubSecurity::checkProductId (productId);

    if (! identity.has_value())
    {
        error = kInvalidLocation;
        return false;
    }

    return hubResult::toOutParameter (writeInstallRecord (*identity, executable), error);
}

juce::File InstallService::findInstalledLocation (const juce::String& productId)
{
    const auto identity = hubSecurity::checkProductId (productId);

    if (! identity.has_value())
        return {};

    {
        const juce::ScopedLock lock (getInstallRecordLock());
        const auto path = readInstallRecord()[juce::Identifier (productId)]["path"].toString();

        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        {
            const juce::File recorded (path);

            if (isAllowedLocation (*identity, recorded))
                return recorded;
        }
    }

    const auto productFolder = hubSecurity::getProductsRoot().getChildFile (productId);

    if (! productFolder.isDirectory())
        return {};

    const auto spaced = productId.replaceCharacter ('-', ' ');

    for (const auto& candidate : productFolder.findChildFiles (juce::File::findFiles, true, "*.exe",
                                                               juce::File::FollowSymlinks::no))
    {
        const auto stem = candidate.getFileNameWithoutExtension();

        if ((stem.equalsIgnoreCase (productId) || stem.equalsIgnoreCase (spaced))
            && isAllowedLocation (*identity, candidate))
            return candidate;
    }

    return {};
}

bool InstallService::openInstalledProduct (const juce::String& productId) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    return HubDesktop::startWindowsProgram (findInstalledLocation (productId));
}

bool InstallService::isAllowedInstalledLocation (const juce::String& productId, const juce::File& executable)
{
    return isAllowedLocation (productId, executable);
}

bool InstallService::finalisePromotion (hubSecurity::PathPromotionTransaction& transaction, bool recorded,
                                        const juce::String& recordError, juce::String& message)
{
    const auto finished = finishPromotion (transaction, recorded ? juce::Result::ok() : juce::Result::fail (recordError));

    if (! finished.wasOk())
        message = finished.result.getErrorMessage();
    else if (finished.note.isNotEmpty())
        message << " " << finished.note;

    return finished.wasOk();
}
