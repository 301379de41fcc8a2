/*
 * Gives Windows an empty guard whose claim() always answers true, leaving single instances to
 * JUCE.
 */
#include "platform/HubInstanceGuard.h"

struct HubInstanceGuard::Impl {};

bool HubInstanceGuard::frameworkHandlesSingleInstance() { return true; }

HubInstanceGuard::HubInstanceGuard() = default;
HubInstanceGuard::~HubInstanceGuard() = default;

bool HubInstanceGuard::claim (std::function<void()>)
{
    return true;
}
