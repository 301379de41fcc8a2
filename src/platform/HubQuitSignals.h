#pragma once

#include <functional>

/**
    Turns the operating system's polite requests to end the program into the hub's ordinary quit,
    so the broker stops, its descriptor and pipe are removed and nothing is left half-written.

    On Linux these are SIGTERM (logging out, kill, a service manager) and SIGHUP (the terminal
    closed); SIGINT is already the framework's own quit. On Windows the framework receives the
    equivalent window messages itself, and install() does nothing.

    install() and remove() are called on the message thread, after the message manager exists and
    before it goes away. onQuitRequested runs on the message thread, once per signal received.
*/
struct HubQuitSignals
{
    static void install (std::function<void()> onQuitRequested);

    /** Restores the default handling; later signals end the process as they normally would. */
    static void remove();
};
