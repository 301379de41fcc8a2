#pragma once

/**
    Keeps the hub's windows painting where the framework's repaint clock never ticks.

    On Windows the framework collects repaint requests and hands them to the system only when a
    display reports its vertical blank. Where the display cannot report one (Wine answers every
    wait with "not implemented"), a window shows its first picture and then never changes, however
    it is clicked. There install() flushes the pending repaints once after each message the message
    thread takes from its queue, so every click, progress report or timer callback reaches the
    screen. It is driven by the messages themselves: nothing runs while the hub is idle. Where the
    framework's clock works, and on Linux (where the framework has a fallback clock of its own),
    install() does nothing.

    install() and remove() are called on the message thread, after the message manager exists and
    before it goes away; the flushes run on the message thread.
*/
struct HubRepaintPump
{
    static void install();
    static void remove();
};
