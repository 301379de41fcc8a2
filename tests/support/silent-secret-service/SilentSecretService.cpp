// A Secret Service that takes every call and never answers, on a private D-Bus of its own: what a
// program meets when the desktop's keyring waits for an unlock that nobody gives.
//
//   zevra-silent-secret-service CALL_LOG
//
// Starts a dbus-daemon with no service activation, owns "org.freedesktop.secrets" there, prints
// "address=<bus address>" on stdout once ready, and appends one line per method call it swallows
// ("<interface>.<member> <path>") to CALL_LOG. Ends on SIGTERM or SIGINT, or when its parent dies,
// and takes its bus with it.

#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{
    const char kBusConfig[] =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:tmpdir=/tmp</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n";

    FILE* callLog = nullptr;

    void endWithParent (gpointer)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
    }

    GDBusMessage* swallowCalls (GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
    {
        if (! incoming || g_dbus_message_get_message_type (message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;

        const auto* iface = g_dbus_message_get_interface (message);
        std::fprintf (callLog, "%s.%s %s\n", iface != nullptr ? iface : "(none)",
                      g_dbus_message_get_member (message), g_dbus_message_get_path (message));
        std::fflush (callLog);

        // Kept, never answered: the caller waits as it would for a keyring stuck on a prompt.
        static GPtrArray* held = g_ptr_array_new();
        g_ptr_array_add (held, message);
        return nullptr;
    }

    gboolean quit (gpointer loop)
    {
        g_main_loop_quit (static_cast<GMainLoop*> (loop));
        return G_SOURCE_REMOVE;
    }

    int fail (const char* what, GError* error)
    {
        std::fprintf (stderr, "zevra-silent-secret-service: %s: %s\n", what, error != nullptr ? error->message : "failed");
        return 1;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: zevra-silent-secret-service CALL_LOG\n");
        return 2;
    }

    endWithParent (nullptr);
    callLog = std::fopen (argv[1], "a");

    if (callLog == nullptr)
        return fail ("cannot open the call log", nullptr);

    GError* error = nullptr;
    gchar* configPath = nullptr;
    const auto configFd = g_file_open_tmp ("zevra-silent-bus-XXXXXX.conf", &configPath, &error);

    if (configFd < 0 || write (configFd, kBusConfig, sizeof (kBusConfig) - 1) != (ssize_t) (sizeof (kBusConfig) - 1))
        return fail ("cannot write the bus configuration", error);

    close (configFd);

    const auto configArgument = std::string ("--config-file=") + configPath;
    const gchar* daemonArgv[] = { "dbus-daemon", configArgument.c_str(), "--nofork", "--nopidfile", "--print-address=1", nullptr };
    GPid daemon = 0;
    gint daemonOut = -1;

    if (! g_spawn_async_with_pipes (nullptr, const_cast<gchar**> (daemonArgv), nullptr,
                                    GSpawnFlags (G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                    endWithParent, nullptr, &daemon, nullptr, &daemonOut, nullptr, &error))
        return fail ("cannot start dbus-daemon", error);

    std::string address;
    char c = 0;

    while (read (daemonOut, &c, 1) == 1 && c != '\n')
        address += c;

    // The daemon has read its configuration once it prints its address.
    unlink (configPath);
    g_free (configPath);

    int status = 1;
    GDBusConnection* connection = nullptr;

    if (address.empty())
    {
        fail ("dbus-daemon printed no address", nullptr);
    }
    else if ((connection = g_dbus_connection_new_for_address_sync (address.c_str(),
                  GDBusConnectionFlags (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, &error)) == nullptr)
    {
        fail ("cannot connect to the private bus", error);
    }
    else
    {
        g_dbus_connection_add_filter (connection, swallowCalls, nullptr, nullptr);

        // 4 = DBUS_NAME_FLAG_DO_NOT_QUEUE; 1 = became the primary owner.
        auto* reply = g_dbus_connection_call_sync (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "RequestName",
                                                   g_variant_new ("(su)", "org.freedesktop.secrets", 4u),
                                                   G_VARIANT_TYPE ("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        guint32 result = 0;

        if (reply != nullptr)
        {
            g_variant_get (reply, "(u)", &result);
            g_variant_unref (reply);
        }

        if (result != 1)
        {
            fail ("cannot own org.freedesktop.secrets", error);
        }
        else
        {
            std::printf ("address=%s\n", address.c_str());
            std::fflush (stdout);

            auto* loop = g_main_loop_new (nullptr, FALSE);
            g_unix_signal_add (SIGTERM, quit, loop);
            g_unix_signal_add (SIGINT, quit, loop);
            g_main_loop_run (loop);
            g_main_loop_unref (loop);
            status = 0;
        }
    }

    kill (daemon, SIGTERM);
    waitpid (daemon, nullptr, 0);
    return status;
}
