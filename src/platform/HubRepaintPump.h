#pragma once

/**
    Keeps the hub's windows painting and answering where the framework's message loop would stall.

    On Windows the framework collects repaint requests and hands them to the system only when a
    display reports its vertical blank. Where the display cannot report one (Wine answers every
    wait with "not implemented"), a window shows its first picture and then never changes, however
    it is clicked. There install() flushes the pending repaints once after each message the message
    thread takes from its queue, so every click, progress report or timer callback reaches the
    screen. Where the framework's clock works, it does nothing.

    On Linux the framework's loop wakes when the X connection has something to read. Events that
    one of its own calls read off the connection in passing (a round trip, the check for finished
    paints) sit in Xlib's queue unseen until the next event arrives: a resize or a key could wait
    for ever in a window nobody moves the mouse over. install() notes every event read and, when
    some are left queued, wakes the loop for them.

    Both are driven by the messages themselves: nothing runs while the hub is idle. install() and
    remove() are called on the message thread, after the message manager exists and before it
    goes away; their work runs on the message thread.
*/
struct HubRepaintPump
{
    static void install();
    static void remove();
};
