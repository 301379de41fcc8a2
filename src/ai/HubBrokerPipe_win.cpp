#include "ai/HubBrokerPipe.h"

bool HubBrokerPipe::createServerPipe (juce::NamedPipe& pipe, const juce::String& pipeName)
{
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
