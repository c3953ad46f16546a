/* What the probes share: checking their arguments, connecting to the X server
   with X errors made harmless (a window they watch may go away mid-read), a
   millisecond clock, the order to sort their samples in, the windows named on
   their command lines and a shown window's pixels. */

#pragma once

#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int ignoreXErrors (Display* d, XErrorEvent* e)
{
    (void) d;
    (void) e;
    return 0;
}

static Display* openProbeDisplay (int argc, char** argv, const char* usageArguments)
{
    if (argc < 3)
    {
        fprintf (stderr, "usage: %s %s\n", argv[0], usageArguments);
        exit (2);
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "cannot open the display\n");
        exit (1);
    }

    XSetErrorHandler (ignoreXErrors);
    return display;
}

static inline double monotonicMs (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1e-6;
}

static inline int compareDoubles (const void* a, const void* b)
{
    const double x = *(const double*) a, y = *(const double*) b;
    return (x > y) - (x < y);
}

/* The whole of `w` as it is on screen, or NULL while it is not shown; the
   caller destroys the image. */
static inline XImage* viewableImage (Display* display, Window w)
{
    XWindowAttributes a;

    if (! XGetWindowAttributes (display, w, &a) || a.map_state != IsViewable)
        return NULL;

    return XGetImage (display, w, 0, 0, (unsigned) a.width, (unsigned) a.height, AllPlanes, ZPixmap);
}

/* A window a probe reads, with its name for the report and the part of it
   that is read back, in window coordinates. */
typedef struct
{
    const char* name;
    Window window;
    int x, y, width, height;
} ProbeWindow;

/* Reads "NAME=WINDOW_ID[,X,Y,W,H]", or "WINDOW_ID[,X,Y,W,H]" when `named` is 0
   (the name is then "window"); the part is the whole window unless given.
   Exits with 2 for a malformed argument and 1 when there is no such window. */
static inline void parseProbeWindow (Display* display, const char* argument, int named, ProbeWindow* w)
{
    memset (w, 0, sizeof (*w));
    char* copy = strdup (argument);
    char* rest = copy;
    w->name = "window";

    if (named)
    {
        char* equals = strchr (copy, '=');

        if (equals == NULL)
        {
            fprintf (stderr, "bad argument (NAME=WINDOW_ID expected): %s\n", argument);
            exit (2);
        }

        *equals = 0;
        w->name = copy;
        rest = equals + 1;
    }

    w->window = (Window) strtoul (rest, &rest, 0);
    XWindowAttributes a;

    if (w->window == None || ! XGetWindowAttributes (display, w->window, &a))
    {
        fprintf (stderr, "no such window: %s\n", argument);
        exit (1);
    }

    w->width = a.width;
    w->height = a.height;

    if (*rest == ',')
        sscanf (rest, ",%d,%d,%d,%d", &w->x, &w->y, &w->width, &w->height);
}
