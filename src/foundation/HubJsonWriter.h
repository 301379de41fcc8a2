#pragma once

#include <juce_core/juce_core.h>

/**
    The one way the hub writes JSON: files, broker frames, draft requests and OpenAI request
    bodies. The text is the framework's layout (juce::JSON::toString with at most 15 decimal
    places, multi-line or on one line), so stored files keep their form, with the two places
    where the framework's writer leaves JSON mended:

    - U+0007 is written as "\u0007" (the framework writes "\a", an escape JSON does not have);
    - a UTF-16 surrogate that a juce::String holds without its partner (text made from broken
      UTF-16, such as an unpaired surrogate in a Windows file name) is written as "\ufffd":
      a lone surrogate escape is no text, and HubJsonReader refuses it.

    Characters above U+FFFF stay "\u" surrogate-pair escapes, which HubJsonReader reads back as
    the one character. Stateless: any thread.
*/
namespace HubJsonWriter
{
    juce::String toString (const juce::var& value, bool allOnOneLine);
}
