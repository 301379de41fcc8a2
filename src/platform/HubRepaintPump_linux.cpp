#include "platform/HubRepaintPump.h"

// The framework's X types are needed to reach its display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Xlib's hook for reading an event off the wire (declared in Xlibint.h, whose macros clash with
// the framework's names; the wire event is only passed through).
struct _xEvent;
extern "C" Bool (*XESetWireToEvent (Display*, int, Bool (*) (Display*, XEvent*, _xEvent*))) (Display*, XEvent*, _xEvent*);

namespace juce
{
    extern ::Window juce_messageWindowHandle;   // the framework's hidden message window
}

namespace
{
    using WireToEvent = Bool (*) (Display*, XEvent*, _xEvent*);

    Display* hookedDisplay = nullptr;
    Atom wakeAtom = None;
    WireToEvent previousReaders[LASTEvent] {};
    constexpr int firstCoreEvent = 2;   // X's KeyPress (the framework takes over that name)
    std::atomic<bool> checkQueued { false };

    /** Runs on the message thread after events were read. When some of them were read by a call
        other than the framework's event handler (a round trip, or the scan for finished shared
        memory paints), they wait in Xlib's queue while the connection itself has nothing more to
        read, so the message loop does not wake for them: a resize, key or click would then lie
        unhandled until the next event arrives. A message to the framework's own hidden window
        makes the connection readable, and its handler takes everything queued before it. */
    void wakeForQueuedEvents()
    {
        checkQueued = false;

        if (hookedDisplay == nullptr)
            return;

        juce::XWindowSystemUtilities::ScopedXLock lock;

        if (XEventsQueued (hookedDisplay, QueuedAlready) == 0 || juce::juce_messageWindowHandle == 0)
            return;

        XEvent wake {};
        wake.xclient.type = ClientMessage;
        wake.xclient.window = juce::juce_messageWindowHandle;
        wake.xclient.message_type = wakeAtom;
        wake.xclient.format = 32;
        XSendEvent (hookedDisplay, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
        XFlush (hookedDisplay);
    }

    /** Xlib calls this for every core event it reads, with the display locked: it only notes that
        the queue needs a look, once until that look has happened. */
    Bool onEventRead (Display* display, XEvent* event, _xEvent* wire)
    {
        const auto type = reinterpret_cast<const unsigned char*> (wire)[0] & 0x7f;
        const auto previous = type < LASTEvent ? previousReaders[type] : nullptr;
        const auto result = previous != nullptr ? previous (display, event, wire) : False;

        if (! checkQueued.exchange (true))
            juce::MessageManager::callAsync (wakeForQueuedEvents);

        return result;
    }
}

void HubRepaintPump::install()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (hookedDisplay != nullptr)
        return;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    wakeAtom = XInternAtom (display, "ZEVRA_HUB_WAKE", False);

    for (int type = firstCoreEvent; type < GenericEvent; ++type)
        previousReaders[type] = XESetWireToEvent (display, type, onEventRead);

    hookedDisplay = display;
}

void HubRepaintPump::remove()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (hookedDisplay == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;

    for (int type = firstCoreEvent; type < GenericEvent; ++type)
        XESetWireToEvent (hookedDisplay, type, previousReaders[type]);

    hookedDisplay = nullptr;
}
