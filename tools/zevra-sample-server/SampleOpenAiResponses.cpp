/*
 * Builds the status and JSON body for a mocked OpenAI Responses call. The Authorization value is
 * checked first, then the request body. Only a request that passes both gets a completed response,
 * which echoes the request's model and gives fixedAnswer as its single output text. Any failure
 * returns an OpenAI-style error object built by errorBody, and nothing is kept between calls.
 */
#include "SampleOpenAiResponses.h"

namespace
{
    // Wraps the three strings in an object under a top-level "error" key and serialises it on one
    // line. Each DynamicObject is released into a var, which then holds it.
    juce::String errorBody (const juce::String& message, const juce::String& type, const juce::String& code)
    {
        auto error = std::make_unique<juce::DynamicObject>();
        error->setProperty ("message", message);
        error->setProperty ("type", type);
        error->setProperty ("code", code);

        auto root = std::make_unique<juce::DynamicObject>();
        root->setProperty ("error", juce::var (error.release()));
        return juce::JSON::toString (juce::var (root.release()), true);
    }
}

namespace sampleOpenAi
{
    Answer answer (const juce::String& authorizationHeader, const juce::String& requestBody)
    {
        // Splits at the first space, so "Bearer sk-123" gives scheme "Bearer" and key "sk-123".
        // With no space at all the key comes out empty, so a bare "Bearer" is answered as a
        // missing key.
        const auto scheme = authorizationHeader.upToFirstOccurrenceOf (" ", false, false);
        const auto key = authorizationHeader.fromFirstOccurrenceOf (" ", false, false).trim();

        if (! scheme.equalsIgnoreCase ("Bearer") || key.isEmpty())
            return { 401, errorBody ("You didn't provide an API key.", "invalid_request_error", "missing_api_key") };

        // This check comes before the body is read, so a refused key gets 401 even when the body
        // is malformed.
        if (key.startsWith ("sk-bad"))
            return { 401, errorBody ("Incorrect API key provided.", "invalid_request_error", "invalid_api_key") };

        const auto request = juce::JSON::parse (requestBody);
        const auto model = request["model"].toString();

        // Text that is not valid JSON parses to a void var, which fails the object test and ends
        // here with 400.
        if (! (request.isObject() && ! request.isArray()) || model.isEmpty() || ! request["input"].isString())
            return { 400, errorBody ("The request needs a model and an input text.", "invalid_request_error", "invalid_request") };

        auto part = std::make_unique<juce::DynamicObject>();
        part->setProperty ("type", "output_text");
        part->setProperty ("text", fixedAnswer);

        auto message = std::make_unique<juce::DynamicObject>();
        message->setProperty ("type", "message");
        message->setProperty ("role", "assistant");
        message->setProperty ("content", juce::Array<juce::var> { juce::var (part.release()) });

        auto response = std::make_unique<juce::DynamicObject>();
        response->setProperty ("id", "resp_zevra_sample");
        response->setProperty ("object", "response");
        response->setProperty ("status", "completed");
        response->setProperty ("model", model);
        response->setProperty ("output", juce::Array<juce::var> { juce::var (message.release()) });
        return { 200, juce::JSON::toString (juce::var (response.release()), true) };
    }
}
