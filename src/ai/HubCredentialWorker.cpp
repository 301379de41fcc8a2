/*
 * Runs credential-store operations on this object's worker threads and posts each answer back with
 * MessageManager::callAsync, dropping it once the workers' alive flag is cleared. Successful
 * stores and deletes ask the store again whether a key exists, so their answers carry that state.
 */
#include "ai/HubCredentialWorker.h"
#include "platform/HubPlatform.h"

#include <juce_events/juce_events.h>

HubCredentialWorker::HubCredentialWorker (HubCredentialStore& credentialStore)
    : store (credentialStore)
{
}

HubCredentialWorker::~HubCredentialWorker()
{
    workers.stopAll();
}

void HubCredentialWorker::run (std::function<Answer()> operation, Callback onAnswer)
{
    auto alive = workers.getAliveFlag();
    // Held by shared pointer so the worker's lambda and the posted message share one copy of the
    // callback.
    auto callback = std::make_shared<Callback> (std::move (onAnswer));

    const auto post = [alive, callback] (Answer answer)
    {
        juce::MessageManager::callAsync ([alive, callback, answer = std::move (answer)]
        {
            if (alive->load() && *callback)
                (*callback) (answer);
        });
    };

    if (! workers.launch ([post, operation = std::move (operation)] { post (operation()); }))
    {
        Answer failed;
        failed.message = HubCredentialStore::noThreadMessage;
        // Even when no thread starts, the failure is delivered asynchronously, never from inside
        // run.
        post (failed);
    }
}

HubCredentialWorker::Answer HubCredentialWorker::withKeyState (Answer answer)
{
    juce::String ignored;
    // The error text is discarded; keyKnown false tells the caller the follow-up look-up failed.
    answer.keyKnown = store.findOpenAiKey (answer.keyStored, ignored);
    return answer;
}

void HubCredentialWorker::findKey (Callback onAnswer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    run ([this]
    {
        Answer answer;
        answer.ok = store.findOpenAiKey (answer.keyStored, answer.message);
        // A failed look-up says nothing about the key, so keyKnown mirrors ok.
        answer.keyKnown = answer.ok;
        return answer;
    }, std::move (onAnswer));
}

void HubCredentialWorker::storeKey (juce::String key, Callback onAnswer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    run ([this, key = std::move (key)] () mutable
    {
        Answer answer;
        answer.ok = store.storeOpenAiKey (key, answer.message);

        // This is the last holder of the text: overwrite it before it is freed.
        if (key.isNotEmpty())
            HubPlatform::secureZero (key.getCharPointer().getAddress(), key.getNumBytesAsUTF8());

        key.clear();
        // A failed store skips the follow-up look-up, leaving keyKnown false.
        return answer.ok ? withKeyState (answer) : answer;
    }, std::move (onAnswer));
}

void HubCredentialWorker::deleteKey (Callback onAnswer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    run ([this]
    {
        Answer answer;
        answer.ok = store.deleteOpenAiKey (answer.message);
        return answer.ok ? withKeyState (answer) : answer;
    }, std::move (onAnswer));
}
