// zevra-broker: sends one request to a running ZEVRA Hub's AI broker and prints the reply JSON.
// Exit status: 0 when the reply says "ok": true (and for --help, which prints to stdout), 1 when
// it says false, 2 for usage errors, 3 when no reply came back (no broker, no connection, time-out).

#include <juce_core/juce_core.h>
#include <iostream>

#include "ai/HubAiBrokerService.h"
#include "ai/HubBrokerClient.h"
#include "foundation/HubJsonReader.h"

namespace
{
    // Writes to stderr by default; only --help passes std::cout, so help goes to stdout with
    // status 0.
    void printUsage (std::ostream& out = std::cerr)
    {
        out <<
            "usage: zevra-broker [options] <command>\n"
            "commands:\n"
            "  health                     liveness and model name (broker.health)\n"
            "  key-status                 whether an OpenAI key is stored, and where (key.status)\n"
            "  complete <prompt...>       one OpenAI completion (openai.complete); '-' reads the prompt from stdin\n"
            "  draft <request.json>       save a local preview draft (creator.preview.draft.save)\n"
            "options:\n"
            "  --descriptor <file>        the broker descriptor (default: the hub's Runtime/ai-broker.json)\n"
            "  --request-id <id>          the requestId to send (default: a random one)\n"
            "  --timeout <seconds>        how long to wait for a reply (default 45)\n"
            "  --retry <seconds>          how long to keep trying to reach the broker (default 15)\n";
    }

    // Reads stdin to its end and joins the lines with "\n". getline drops each newline, so
    // "a\nb\n" comes back as "a\nb", and empty input gives "".
    juce::String readStandardInput()
    {
        juce::MemoryOutputStream out;
        std::string line;
        bool first = true;

        while (std::getline (std::cin, line))
        {
            if (! first)
                out << "\n";

            // Each line is decoded as UTF-8.
            out << juce::String::fromUTF8 (line.data(), (int) line.size());
            first = false;
        }

        return out.toString();
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The default descriptor, used unless --descriptor replaces it.
    auto descriptor = HubAiBrokerService::getDescriptorFile();
    // Stays empty unless --request-id is given; it is passed unchanged to send.
    juce::String requestId;
    int timeoutSeconds = 45, retrySeconds = 15;

    // Options are read only before the command: the loop stops at the first argument that does not
    // begin with "-".
    while (args.size() > 0 && args[0].startsWith ("-"))
    {
        const auto option = args[0];

        // Asking for help is no usage error.
        if (option == "--help" || option == "-h")
        {
            printUsage (std::cout);
            return 0;
        }

        // Every remaining option needs a value, so an option left alone at the end is a usage
        // error.
        if (args.size() < 2)
        {
            printUsage();
            return 2;
        }

        const auto value = args[1];
        // The option and its value are removed together, so args[0] is always the next unread
        // argument.
        args.removeRange (0, 2);

        // A relative path is resolved against the current working directory.
        if (option == "--descriptor")        descriptor = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--request-id")   requestId = value;
        else if (option == "--timeout")      timeoutSeconds = juce::jmax (1, value.getIntValue());
        else if (option == "--retry")        retrySeconds = juce::jmax (0, value.getIntValue());
        else
        {
            printUsage();
            return 2;
        }
    }

    // Options alone, with no command after them, are a usage error.
    if (args.isEmpty())
    {
        printUsage();
        return 2;
    }

    const auto command = args[0];
    juce::String op, input;

    if (command == "health")
    {
        op = "broker.health";
    }
    else if (command == "key-status")
    {
        op = "key.status";
    }
    else if (command == "complete" && args.size() >= 2)
    {
        op = "openai.complete";
        // The prompt is every remaining word joined by spaces ("complete say hi" sends "say hi").
        // Only a lone "-" reads stdin, so "complete - x" sends "- x".
        input = (args.size() == 2 && args[1] == "-") ? readStandardInput()
                                                     : args.joinIntoString (" ", 1);
    }
    else if (command == "draft" && args.size() == 2)
    {
        op = "creator.preview.draft.save";
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

        if (! file.existsAsFile())
        {
            std::cerr << "zevra-broker: no such file: " << file.getFullPathName() << "\n";
            return 2;
        }

        // The request travels as text: bytes that are not UTF-8 never become one.
        juce::MemoryBlock bytes;
        // A file that cannot be loaded, or that toText turns into "", ends with status 2 before
        // anything is sent.
        input = file.loadFileAsData (bytes) ? HubJsonReader::toText (bytes) : juce::String();

        if (input.isEmpty())
        {
            std::cerr << "zevra-broker: the request file is empty or not UTF-8 text: " << file.getFullPathName() << "\n";
            return 2;
        }
    }
    else
    {
        printUsage();
        return 2;
    }

    HubBrokerClient client (descriptor);
    client.setReplyTimeoutMs (timeoutSeconds * 1000);
    // The client takes milliseconds, so both option values, given in seconds, are multiplied by
    // 1000.
    client.setRetryWindowMs (retrySeconds * 1000);

    const auto reply = client.send (op, input, requestId);

    // No reply at all gives status 3, with the client's reason on stderr.
    if (! reply.delivered)
    {
        std::cerr << "zevra-broker: " << reply.failure << "\n";
        return 3;
    }

    // The reply text is printed whether or not it says ok; only the exit status differs.
    std::cout << reply.text << std::endl;
    return reply.ok ? 0 : 1;
}
