#pragma once

#include <juce_core/juce_core.h>

/**
    Failures inside the services are values: a juce::Result whose message is the user's sentence.
    Where a success may carry a sentence too (a clean-up that was retained, a rollback's report),
    the operation answers a ResultWithNote.

    The two toOutParameter helpers are for the few public members whose bool + text shape is
    fixed: they word the outcome into the caller's text exactly as those members always did.
*/
struct ResultWithNote
{
    juce::Result result = juce::Result::ok();
    juce::String note;          // only meaningful when result is ok; may be empty

    bool wasOk() const noexcept { return result.wasOk(); }

    static ResultWithNote ok (const juce::String& note = {})        { return { juce::Result::ok(), note }; }
    static ResultWithNote fail (const juce::String& message)        { return { juce::Result::fail (message), {} }; }
};

namespace hubResult
{
    /** True when ok; on failure the message is put into `message` (left alone when ok). */
    inline bool toOutParameter (const juce::Result& result, juce::String& message)
    {
        if (result.failed())
            message = result.getErrorMessage();

        return result.wasOk();
    }

    /** True when ok; `text` becomes the note when ok, the failure's message otherwise. */
    inline bool toOutParameter (const ResultWithNote& outcome, juce::String& text)
    {
        text = outcome.wasOk() ? outcome.note : outcome.result.getErrorMessage();
        return outcome.wasOk();
    }
}
