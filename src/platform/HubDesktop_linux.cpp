#include "platform/HubDesktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    /** The first executable of that name on the PATH, or an empty file. */
    juce::File findProgram (const juce::String& name)
    {
        juce::StringArray folders;
        folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});

        for (const auto& folder : folders)
        {
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (name);

            if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }

        return {};
    }

    juce::File findWine() { return findProgram ("wine"); }
}

juce::String HubDesktop::getRevealLabel() { return "Show in File Manager"; }

bool HubDesktop::canRunWindowsPrograms() { return findWine() != juce::File(); }

juce::String HubDesktop::getWindowsProgramsUnavailableMessage()
{
    return "Wine is needed to run Windows programs on Linux.";
}

bool HubDesktop::startWindowsProgram (const juce::File& executable)
{
    const auto wine = findWine();

    if (! executable.existsAsFile() || wine == juce::File())
        return false;

    // Arguments go to exec directly, so no shell ever reads the path; output is discarded.
    juce::ChildProcess process;
    return process.start (juce::StringArray { wine.getFullPathName(), executable.getFullPathName() }, 0);
}

bool HubDesktop::openMailDraft (const juce::String& mailtoAddress)
{
    const auto opener = findProgram ("xdg-open");

    if (opener == juce::File() || ! mailtoAddress.startsWithIgnoreCase ("mailto:"))
        return false;

    // Without a mail program the opener tries a list of browsers and reports each one it did not
    // find: that goes nowhere, as does anything the mail program prints; the hub says it itself.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    for (const int fd : { 0, 1, 2 })
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    const auto path = opener.getFullPathName();
    const std::string program (path.toRawUTF8()), address (mailtoAddress.toRawUTF8());
    char* argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (address.c_str()), nullptr };

    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (! spawned)
        return false;

    // The opener ends as soon as a desktop hands the draft over. Some mail programs keep it
    // waiting while they run: still busy after ten seconds means a mail program has the draft.
    for (int waited = 0; waited < 10000; waited += 50)
    {
        int status = 0;

        if (::waitpid (pid, &status, WNOHANG) == pid)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;

        if (juce::Thread::currentThreadShouldExit())
            break;

        juce::Thread::sleep (50);
    }

    return true;
}
