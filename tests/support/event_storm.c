/* An X client that floods one window with events for a while, for the suites
   that check the clock still answers while it is swamped: property changes
   (a pool of atoms of its own, and now and then a name the server has never
   seen), ConfigureNotify events sent to the window as a window manager sends
   them, and real moves of it, which the window manager carries out. It stops
   by itself after the given time, at SIGTERM or SIGINT, or once the window
   is gone, and prints what it sent.

   Usage: talvorin_event_storm WINDOW SECONDS [PAUSE_US]

   WINDOW is the window's id (0x... or decimal), SECONDS how long to storm,
   PAUSE_US a pause between rounds (default 0: as fast as the server takes
   them). Prints "storming" once the first round has reached the server, then
   at the end one line: "sent P property changes (A new atoms), C configure
   events, M moves in S s". Status 0, or 1 on bad arguments or no display. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

/* Per round: this many property changes, then configure events and one move. */
enum
{
    pooledAtoms = 32,
    propertiesPerRound = 64,
    configuresPerRound = 8,
    roundsPerNewAtom = 4,
    newAtomsAtMost = 4096, /* the server keeps every atom for its life */
    roundsPerSync = 16 /* so that the storm never runs far ahead of the server */
};

static volatile sig_atomic_t stopRequested = 0;
static int windowGone = 0;

static void requestStop (int sig)
{
    (void) sig;
    stopRequested = 1;
}

static int noteError (Display* display, XErrorEvent* error)
{
    (void) display;

    if (error->error_code == BadWindow)
        windowGone = 1;

    return 0;
}

static double now (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1e9;
}

int main (int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        fprintf (stderr, "usage: %s WINDOW SECONDS [PAUSE_US]\n", argv[0]);
        return 1;
    }

    const Window window = (Window) strtoul (argv[1], NULL, 0);
    const double seconds = atof (argv[2]);
    const long pauseMicroseconds = argc > 3 ? atol (argv[3]) : 0;

    if (window == 0 || seconds <= 0 || pauseMicroseconds < 0)
    {
        fprintf (stderr, "%s: bad window, time or pause\n", argv[0]);
        return 1;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "%s: cannot open the X display\n", argv[0]);
        return 1;
    }

    signal (SIGTERM, requestStop);
    signal (SIGINT, requestStop);
    XSetErrorHandler (noteError);

    Atom pool[pooledAtoms];

    for (int i = 0; i < pooledAtoms; ++i)
    {
        char name[64];
        snprintf (name, sizeof (name), "_TALVORIN_STORM_%d", i);
        pool[i] = XInternAtom (display, name, False);
    }

    XWindowAttributes attributes;

    if (XGetWindowAttributes (display, window, &attributes) == 0)
    {
        fprintf (stderr, "%s: no window 0x%lx\n", argv[0], (unsigned long) window);
        return 1;
    }

    /* The window's place as its parent holds it, for the moves and the
       configure events: one pixel right and back, so it never goes far. */
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, attributes.root, 0, 0, &x, &y, &child);

    long properties = 0, configures = 0, moves = 0, newAtoms = 0, rounds = 0;
    const double start = now();

    while (! stopRequested && ! windowGone && now() - start < seconds)
    {
        for (int i = 0; i < propertiesPerRound; ++i)
        {
            Atom property = pool[(properties + i) % pooledAtoms];

            if (i == 0 && rounds % roundsPerNewAtom == 0 && newAtoms < newAtomsAtMost)
            {
                char name[64];
                snprintf (name, sizeof (name), "_TALVORIN_STORM_NEW_%d_%ld", (int) getpid(), newAtoms++);
                property = XInternAtom (display, name, False);
            }

            const long value = properties + i;
            XChangeProperty (display, window, property, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*) &value, 1);
        }

        properties += propertiesPerRound;

        for (int i = 0; i < configuresPerRound; ++i)
        {
            /* As a window manager tells a client where it put it (ICCCM 4.1.5). */
            XEvent event = { 0 };
            event.xconfigure.type = ConfigureNotify;
            event.xconfigure.display = display;
            event.xconfigure.event = window;
            event.xconfigure.window = window;
            event.xconfigure.x = x;
            event.xconfigure.y = y;
            event.xconfigure.width = attributes.width;
            event.xconfigure.height = attributes.height;
            event.xconfigure.above = None;
            XSendEvent (display, window, False, StructureNotifyMask, &event);
        }

        configures += configuresPerRound;

        /* A real move, which goes through the window manager like any other
           client's; the window ends where it started. */
        XMoveWindow (display, window, x + (int) (moves % 2 == 0), y);
        ++moves;

        if (++rounds % roundsPerSync == 0 || rounds == 1)
            XSync (display, False);
        else
            XFlush (display);

        if (rounds == 1)
        {
            printf ("storming\n");
            fflush (stdout);
        }

        if (pauseMicroseconds > 0)
            usleep ((useconds_t) pauseMicroseconds);
    }

    if (! windowGone)
    {
        XMoveWindow (display, window, x, y);
        XSync (display, False);
    }

    printf ("sent %ld property changes (%ld new atoms), %ld configure events, %ld moves in %.1f s%s\n",
            properties,
            newAtoms,
            configures,
            moves,
            now() - start,
            windowGone ? " (the window went)" : "");
    XCloseDisplay (display);
    return 0;
}
