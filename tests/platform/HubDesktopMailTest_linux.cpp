// Handing a mailto: draft to the desktop's opener: the answer follows the opener's exit status,
// the address reaches it as one argument that no shell reads, and nothing it prints reaches the
// hub's own output.

#include <gtest/gtest.h>

#include "platform/HubDesktop.h"
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    /** PATH set to one folder for the lifetime of the object. */
    struct ScopedPath
    {
        // Replaces PATH with this one folder, so the only xdg-open the code under test can find by
        // name is the fake written there, or none at all when a case writes no script.
        explicit ScopedPath (const juce::File& folder)
        {
            if (const char* old = std::getenv ("PATH"))
                saved = old;
            ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
        }
        // Puts the saved PATH back on scope exit, so later tests in this process find their usual
        // tools again.
        ~ScopedPath() { ::setenv ("PATH", saved.c_str(), 1); }
        std::string saved;
    };

    /** Standard output and error of this process go into a file while the object lives. */
    struct CapturedOutput
    {
        // Redirects file descriptors 1 and 2 rather than the C++ streams, so output from a child
        // process that inherits them lands in the file as well.
        explicit CapturedOutput (const juce::File& file)
        {
            // Flushes stdio buffers before redirecting, so text this process wrote earlier is not
            // written into the file and mistaken for the opener's.
            std::fflush (nullptr);
            // Duplicates of the original descriptors are kept so the destructor can point 1 and 2
            // back at them.
            savedOut = ::dup (1);
            savedErr = ::dup (2);
            const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2 (fd, 1);
            ::dup2 (fd, 2);
            ::close (fd);
        }
        ~CapturedOutput()
        {
            // Flushes again before restoring, so anything buffered during the capture goes to the
            // file and not to the restored terminal.
            std::fflush (nullptr);
            ::dup2 (savedOut, 1);
            ::dup2 (savedErr, 2);
            ::close (savedOut);
            ::close (savedErr);
        }
        int savedOut = -1, savedErr = -1;
    };
}

// Each case writes a fake xdg-open that saves its first argument, prints noise on both streams and
// then runs the case's exit command. openMailDraft's result must match the case, the captured
// output must stay empty, and the fake may only have run for a mailto: address.
TEST (HubDesktopMail, TheOpenersAnswerDecidesAndItsNoiseGoesNowhere)
{
    struct Case
    {
        const char* name;
        const char* opener;     // the fake opener's script body; nullptr: none on the PATH
        const char* address;
        bool opened;
    };

    // What a desktop without a mail program prints, as the opener's fallback tries browsers.
    const char* noise = "echo 'xdg-open: no method available for opening' >&2; "
                        "echo '/usr/bin/xdg-open: 882: www-browser: not found' >&2; "
                        "echo 'firefox: not found'; ";

    // The last case's opener would exit 0, so a false result there comes from the address alone;
    // the check on received then shows that the opener never started.
    const Case cases[] = {
        { "a mail program takes it", "exit 0", "mailto:hello@zevra.example?subject=Hi", true },
        { "no handler: browsers tried", "exit 3", "mailto:hello@zevra.example?subject=Hi", false },
        { "the opener fails", "exit 4", "mailto:hello@zevra.example?subject=Hi", false },
        { "no opener installed", nullptr, "mailto:hello@zevra.example?subject=Hi", false },
        { "not a mail address", "exit 0", "file:///etc/passwd", false },
    };

    for (const auto& c : cases)
    {
        ScopedTempFolder folder ("desktop-mail");
        const auto bin = folder / "bin";
        ASSERT_TRUE (bin.createDirectory());
        const auto received = folder / "received";

        if (c.opener != nullptr)
        {
            const auto script = bin.getChildFile ("xdg-open");
            // printf '%s' writes $1 without adding a newline, so the saved argument can be
            // compared as an exact string.
            ASSERT_TRUE (script.replaceWithText (juce::String ("#!/bin/sh\nprintf '%s' \"$1\" > '")
                                                 + received.getFullPathName() + "'\n" + noise + c.opener + "\n", false, false, "\n"));
            ASSERT_TRUE (script.setExecutePermission (true));
        }

        const auto output = folder / "output";
        bool opened = false;
        {
            // Both guards live only inside this block, so PATH and the descriptors are restored
            // before any EXPECT below prints a message.
            ScopedPath path (bin);
            CapturedOutput capture (output);
            opened = HubDesktop::openMailDraft (c.address);
        }

        EXPECT_EQ (opened, c.opened) << c.name;
        // An empty file shows that nothing the opener printed on stdout or stderr reached this
        // process's own descriptors.
        EXPECT_EQ (output.loadFileAsString(), juce::String()) << c.name << ": the opener's output reached the hub's";

        if (c.opener != nullptr && juce::String (c.address).startsWith ("mailto:"))
            EXPECT_EQ (received.loadFileAsString(), juce::String (c.address)) << c.name;
        else
            EXPECT_FALSE (received.exists()) << c.name << ": the opener ran";
    }
}

TEST (HubDesktopMail, TheAddressReachesTheOpenerAsOneArgumentNoShellReads)
{
    ScopedTempFolder folder ("desktop-mail-args");
    const auto bin = folder / "bin";
    ASSERT_TRUE (bin.createDirectory());
    const auto received = folder / "received";
    const auto planted = folder / "planted";
    const auto script = bin.getChildFile ("xdg-open");
    // The fake prints its argument count and then each argument, each followed by '|'. An address
    // passed as exactly one argument therefore reads "1|" + address + "|".
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + received.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));

    // The address holds a closing quote, ';', $( ) and backquotes. If any shell parsed it, a touch
    // would create the planted file, and splitting on spaces would raise the argument count above
    // one.
    const juce::String address = "mailto:a@b.example?subject=x'; touch " + planted.getFullPathName()
                               + "; echo $(touch " + planted.getFullPathName() + ") `id`&body=\"two words\"";
    {
        ScopedPath path (bin);
        EXPECT_TRUE (HubDesktop::openMailDraft (address));
    }

    EXPECT_EQ (received.loadFileAsString(), "1|" + address + "|");
    EXPECT_FALSE (planted.exists());
}
