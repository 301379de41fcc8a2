#pragma once

#include <juce_core/juce_core.h>

/** What PublishingJobService::enqueueLocalDraft answers; the broker copies it into its reply. */
struct LocalDraftResult
{
    bool ok = false;                 // stored now, or by an earlier identical request
    bool idempotentReplay = false;   // an identical draft already existed
    juce::String jobId;              // the request's "jobId" as text, taken before validation
    juce::String error;              // machine-readable code, empty on success
};
