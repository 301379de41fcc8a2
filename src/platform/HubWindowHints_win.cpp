#include "platform/HubWindowHints.h"

// The framework's Windows peer answers WM_GETMINMAXINFO from the window's constrainer on every
// sizing: the minimum is never lost between resizes, and there is nothing to watch.
struct HubWindowHints::Watcher {};

HubWindowHints::HubWindowHints (juce::Component&, int, int) {}
HubWindowHints::~HubWindowHints() = default;
void HubWindowHints::boundsChanged() {}
void HubWindowHints::windowPainted() {}
