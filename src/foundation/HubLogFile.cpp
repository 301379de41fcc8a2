#include "foundation/HubLogFile.h"

#include "foundation/HubSecurity.h"
#include "platform/HubPlatform.h"

namespace
{
    bool isKeyCharacter (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '-' || c == '_';
    }

    /** Replaces every run of key characters that follows the marker and is at least minLength
        long (the marker included) by "[redacted]". */
    juce::String redactAfter (const juce::String& line, const juce::String& marker, int minLength, bool ignoreCase)
    {
        juce::String out;
        int from = 0;

        for (;;)
        {
            const auto at = ignoreCase ? line.indexOfIgnoreCase (from, marker) : line.indexOf (from, marker);

            if (at < 0)
                break;

            // A marker inside a longer word ("task-...") is no key.
            if (at > 0 && ! ignoreCase && isKeyCharacter (line[at - 1]))
            {
                out << line.substring (from, at + 1);
                from = at + 1;
                continue;
            }

            auto end = at + marker.length();

            while (end < line.length() && isKeyCharacter (line[end]))
                ++end;

            out << line.substring (from, at);
            out << (end - at >= minLength ? juce::String ("[redacted]") : line.substring (at, end));
            from = end;
        }

        return out + line.substring (from);
    }
}

HubLogFile::HubLogFile (const juce::File& logFolder, juce::int64 limit, Echo echoFunction)
    : folder (logFolder),
      limitBytes (juce::jmax ((juce::int64) 1024, limit)),
      echo (echoFunction != nullptr ? std::move (echoFunction) : Echo (&HubPlatform::echoLogLine))
{
}

HubLogFile::~HubLogFile()
{
    const juce::ScopedLock sl (lock);

    if (stream != nullptr)
        stream->flush();
}

juce::String HubLogFile::redactSecrets (const juce::String& line)
{
    return redactAfter (redactAfter (line, "sk-", 3 + 16, false), "Bearer ", 7 + 8, true);
}

void HubLogFile::logMessage (const juce::String& message)
{
    // One message, one line: a line break inside text from outside (a broker request's id)
    // must not make up lines of its own.
    const auto text = redactSecrets (message).replaceCharacters ("\r\n", "  ");
    echo (text);

    const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S ") + text + "\r\n";

    const juce::ScopedLock sl (lock);

    if (! openLocked())
        return;

    if (stream->getPosition() > 0
        && stream->getPosition() + (juce::int64) line.getNumBytesAsUTF8() > limitBytes)
    {
        rotateLocked();

        if (! openLocked (false))
            return;
    }

    stream->writeText (line, false, false, nullptr);
    stream->flush();    // a line that matters most is often the last one before a crash
}

bool HubLogFile::openLocked (bool mayRotate)
{
    if (stream != nullptr)
        return true;

    if (openFailed)
        return false;

    const auto file = getFile();

    if (! folder.isDirectory() || ! hubSecurity::hasTrustedAncestry (file))
    {
        openFailed = true;
        return false;
    }

    stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        stream = nullptr;
        openFailed = true;
        return false;
    }

    // A log already at its limit from an earlier run starts over.
    if (mayRotate && stream->getPosition() >= limitBytes)
    {
        rotateLocked();
        return openLocked (false);
    }

    return true;
}

void HubLogFile::rotateLocked()
{
    stream = nullptr;

    const auto previous = folder.getChildFile (previousFileName);

    if (hubSecurity::hasTrustedAncestry (previous) && getFile().moveFileTo (previous))
        return;

    // Cannot keep it: start the file over rather than let it grow.
    getFile().deleteFile();
}
