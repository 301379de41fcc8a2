/*
 * Names each State enumerator by its own spelling; the static_assert ties the enum's size to a
 * four-byte integer.
 */
#include "catalogue/ProductInstance.h"

static_assert (sizeof (ProductInstance::State) == 4, "the state is stored as a 32-bit integer");

juce::String ProductInstance::getStateName (State state)
{
    switch (state)
    {
        case State::NotInstalled:    return "NotInstalled";
        case State::Downloading:     return "Downloading";
        case State::Vaulted:         return "Vaulted";
        case State::Installing:      return "Installing";
        case State::Installed:       return "Installed";
        case State::UpdateAvailable: return "UpdateAvailable";
    }

    // Reached only for a value outside the enumerators, giving for example "State 9".
    return "State " + juce::String ((int) state);
}
