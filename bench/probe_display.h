/* What both probes do first: check their arguments, connect to the X server and
   make X errors harmless, since a window they watch may go away mid-read. */

#pragma once

#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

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
