// The framework's X11 declarations (its display connection and X lock) are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/HubWindowHints.h"

namespace
{
    ::Display* frameworkDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    ::Window nativeWindowOf (juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()) : 0;
    }
}

/*  Two connections, for two reasons. The hint is read on a connection of our own: a reply awaited
    on the framework's connection would pull the framework's pending events into Xlib's queue,
    where its message loop (woken only by the socket) would not see them until the next event
    came. The hint is written on the framework's connection: requests on one connection reach the
    server in order, so the write cannot be overtaken by a hint the framework has just queued. */
struct HubWindowHints::Watcher
{
    Watcher (juce::Component& w, int width, int height) : window (w), minimumWidth (width), minimumHeight (height) {}

    ~Watcher()
    {
        if (watchDisplay == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (watchDisplay));
        XCloseDisplay (watchDisplay);
    }

    enum class Write { always, whenMissing };

    /** `always` where the framework may have queued a hint without the minimum that the server
        has not seen yet (what is read then is the hint before it); `whenMissing` for a hint the
        server already holds, which ends the exchange our own writes start with the watcher. */
    void holdMinimum (Write when)
    {
        watchCurrentWindow();

        auto* display = frameworkDisplay();
        const auto handle = nativeWindowOf (window);

        if (display == nullptr || watchDisplay == nullptr || handle == 0 || handle != watchedWindow)
            return;

        // The hint is in the screen's pixels, as the framework's own constraints are.
        auto* peer = window.getPeer();
        const auto scale = peer->getPlatformScaleFactor();
        const auto width  = juce::roundToInt (minimumWidth * scale);
        const auto height = juce::roundToInt (minimumHeight * scale);

        auto* hints = XAllocSizeHints();

        if (hints == nullptr)
            return;

        long supplied = 0;

        if (XGetWMNormalHints (watchDisplay, handle, hints, &supplied) == 0)
            hints->flags = 0;

        const auto held = (hints->flags & PMinSize) != 0 && hints->min_width == width && hints->min_height == height;

        if (when == Write::always || ! held)
        {
            hints->flags |= PMinSize;
            hints->min_width  = width;
            hints->min_height = height;

            if ((hints->flags & PMaxSize) != 0)
            {
                hints->max_width  = juce::jmax (hints->max_width,  width);
                hints->max_height = juce::jmax (hints->max_height, height);
            }

            // Position and size as the framework writes them now, not as they were read.
            const auto bounds = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds());
            hints->x = bounds.getX();
            hints->y = bounds.getY();
            hints->width  = bounds.getWidth();
            hints->height = bounds.getHeight();

            juce::XWindowSystemUtilities::ScopedXLock xLock;
            XSetWMNormalHints (display, handle, hints);
            XFlush (display);
        }

        XFree (hints);
    }

    /** Follows the window's hint property (property changes are reported to every connection
        that asks, while the framework's connection keeps its own events). A window whose peer
        was recreated is watched anew. */
    void watchCurrentWindow()
    {
        const auto handle = nativeWindowOf (window);

        if (handle == 0 || handle == watchedWindow)
            return;

        if (watchDisplay == nullptr)
        {
            auto* display = frameworkDisplay();

            if (display == nullptr)
                return;

            watchDisplay = XOpenDisplay (XDisplayString (display));

            if (watchDisplay == nullptr)
                return;

            juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (watchDisplay), [this] (int) { takeEvents(); });
        }

        watchedWindow = handle;
        XSelectInput (watchDisplay, watchedWindow, PropertyChangeMask);
        XFlush (watchDisplay);
    }

    void takeEvents()
    {
        bool hintRewritten = false;

        while (XPending (watchDisplay) > 0)
        {
            XEvent event;
            XNextEvent (watchDisplay, &event);

            if (event.type == PropertyNotify && event.xproperty.window == watchedWindow
                && event.xproperty.atom == XA_WM_NORMAL_HINTS && event.xproperty.state == PropertyNewValue)
                hintRewritten = true;
        }

        if (hintRewritten)
            holdMinimum (Write::whenMissing);
    }

    /** The framework drops an idle window's back buffer after 3 s without painting, and sets the
        window's bounds again (hint and all) when its next paint makes a new one. */
    bool paintMayFollowNewBounds()
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto mayFollow = lastPaintMs == 0 || now - lastPaintMs > 2000;
        lastPaintMs = now;
        return mayFollow;
    }

    juce::Component& window;
    const int minimumWidth, minimumHeight;
    ::Display* watchDisplay = nullptr;
    ::Window watchedWindow = 0;
    juce::uint32 lastPaintMs = 0;
};

HubWindowHints::HubWindowHints (juce::Component& window, int minimumWidth, int minimumHeight)
    : watcher (std::make_unique<Watcher> (window, minimumWidth, minimumHeight))
{
    JUCE_ASSERT_MESSAGE_THREAD
}

HubWindowHints::~HubWindowHints() = default;

void HubWindowHints::boundsChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    JUCE_ASSERT_MESSAGE_THREAD
    watcher->holdMinimum (Watcher::Write::always);
}

void HubWindowHints::windowPainted()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (watcher->paintMayFollowNewBounds())
        watcher->holdMinimum (Watcher::Write::always);
}
