#pragma once

// Linux only: runs a test again in a child process that cannot reach any D-Bus session, so every
// Secret Service call fails there. The test body checks isChild() to tell the two runs apart.

namespace WithoutSessionBus
{
    /** True inside the child that expectCurrentTestPassesInChild started. */
    bool isChild();

    /** Runs the current test in a child whose bus address leads nowhere (and without DISPLAY, so
        no bus is launched for it either), and expects that run to pass. */
    void expectCurrentTestPassesInChild();
}
