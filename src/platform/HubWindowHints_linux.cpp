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

    /** Writes the minimum on the framework's own connection: requests on one connection reach
        the server in order, so it cannot be overtaken by a hint the framework has just queued
        (written on a connection of our own, it could arrive first and be overwritten). */
    void holdMinimum()
    {
        auto* display = frameworkDisplay();
        const auto handle = nativeWindowOf (window);

        if (display == nullptr || handle == 0)
            return;

        // The hint is in the screen's pixels, as the framework's own constraints are.
        const auto scale = window.getPeer()->getPlatformScaleFactor();
        const auto width  = juce::roundToInt (minimumWidth * scale);
        const auto height = juce::roundToInt (minimumHeight * scale);

        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* hints = XAllocSizeHints();

        if (hints == nullptr)
            return;

        long supplied = 0;

        if (XGetWMNormalHints (display, handle, hints, &supplied) == 0)
            hints->flags = 0;

        // Rewritten only when it lacks the minimum: our own write is announced to the watcher
        // too, and must end the exchange there.
        if ((hints->flags & PMinSize) == 0 || hints->min_width != width || hints->min_height != height)
        {
            hints->flags |= PMinSize;
            hints->min_width  = width;
            hints->min_height = height;

            if ((hints->flags & PMaxSize) != 0)
            {
                hints->max_width  = juce::jmax (hints->max_width,  width);
                hints->max_height = juce::jmax (hints->max_height, height);
            }

            XSetWMNormalHints (display, handle, hints);
            XFlush (display);
        }

        XFree (hints);
    }

    /** Follows the window's hint property from a connection of our own (property changes are
        reported to every connection that asks, while the framework's connection keeps its own
        events). A window whose peer was recreated is watched anew. */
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
            holdMinimum();
    }

    juce::Component& window;
    const int minimumWidth, minimumHeight;
    ::Display* watchDisplay = nullptr;
    ::Window watchedWindow = 0;
};

HubWindowHints::HubWindowHints (juce::Component& window, int minimumWidth, int minimumHeight)
    : watcher (std::make_unique<Watcher> (window, minimumWidth, minimumHeight))
{
}

HubWindowHints::~HubWindowHints() = default;

void HubWindowHints::boundsChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    watcher->watchCurrentWindow();
    watcher->holdMinimum();
}
