#pragma once

#include <juce_core/juce_core.h>

/**
    A stand-in for the OpenAI Responses endpoint, so a key can be saved and tested on a machine
    without internet: any well-formed request with a bearer key gets a fixed short answer, except
    that a key beginning with "sk-bad" is refused as OpenAI refuses an unknown key (401).

    The key is only compared, never kept, printed or echoed. Pure functions: any thread.
*/
namespace sampleOpenAi
{
    /** Where the hub's OpenAI client posts its requests. */
    inline constexpr const char* responsesPath = "/v1/responses";

    /** The output text of every accepted request. */
    inline constexpr const char* fixedAnswer = "OK";

    struct Answer
    {
        int status = 200;
        juce::String jsonBody;
    };

    /** The answer to a POST with this Authorization header value and this body. */
    Answer answer (const juce::String& authorizationHeader, const juce::String& requestBody);
}
