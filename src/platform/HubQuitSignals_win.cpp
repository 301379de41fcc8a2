#include "platform/HubQuitSignals.h"

// A Windows GUI program is asked to end through window messages (WM_CLOSE, WM_QUERYENDSESSION),
// which the framework already turns into systemRequestedQuit.
void HubQuitSignals::install (std::function<void()>) {}
void HubQuitSignals::remove() {}
