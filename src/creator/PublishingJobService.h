#pragma once

#include "creator/LocalDraftResult.h"

/**
    Validates the DAW's "creator.preview.draft.save" requests and stores each as a private local
    draft ("<jobId>.json", single-line JSON) in the drafts folder. The source WAV is only read
    (chunk headers within its first MiB), never copied. An existing draft is never overwritten:
    an identical request is answered as a replay, a different one as "job_id_conflict".

    Thread safety: every public operation holds the service lock for its whole run.
    enqueueLocalDraft runs on the broker thread, getDraftCount on the message thread.
*/
class PublishingJobService
{
public:
    static constexpr juce::int64 kMaxRequestBytes = 262144;
    static constexpr juce::int64 kMaxDraftFileBytes = 524288;

    /** Uses roaming app data/"ZEVRA Hub"/"Creator"/"Publish Drafts". */
    PublishingJobService();

    /** Uses any folder (tests). */
    explicit PublishingJobService (const juce::File& draftsFolder);

    /** Validates the request JSON text and stores the draft. Called on the broker thread. */
    LocalDraftResult enqueueLocalDraft (const juce::String& requestJson);

    /** Number of "*.json" files directly in the drafts folder. */
    int getDraftCount() const;

    /** Copies the draft of that jobId to a destination that must not exist yet. */
    bool exportDraft (const juce::String& jobId, const juce::File& destination, juce::String& error) const;

    /** Deletes the draft of that jobId; a missing draft counts as deleted. */
    bool deleteDraft (const juce::String& jobId, juce::String& error);

    const juce::File& getDraftsFolder() const noexcept   { return draftsFolder; }

    /** 32 lower-case hex digits, not all zeros. */
    static bool validJobId (const juce::String& jobId);

    /** The regular-file rule applied to the source WAV and the cover (see creatorFiles). */
    static juce::File canonicalRegularFile (const juce::String& pathText,
                                            const juce::StringArray& lowerCaseExtensions,
                                            juce::int64 maxBytes);

    static juce::File getDefaultDraftsFolder();

private:
    juce::File getDraftFile (const juce::String& jobId) const;

    /** Writes the draft unless a file of that jobId exists: the same payload is a replay
        (`replayed` set), another one a conflict. */
    juce::Result storeDraft (const juce::var& draft, const juce::String& jobId, bool& replayed) const;
    juce::Result copyDraftTo (const juce::String& jobId, const juce::File& destination) const;
    juce::Result removeDraft (const juce::String& jobId);

    juce::File draftsFolder;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PublishingJobService)
};
