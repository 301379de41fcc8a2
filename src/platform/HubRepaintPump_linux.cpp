#include "platform/HubRepaintPump.h"

// The framework's Linux windows repaint from the display's refresh rate, or from a timer of its
// own when the rate is unknown: there is always a clock.
void HubRepaintPump::install() {}
void HubRepaintPump::remove() {}
