// The reading side of bench/run-json-benchmark.sh, which runs python3's json module on the same
// files in the same run as the reference.
// Usage: zevra-json-bench make <folder>          writes strings.json, array.json and deep.json
//        zevra-json-bench time <file> <rounds>   median seconds of reading the file's bytes
//        zevra-json-bench peak <file>            peak resident KiB of a process that loads the
//                                                file and reads it once

#include "foundation/HubJsonReader.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

namespace
{
    /** About 100 MB of strings as a settings or draft store holds them: mostly ASCII, with a
        line break, quotes and an accented letter escaped or raw in each. */
    void writeStrings (juce::FileOutputStream& out)
    {
        const juce::String words ("Rendered in the DAW at night, bounced twice and checked on three pairs of speakers. ");
        juce::String item ("\"");

        while (item.length() < 900)
            item << words;

        item << "\\n\\\"Night Drive\\\" caf" << juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")) << " \\u00e9\\t\"";

        out << "[";

        for (juce::int64 written = 0; written < 100 * 1000 * 1000; written += item.getNumBytesAsUTF8() + 1)
            out << (written > 0 ? "," : "") << item;

        out << "]";
    }

    /** 10^6 elements: integers, fractions, short strings, booleans and nulls in turn. */
    void writeArray (juce::FileOutputStream& out)
    {
        out << "[";

        for (int i = 0; i < 1000 * 1000; ++i)
        {
            if (i > 0)
                out << ",";

            switch (i % 5)
            {
                case 0:  out << juce::String (i * 37); break;
                case 1:  out << juce::String (i) << ".25"; break;
                case 2:  out << "\"item-" << juce::String (i) << "\""; break;
                case 3:  out << "true"; break;
                default: out << "null"; break;
            }
        }

        out << "]";
    }

    /** 20000 arrays and objects nested to the reader's limit, side by side in one array. */
    void writeDeep (juce::FileOutputStream& out)
    {
        const auto levels = HubJsonReader::maxNesting - 1;
        out << "[";

        for (int i = 0; i < 20000; ++i)
        {
            if (i > 0)
                out << ",";

            if (i % 2 == 0)
                out << juce::String::repeatedString ("[", levels) << i << juce::String::repeatedString ("]", levels);
            else
                out << juce::String::repeatedString ("{\"k\":", levels) << i << juce::String::repeatedString ("}", levels);
        }

        out << "]";
    }

    bool makeDocuments (const juce::File& folder)
    {
        if (! folder.createDirectory())
            return false;

        using Writer = void (*) (juce::FileOutputStream&);
        const std::pair<const char*, Writer> documents[] = { { "strings.json", writeStrings },
                                                             { "array.json", writeArray },
                                                             { "deep.json", writeDeep } };
        for (const auto& [name, write] : documents)
        {
            const auto file = folder.getChildFile (name);
            file.deleteFile();
            juce::FileOutputStream out (file);

            if (! out.openedOk())
                return false;

            write (out);
            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return true;
    }

    bool readOnce (const juce::MemoryBlock& bytes)
    {
        juce::var value;
        return HubJsonReader::read (bytes, value).wasOk();
    }
}

int main (int argc, char** argv)
{
    const juce::String mode (argc > 1 ? argv[1] : "");
    const auto file = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File();

    if (mode == "make" && argc == 3)
        return makeDocuments (file) ? 0 : 1;

    juce::MemoryBlock bytes;

    if ((mode != "time" && mode != "peak") || ! file.loadFileAsData (bytes))
    {
        std::cerr << "usage: zevra-json-bench make <folder> | time <file> <rounds> | peak <file>\n";
        return 2;
    }

    if (mode == "peak")
    {
        if (! readOnce (bytes))
            return 1;

        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        std::printf ("%ld\n", usage.ru_maxrss);
        return 0;
    }

    const int rounds = argc > 3 ? juce::jmax (1, juce::String (argv[3]).getIntValue()) : 5;
    std::vector<double> seconds;

    for (int i = 0; i < rounds; ++i)
    {
        juce::var value;
        const auto start = std::chrono::steady_clock::now();
        const auto result = HubJsonReader::read (bytes, value);
        seconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

        if (result.failed())
        {
            std::cerr << result.getErrorMessage() << "\n";
            return 1;
        }
    }

    std::sort (seconds.begin(), seconds.end());
    std::printf ("%.4f\n", seconds[seconds.size() / 2]);
    return 0;
}
