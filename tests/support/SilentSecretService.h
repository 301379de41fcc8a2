#pragma once

// Linux only: a Secret Service that accepts every call and never answers, on a private D-Bus of
// its own (the program zevra-silent-secret-service). Point a child process's
// DBUS_SESSION_BUS_ADDRESS at getBusAddress() and every keyring call there hangs.

#include <juce_core/juce_core.h>

class SilentSecretService
{
public:
    /** Starts the service and waits until it owns the Secret Service name. */
    SilentSecretService();

    /** Ends the service and its bus. */
    ~SilentSecretService();

    bool isRunning() const                { return address.isNotEmpty(); }
    juce::String getBusAddress() const    { return address; }

    /** Where the calls are written (to read them from another process). */
    juce::File getCallLog() const         { return callLog.getFile(); }

    /** Runs the current test again in a child whose session bus is this service's, with the
        keyring time limit shortened to `timeLimitMs` (0: the store's own), and expects that run to
        pass (see WithoutSessionBus: the test body checks isChild()). */
    void expectCurrentTestPassesInChild (int timeLimitMs) const;

    /** In that child: the calls the service has swallowed so far. */
    static juce::String getCallsReceivedInChild();

    /** The program itself, for tests that start it on their own. */
    static juce::File getProgram();

private:
    juce::TemporaryFile callLog;
    juce::ChildProcess process;
    juce::String address;

    JUCE_DECLARE_NON_COPYABLE (SilentSecretService)
};
