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

using hubSecurity::PathPromotionTransaction;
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
    bool isAllowedLocation (const juce::String& productId, const juce::File& executable)
    {
        if (! hubSecurity::isValidProductId (productId))
            return false;

        if (! executable.exists() || executable.isSymbolicLink() || HubPlatform::isLinkOrReparsePoint (executable)
            || ! executable.existsAsFile() || ! executable.hasFileExtension ("exe"))
            return false;

        const auto productFolder = hubSecurity::getProductsRoot().getChildFile (productId);

        return productFolder.isDirectory()
            && hubSecurity::hasTrustedAncestry (productFolder)
            && hubSecurity::canonicalContains (productFolder, executable, false)
            && hubSecurity::hasTrustedAncestry (executable);
    }

    /** Commits or rolls back after the record was (or was not) written. */
    bool finalise (PathPromotionTransaction& transaction, bool recorded,
                            const juce::String& recordError, juce::String& message)
    {
        if (recorded)
        {
            juce::String note;

            if (! transaction.commit (note))
            {
                message = note;
                return false;
            }

            if (note.isNotEmpty())
                message << " " << note;

            return true;
        }

        juce::String report;
        const auto restored = transaction.rollbackInternal (report);

        message = "The product was copied, but its atomic install record could not be committed: " + recordError;

        if (restored)
        {
            message << " The previous install was restored.";

            if (report.isNotEmpty())
                message << " " << report;
        }
        else
        {
            message << " " << report;
        }

        return false;
    }

    void runInstallWorker (const juce::String& productId, const juce::File& installer,
                           const AliveFlag& alive, const InstallService::Callback& callback)
    {
        if (! enterWorkflowOrStop())
            return;

        struct WorkflowExit { ~WorkflowExit() { getInstallWorkflowLock().exit(); } } workflow;

        juce::String message;
        juce::File executable;
        PathPromotionTransaction transaction;
        bool ok = false;

        if (! installer.hasFileExtension ("exe;zip"))
        {
            message = InstallService::kUnsupportedType + installer.getFileExtension();
        }
        else if (InstallService::installWindows (productId, installer, message, executable, transaction))
        {
            juce::String recordError;
            const auto recorded = InstallService::recordInstall (productId, executable, recordError);
            ok = finalise (transaction, recorded, recordError, message);
        }

        post (alive, callback, ok, message);
    }
}

//==============================================================================
InstallService::InstallService()
{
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
    const auto alive = installWorkers.getAliveFlag();

    if (! installer.existsAsFile())
    {
        post (alive, callback, false, kInstallerMissing);
        return;
    }

    if (! hubSecurity::isValidProductId (productId))
    {
        post (alive, callback, false, kInvalidIdentity);
        return;
    }

    installWorkers.launch ([productId, installer, alive, callback]
    {
        runInstallWorker (productId, installer, alive, callback);
    });
}

void InstallService::reinstallProduct (const juce::String& productId, const juce::File& installer, Callback callback)
{
    installProduct (productId, installer, std::move (callback));
}

bool InstallService::installWindows (const juce::String& productId, const juce::File& installer,
                                     juce::String& message, juce::File& installedExecutable,
                                     PathPromotionTransaction& transaction)
{
    if (! hubSecurity::isValidProductId (productId))
    {
        message = kInvalidIdentity;
        return false;
    }

    const auto productsRoot = hubSecurity::getProductsRoot();
    const auto destination = productsRoot.getChildFile (productId);

    if (! PromotionFileOps::createFolder (productsRoot))
    {
        message = "Could not create " + productsRoot.getFullPathName();
        return false;
    }

    if (! (productsRoot.isDirectory() && hubSecurity::hasTrustedAncestry (productsRoot)
           && hubSecurity::canonicalContains (productsRoot, destination, true)
           && hubSecurity::hasTrustedAncestry (destination)))
    {
        message = kUntrustedDestination;
        return false;
    }

    if (hubSecurity::hasCaseCollidingEntry (productsRoot, productId))
    {
        message = kCaseColliding;
        return false;
    }

    const auto staging = productsRoot.getChildFile (productId + ".installing-" + juce::Uuid().toString());

    if ((staging.exists() && ! PromotionFileOps::deleteEntry (staging)) || ! PromotionFileOps::createFolder (staging))
    {
        message = kStagingFailed;
        return false;
    }

    auto fail = [&staging, &message] (const juce::String& text)
    {
        PromotionFileOps::deleteEntry (staging);
        message = text;
        return false;
    };

    const auto record = getInstallRecordFile();

    if (installer.hasFileExtension ("zip"))
    {
        juce::String relativePath;

        {
            juce::ZipFile zip (installer);

            if (zip.getNumEntries() == 0)
                return fail (kPackageEmpty);

            for (int i = 0; i < zip.getNumEntries(); ++i)
                if (const auto* entry = zip.getEntry (i); entry != nullptr && isSymbolicLinkEntry (*entry))
                    return fail (kExtractFailed + juce::String ("the package holds a symbolic link (")
                                 + entry->filename + ")");

            // Entry by entry, so that an install whose service is going stops between two.
            for (int i = 0; i < zip.getNumEntries(); ++i)
            {
                if (juce::Thread::currentThreadShouldExit())
                    return fail (kStoppedBeforePromotion);

                const auto result = zip.uncompressEntry (i, staging, true);

                if (result.failed())
                    return fail (kExtractFailed + result.getErrorMessage());
            }
        }

        const auto executables = staging.findChildFiles (juce::File::findFiles, true, "*.exe",
                                                         juce::File::FollowSymlinks::no);

        if (executables.size() != 1)
            return fail (kNotOneExecutable);

        relativePath = executables.getFirst().getRelativePathFrom (staging);

        if (juce::Thread::currentThreadShouldExit())
            return fail (kStoppedBeforePromotion);

        juce::String error;

        if (! transaction.activate (staging, destination, error, record))
            return fail (error);

        installedExecutable = destination.getChildFile (relativePath);
    }
    else
    {
        if (! PromotionFileOps::copyFile (installer, staging.getChildFile (installer.getFileName())))
            return fail (kCopyFailed + destination.getFullPathName());

        if (juce::Thread::currentThreadShouldExit())
            return fail (kStoppedBeforePromotion);

        juce::String error;

        if (! transaction.activate (staging, destination, error, record))
            return fail (error);

        installedExecutable = destination.getChildFile (installer.getFileName());
    }

    message = "Installed to " + destination.getFullPathName() + ".";
    return true;
}

bool InstallService::recordInstall (const juce::String& productId, const juce::File& executable, juce::String& error)
{
    if (! isAllowedLocation (productId, executable))
    {
        error = kInvalidLocation;
        return false;
    }

    const juce::ScopedLock lock (getInstallRecordLock());

    auto root = readInstallRecordFromDisk (getInstallRecordFile());
    auto* object = root.getDynamicObject();

    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString();

        if (name != productId && name.equalsIgnoreCase (productId))
        {
            error = kRecordCaseColliding;
            return false;
        }
    }

    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("path", executable.getFullPathName());
    entry->setProperty ("installedAt", juce::Time::getCurrentTime().toISO8601 (true));
    object->setProperty (productId, juce::var (entry.release()));

    ensureHubDataFolders();

    // Two steps, so a failure can be told apart: the complete temporary sibling is written
    // first (through the failure seam), then renamed over the record in one atomic step.
    const auto file = getInstallRecordFile();
    const auto temporary = PromotionFileOps::temporaryNameFor (file);

    if (! PromotionFileOps::writeTextThroughTemporary (temporary, HubJsonWriter::toString (root, false)))
    {
        temporary.deleteFile();
        error = kRecordWriteFailed;
        return false;
    }

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (temporary.replaceFileIn (file))
            return true;

        // Another program (a virus scanner, an indexer) may hold the record for a moment.
        juce::Thread::sleep (100);
    }

    temporary.deleteFile();
    error = kRecordReplaceFailed;
    return false;
}

juce::File InstallService::findInstalledLocation (const juce::String& productId)
{
    if (! hubSecurity::isValidProductId (productId))
        return {};

    {
        const juce::ScopedLock lock (getInstallRecordLock());
        const auto path = readInstallRecord()[juce::Identifier (productId)]["path"].toString();

        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        {
            const juce::File recorded (path);

            if (isAllowedLocation (productId, recorded))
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
            && isAllowedLocation (productId, candidate))
            return candidate;
    }

    return {};
}

bool InstallService::openInstalledProduct (const juce::String& productId) const
{
    return HubDesktop::startWindowsProgram (findInstalledLocation (productId));
}

bool InstallService::isAllowedInstalledLocation (const juce::String& productId, const juce::File& executable)
{
    return isAllowedLocation (productId, executable);
}

bool InstallService::finalisePromotion (hubSecurity::PathPromotionTransaction& transaction, bool recorded,
                                        const juce::String& recordError, juce::String& message)
{
    return finalise (transaction, recorded, recordError, message);
}
