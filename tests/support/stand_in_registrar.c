/* A stand-in for com.canonical.AppMenu.Registrar, for the suites that run the
   built program: it owns the registrar's name on the session bus named by
   DBUS_SESSION_BUS_ADDRESS and either takes every window (accept), refuses
   every one for ever (refuse), as appmenu-registrar does for a moment before
   its object is there, or never answers (ignore: the call stays pending until
   the caller's timeout). Prints "ready" once it owns the name; ends on
   SIGTERM or when the bus goes.

   Usage: talvorin_stand_in_registrar accept|refuse|ignore */

#include <gio/gio.h>

#include <stdio.h>
#include <string.h>

static const char* registrarXml = "<node>"
                                  "  <interface name='com.canonical.AppMenu.Registrar'>"
                                  "    <method name='RegisterWindow'>"
                                  "      <arg type='u' name='windowId' direction='in'/>"
                                  "      <arg type='o' name='menuObjectPath' direction='in'/>"
                                  "    </method>"
                                  "  </interface>"
                                  "</node>";

static const char* mode = "refuse";
static guint registrations = 0;

static void methodCalled (GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    (void) connection, (void) sender, (void) path, (void) interface, (void) parameters, (void) data;

    if (strcmp (mode, "ignore") == 0)
    {
        // Kept, unanswered, for the process's life.
        g_object_ref (invocation);
        return;
    }

    if (strcmp (mode, "accept") != 0 || strcmp (method, "RegisterWindow") != 0)
    {
        g_dbus_method_invocation_return_dbus_error (invocation, "org.freedesktop.DBus.Error.Failed", "refused");
        return;
    }

    printf ("registered %u\n", ++registrations);
    fflush (stdout);
    g_dbus_method_invocation_return_value (invocation, NULL);
}

static void nameAcquired (GDBusConnection* connection, const gchar* name, gpointer data)
{
    (void) connection, (void) name, (void) data;
    printf ("ready\n");
    fflush (stdout);
}

static void nameLost (GDBusConnection* connection, const gchar* name, gpointer loop)
{
    (void) connection, (void) name;
    g_main_loop_quit (loop);
}

int main (int argc, char** argv)
{
    if (argc != 2 || (strcmp (argv[1], "accept") != 0 && strcmp (argv[1], "refuse") != 0 && strcmp (argv[1], "ignore") != 0))
    {
        fprintf (stderr, "usage: %s accept|refuse|ignore\n", argv[0]);
        return 2;
    }

    mode = argv[1];

    GError* error = NULL;
    GDBusConnection* connection = g_bus_get_sync (G_BUS_TYPE_SESSION, NULL, &error);

    if (connection == NULL)
    {
        fprintf (stderr, "stand-in registrar: %s\n", error->message);
        return 1;
    }

    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml (registrarXml, NULL);
    static const GDBusInterfaceVTable vtable = { methodCalled, NULL, NULL, { 0 } };
    g_dbus_connection_register_object (connection, "/com/canonical/AppMenu/Registrar", info->interfaces[0], &vtable, NULL, NULL, NULL);

    GMainLoop* loop = g_main_loop_new (NULL, FALSE);
    g_bus_own_name_on_connection (connection, "com.canonical.AppMenu.Registrar", G_BUS_NAME_OWNER_FLAGS_NONE, nameAcquired, nameLost, loop, NULL);
    g_main_loop_run (loop);
    return 0;
}
