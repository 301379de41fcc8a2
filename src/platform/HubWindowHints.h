#pragma once

#include <memory>

namespace juce { class Component; }

/**
    Keeps the window manager told the smallest content a top-level window may be given.

    On Windows the framework answers the system's sizing question (WM_GETMINMAXINFO) from the
    window's constrainer every time, so nothing more is needed there. On Linux the framework's
    X11 code writes the minimum into the window's size hint only when a configure event arrives,
    and every bounds change it makes itself replaces the whole hint with a position and size
    alone: its own resizes do, and so does the first paint after it has dropped an idle window's
    back buffer (three seconds without painting), when the window's bounds are set again. This
    object puts the minimum back each time, keeping every other field the hint carries: at once
    when told of a bounds change or of a paint that may have followed such a dropped buffer, and
    whenever the hint is rewritten behind its back (it watches the window's property changes on a
    display connection of its own, driven by the message loop: nothing runs while the hint is
    left alone).

    Create, use and destroy it on the message thread; it must not outlive the window.
*/
class HubWindowHints
{
public:
    /** The content of `window` (its peer's client area, in the component's logical pixels) is
        never to be made smaller than minimumWidth x minimumHeight. Nothing happens until the
        window is on the desktop and boundsChanged is called. */
    HubWindowHints (juce::Component& window, int minimumWidth, int minimumHeight);
    ~HubWindowHints();

    /** Puts the minimum back into the hint now. Call after each bounds change of the window (its
        resized() and moved()) and once it is on the desktop; a window without a peer is left
        alone. */
    void boundsChanged();

    /** Call as each paint of the window starts, before its children paint. After
        a pause long enough for the framework to have dropped the window's back buffer, the paint
        came right after the framework set the bounds again: the minimum is put back before that
        hint ever reaches the window manager on its own. Other paints cost nothing. */
    void windowPainted();

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher;

    HubWindowHints (const HubWindowHints&) = delete;
    HubWindowHints& operator= (const HubWindowHints&) = delete;
};
