/* Start-up time, seen from outside: starts a program, then times how long after
   the exec its top-level window is mapped and first shows painted pixels (the
   window's image is read every millisecond until it is no longer one flat
   colour). Needs a running window manager, so that mapping is the manager's
   doing as it is on a desktop, and a root window of one colour (Xvfb -br).

   Usage: talvorin_startup_probe RUNS PROGRAM [ARGUMENTS...]
   Prints one line per run and the medians. */

#define _GNU_SOURCE
#include "probe_display.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h> /* the resource id mask, to tell one client's windows from another's */
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int isPainted (Display* display, Window w)
{
    XImage* image = viewableImage (display, w);

    if (image == NULL)
        return 0;

    const unsigned long first = XGetPixel (image, 0, 0);
    int painted = 0;

    for (int y = 0; y < image->height && ! painted; y += 2)
        for (int x = 0; x < image->width && ! painted; x += 2)
            painted = XGetPixel (image, x, y) != first;

    XDestroyImage (image);
    return painted;
}

static double median (double* values, int n)
{
    qsort (values, (size_t) n, sizeof (double), compareDoubles);
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

/* Waits for the next event for up to the given time; returns 1 with an event. */
static int nextEvent (Display* display, XEvent* event, int timeoutMs)
{
    if (XPending (display) == 0)
    {
        struct pollfd pfd = { ConnectionNumber (display), POLLIN, 0 };

        if (poll (&pfd, 1, timeoutMs) <= 0 && XPending (display) == 0)
            return 0;
    }

    XNextEvent (display, event);
    return 1;
}

static int runOnce (Display* display, char** command, double* mappedMs, double* paintedMs)
{
    const Window root = DefaultRootWindow (display);
    XSelectInput (display, root, SubstructureNotifyMask);
    XSync (display, True);

    const double start = monotonicMs();
    const pid_t child = fork();

    if (child == 0)
    {
        execvp (command[0], command);
        _exit (127);
    }

    Window window = None, clientBase = 0;
    const Window resourceMask = (Window) display->resource_mask;
    int haveBase = 0;
    double mapped = -1.0, painted = -1.0;
    const double deadline = start + 20000.0;

    while (painted < 0.0 && monotonicMs() < deadline)
    {
        XEvent event;

        if (mapped < 0.0)
        {
            if (! nextEvent (display, &event, 1))
                continue;

            /* The program's first window tells which resource ids are its own:
               the window manager creates its frames only when asked to map one.
               The program may make (and replace) several windows before it maps
               one, so every one of its top-levels is watched. */
            if (event.type == CreateNotify && event.xcreatewindow.parent == root
                && ! event.xcreatewindow.override_redirect)
            {
                const Window created = event.xcreatewindow.window;

                if (! haveBase)
                {
                    clientBase = created & ~resourceMask;
                    haveBase = 1;
                }

                if ((created & ~resourceMask) == clientBase)
                {
                    XWindowAttributes a;
                    XSelectInput (display, created, StructureNotifyMask);

                    if (XGetWindowAttributes (display, created, &a) && a.class == InputOutput && a.map_state == IsViewable)
                    {
                        window = created;
                        mapped = monotonicMs() - start;
                    }
                }
            }
            else if (event.type == MapNotify && haveBase && (event.xmap.window & ~resourceMask) == clientBase
                     && event.xmap.window == event.xmap.event)
            {
                window = event.xmap.window;
                mapped = monotonicMs() - start;
            }
        }
        else
        {
            while (XPending (display) > 0)
                XNextEvent (display, &event);

            if (isPainted (display, window))
                painted = monotonicMs() - start;
            else
                usleep (1000);
        }
    }

    XSelectInput (display, root, NoEventMask);
    XSync (display, True);

    kill (child, SIGTERM);
    waitpid (child, NULL, 0);

    *mappedMs = mapped;
    *paintedMs = painted;
    return painted >= 0.0;
}

int main (int argc, char** argv)
{
    Display* display = openProbeDisplay (argc, argv, "RUNS PROGRAM [ARGUMENTS...]");

    const int runs = atoi (argv[1]);
    double* mapped = calloc ((size_t) runs, sizeof (double));
    double* painted = calloc ((size_t) runs, sizeof (double));
    int done = 0;

    for (int i = 0; i < runs; ++i)
    {
        double m, p;

        if (runOnce (display, argv + 2, &m, &p))
        {
            printf ("run %d: mapped %.1f ms, painted %.1f ms\n", i + 1, m, p);
            mapped[done] = m;
            painted[done] = p;
            ++done;
        }
        else
        {
            printf ("run %d: no painted window within 20 s\n", i + 1);
        }

        fflush (stdout);
        usleep (300000);
    }

    printf ("median of %d runs: mapped %.1f ms, painted %.1f ms\n", done, median (mapped, done), median (painted, done));

    XCloseDisplay (display);
    return done == runs ? 0 : 1;
}
