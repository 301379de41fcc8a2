/*
 * Windows side of the broker pipe helpers: JUCE's named pipe already ends with its process and its
 * read waits without waking, so each function here is a no-op or a fixed answer.
 */
#include "ai/HubBrokerPipe.h"

bool HubBrokerPipe::createServerPipe (juce::NamedPipe& pipe, const juce::String& pipeName)
{
    // The true makes creation fail when a pipe of this name already exists, so a second server
    // never shares the name.
    return pipe.createNewPipe (pipeName, true);
}

bool HubBrokerPipe::restrictToOwner (const juce::String&)
{
    return true;
}

juce::Array<juce::File> HubBrokerPipe::getPipeFiles (const juce::String&)
{
    return {};
}

juce::String HubBrokerPipe::getInstanceIdentity (const juce::String&)
{
    return {};
}

bool HubBrokerPipe::readsDeliverWholeWrites()
{
    return true;
}

void HubBrokerPipe::removeLeftoverPipe (const juce::String&, juce::int64)
{
}

//==============================================================================
// The framework's Windows pipe read waits on an event without waking: nothing to add.
HubBrokerPipe::IdleWait::IdleWait() = default;
HubBrokerPipe::IdleWait::~IdleWait() = default;
bool HubBrokerPipe::IdleWait::wait (juce::NamedPipe&, const juce::String&, int)   { return true; }
void HubBrokerPipe::IdleWait::wake() {}
