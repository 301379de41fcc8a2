#include "ai/HubBrokerPipe.h"

std::unique_ptr<HubBrokerPipe::Connection> HubBrokerPipe::acceptServer (std::unique_ptr<Connection> connection,
                                                                        bool isExpectedServer,
                                                                        ConnectOutcome& outcome, juce::String& failure)
{
    // The token goes only to the process that the descriptor names; anyone else holding the name
    // learns nothing from us.
    if (! isExpectedServer)
    {
        outcome = ConnectOutcome::refused;
        failure = "The broker endpoint is not served by the process its descriptor names.";
        return nullptr;
    }

    outcome = ConnectOutcome::connected;
    failure.clear();
    return connection;
}
