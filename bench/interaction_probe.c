/* Interaction, seen from outside: how soon a window that has been left alone
   answers a user, and a pointer that keeps moving over it (to measure what the
   window costs meanwhile with idle_meter.py). Input goes in through XTest, as
   a real device's would; answers are read back as the window's pixels.

   Each timed try starts with the window left alone for a while (holdMs), so it
   measures the way out of the idle state, not a window still busy from the
   try before.

   Usage:
     talvorin_interaction_probe menu TRIES NAME=WINDOW_ID
         Clicks the menu bar's "Time Colour" title and times the popup, up to
         its first frame with its items drawn; Escape closes it again.
     talvorin_interaction_probe restore TRIES NAME=WINDOW_ID[,X,Y,W,H]
         Minimises the window, then asks the window manager to bring it back,
         and times it up to its first painted frame. The rectangle, in window
         coordinates, limits the reading to the part that must be painted (the
         clock's face); by default, the whole window.
     talvorin_interaction_probe wiggle SECONDS WINDOW_ID
         Circles the pointer over the window for that long, a step every 10 ms,
         then puts it back where it was.

   The window layout is the clock's own (a framework-drawn title and menu bar);
   restore and wiggle work as well on any top-level window. Needs a window
   manager and a root of one colour (Xvfb -br). */

#define _GNU_SOURCE
#include "probe_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h> /* the resource id mask, to tell one client's windows from another's */
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum
{
    /* The clock's window, from the top: a 1-pixel border, the framework's title
       bar, then the menu bar (as tests/e2e/clock.py describes it). */
    border = 1,
    titleBar = 26,
    menuBar = 24,
    chromeHeight = 2 * border + titleBar + menuBar,

    /* The bar's titles: the application's menu, then "Time Colour". */
    timeColourTitle = 1,

    /* Past the about one second for which the window stays busy after input. */
    holdMs = 1500,
    timeoutMs = 5000,
    pollMicroseconds = 1000,
    wiggleStepMs = 10,
    wiggleRadius = 12,
    maxTries = 1000,
    maxPopups = 64
};

/* The popup's colours under the framework's default look (LookAndFeel_V4's
   dark scheme): the menu background and its white item text. */
static const unsigned char menuBackground[3] = { 0x32, 0x3e, 0x44 };

//==============================================================================
static void sleepMs (double ms)
{
    if (ms > 0.0)
        usleep ((useconds_t) (ms * 1000.0));
}

/* Linear between the two nearest ranks, so that a median of an even count is
   the mean of the middle two, as the start-up probe's is. */
static double percentile (double* values, int n, double p)
{
    if (n == 0)
        return 0.0;

    qsort (values, (size_t) n, sizeof (double), compareDoubles);
    const double rank = p * (n - 1);
    const int below = (int) rank;
    const int above = below + 1 < n ? below + 1 : below;
    return values[below] + (values[above] - values[below]) * (rank - below);
}

static void noteTry (int i, double mappedAt, double paintedAt, double* mapped, double* painted, int* done)
{
    printf ("try %d: mapped %.1f ms, painted %.1f ms\n", i + 1, mappedAt, paintedAt);
    mapped[*done] = mappedAt;
    painted[*done] = paintedAt;
    ++*done;
}

static void printSummary (const char* name, const char* what, double* painted, double* mapped, int done, int tries)
{
    printf ("%-10s %s: median %.1f ms, p90 %.1f ms over %d of %d tries (mapped: median %.1f ms, p90 %.1f ms)\n",
            name,
            what,
            percentile (painted, done, 0.5),
            percentile (painted, done, 0.9),
            done,
            tries,
            percentile (mapped, done, 0.5),
            percentile (mapped, done, 0.9));
}

//==============================================================================
static void windowOrigin (Display* display, Window w, int* x, int* y)
{
    Window child;
    XTranslateCoordinates (display, w, DefaultRootWindow (display), 0, 0, x, y, &child);
}

static void movePointer (Display* display, int x, int y)
{
    XTestFakeMotionEvent (display, DefaultScreen (display), x, y, CurrentTime);
    XFlush (display);
}

static void click (Display* display)
{
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

static void pressKey (Display* display, KeySym key)
{
    const KeyCode code = XKeysymToKeycode (display, key);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    XFlush (display);
}

static int isViewable (Display* display, Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes (display, w, &a) && a.map_state == IsViewable;
}

//==============================================================================
/* Centres of the menu bar's titles, in window coordinates: runs of light text
   pixels along the bar, where a blank inside a title is a few pixels and the
   titles are further apart than that. */
static int findMenuTitles (Display* display, Window w, int width, int* centres, int maxCentres)
{
    const int top = border + titleBar;
    XImage* image = XGetImage (display, w, 0, top + 4, (unsigned) width, menuBar - 8, AllPlanes, ZPixmap);

    if (image == NULL)
        return 0;

    int numTitles = 0, runStart = -1, runEnd = -100;

    for (int x = border; x < width - border; ++x)
    {
        int light = 0;

        for (int y = 0; y < image->height && ! light; ++y)
        {
            const unsigned long p = XGetPixel (image, x, y);
            light = ((p >> 16) & 0xff) > 150 || ((p >> 8) & 0xff) > 150 || (p & 0xff) > 150;
        }

        if (! light)
            continue;

        if (x - runEnd > 10)
        {
            if (runStart >= 0 && numTitles < maxCentres)
                centres[numTitles++] = (runStart + runEnd) / 2;

            runStart = x;
        }

        runEnd = x;
    }

    if (runStart >= 0 && numTitles < maxCentres)
        centres[numTitles++] = (runStart + runEnd) / 2;

    XDestroyImage (image);
    return numTitles;
}

/* A popup counts as painted once its items are drawn: most of it shows the
   menu background and some of it the items' white text. Until then a mapped
   popup (it has no background of its own) shows whatever lay beneath it, here
   the clock's face, which never looks like that in any of its colourings. */
static int popupIsPainted (Display* display, Window popup)
{
    XImage* image = viewableImage (display, popup);

    if (image == NULL)
        return 0;

    int samples = 0, background = 0, text = 0;

    for (int y = 0; y < image->height; y += 2)
    {
        for (int x = 0; x < image->width; x += 2)
        {
            const unsigned long p = XGetPixel (image, x, y);
            const int r = (int) ((p >> 16) & 0xff), g = (int) ((p >> 8) & 0xff), b = (int) (p & 0xff);

            ++samples;
            background += abs (r - menuBackground[0]) <= 2 && abs (g - menuBackground[1]) <= 2 && abs (b - menuBackground[2]) <= 2;
            text += r >= 200 && g >= 200 && b >= 200;
        }
    }

    XDestroyImage (image);
    return samples > 0 && background * 2 >= samples && text >= 4;
}

typedef struct
{
    Window window;
    double firstViewable;
} Popup;

/* The client's viewable override-redirect top-levels other than those in
   `before`: the popup, and whatever else the framework maps with it (a drop
   shadow, say). */
static int findNewPopups (Display* display, Window clientBase, const Window* before, int numBefore, Window* found, int maxFound)
{
    Window root, parent, *children = NULL;
    unsigned int numChildren = 0;
    int numFound = 0;
    const Window resourceMask = (Window) display->resource_mask;

    if (! XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &numChildren))
        return 0;

    for (unsigned int i = 0; i < numChildren && numFound < maxFound; ++i)
    {
        const Window w = children[i];

        if ((w & ~resourceMask) != clientBase)
            continue;

        int known = 0;

        for (int j = 0; j < numBefore && ! known; ++j)
            known = before[j] == w;

        XWindowAttributes a;

        if (! known && XGetWindowAttributes (display, w, &a) && a.override_redirect && a.map_state == IsViewable)
            found[numFound++] = w;
    }

    if (children != NULL)
        XFree (children);

    return numFound;
}

static int runMenu (Display* display, const ProbeWindow* t, int tries)
{
    int titles[16];
    const int numTitles = findMenuTitles (display, t->window, t->width, titles, 16);

    if (numTitles <= timeColourTitle)
    {
        fprintf (stderr, "found %d menu titles in the bar of %s, expected at least %d\n", numTitles, t->name, timeColourTitle + 1);
        return 1;
    }

    int originX, originY;
    windowOrigin (display, t->window, &originX, &originY);
    const int titleX = originX + titles[timeColourTitle];
    const int titleY = originY + border + titleBar + menuBar / 2;
    const Window clientBase = t->window & ~(Window) display->resource_mask;

    double* painted = calloc ((size_t) tries, sizeof (double));
    double* mapped = calloc ((size_t) tries, sizeof (double));
    int done = 0;

    /* Getting there is input too; the window is left to settle after it. */
    movePointer (display, titleX, titleY);

    for (int i = 0; i < tries; ++i)
    {
        sleepMs (holdMs);

        Window before[maxPopups];
        const int numBefore = findNewPopups (display, clientBase, NULL, 0, before, maxPopups);

        click (display);
        const double start = monotonicMs();

        Popup popups[maxPopups];
        int numPopups = 0;
        double mappedAt = -1.0, paintedAt = -1.0;

        while (paintedAt < 0.0 && monotonicMs() < start + timeoutMs)
        {
            Window found[maxPopups];
            const int numFound = findNewPopups (display, clientBase, before, numBefore, found, maxPopups);
            const double seen = monotonicMs();

            for (int f = 0; f < numFound; ++f)
            {
                int known = 0;

                for (int p = 0; p < numPopups && ! known; ++p)
                    known = popups[p].window == found[f];

                if (! known && numPopups < maxPopups)
                    popups[numPopups++] = (Popup) { found[f], seen - start };
            }

            for (int p = 0; p < numPopups && paintedAt < 0.0; ++p)
            {
                if (popupIsPainted (display, popups[p].window))
                {
                    /* Stamped after the read: the frame was on screen by then. */
                    paintedAt = monotonicMs() - start;
                    mappedAt = popups[p].firstViewable;
                }
            }

            if (paintedAt < 0.0)
                usleep (pollMicroseconds);
        }

        if (paintedAt >= 0.0)
            noteTry (i, mappedAt, paintedAt, mapped, painted, &done);
        else
        {
            printf ("try %d: no painted popup within %d ms (%d new popups seen)\n", i + 1, timeoutMs, numPopups);
        }

        fflush (stdout);

        /* Escape closes the menu; should it not, a second click on its title
           does. A menu that never came up is not clicked open here. */
        pressKey (display, XK_Escape);
        const double closing = monotonicMs();
        Window stillShown[maxPopups];

        while (findNewPopups (display, clientBase, before, numBefore, stillShown, maxPopups) > 0 && monotonicMs() < closing + 1000.0)
            usleep (pollMicroseconds);

        if (findNewPopups (display, clientBase, before, numBefore, stillShown, maxPopups) > 0)
        {
            click (display);
            sleepMs (300);
        }
    }

    printSummary (t->name, "click to menu painted", painted, mapped, done, tries);
    free (painted);
    free (mapped);
    return done == tries ? 0 : 1;
}

//==============================================================================
static long wmState (Display* display, Window w)
{
    const Atom wmStateAtom = XInternAtom (display, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long numItems, bytesAfter;
    unsigned char* data = NULL;
    long state = -1;

    if (XGetWindowProperty (display, w, wmStateAtom, 0, 2, False, wmStateAtom, &type, &format, &numItems, &bytesAfter, &data) == Success
        && data != NULL && format == 32 && numItems >= 1)
        state = ((long*) data)[0];

    if (data != NULL)
        XFree (data);

    return state;
}

static int windowManagerSupports (Display* display, const char* atomName)
{
    const Atom supported = XInternAtom (display, "_NET_SUPPORTED", False);
    const Atom wanted = XInternAtom (display, atomName, False);
    Atom type;
    int format;
    unsigned long numItems, bytesAfter;
    unsigned char* data = NULL;
    int found = 0;

    if (XGetWindowProperty (display, DefaultRootWindow (display), supported, 0, 4096, False, XA_ATOM, &type, &format, &numItems, &bytesAfter, &data) == Success
        && data != NULL)
        for (unsigned long i = 0; i < numItems && ! found; ++i)
            found = ((Atom*) data)[i] == wanted;

    if (data != NULL)
        XFree (data);

    return found;
}

/* As a taskbar would: ask the window manager to activate the window, which
   brings a minimised one back; without that protocol, map it again as the
   inter-client conventions have a client leave the iconic state. */
static void requestRestore (Display* display, Window w, int viaActivation)
{
    if (! viaActivation)
    {
        XMapRaised (display, w);
        XFlush (display);
        return;
    }

    XEvent event;
    memset (&event, 0, sizeof (event));
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; /* the request comes from a pager or taskbar */
    event.xclient.data.l[1] = CurrentTime;

    XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush (display);
}

static uint64_t hashImage (const XImage* image)
{
    uint64_t h = 1469598103934665603ull;

    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            h = (h ^ (uint64_t) XGetPixel ((XImage*) image, x, y)) * 1099511628211ull;

    return h;
}

static int isUniform (XImage* image)
{
    const unsigned long first = XGetPixel (image, 0, 0);

    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (XGetPixel (image, x, y) != first)
                return 0;

    return 1;
}

static int runRestore (Display* display, const ProbeWindow* t, int tries)
{
    const Window root = DefaultRootWindow (display);
    const int viaActivation = windowManagerSupports (display, "_NET_ACTIVE_WINDOW");
    double* painted = calloc ((size_t) tries, sizeof (double));
    double* mapped = calloc ((size_t) tries, sizeof (double));
    int done = 0;

    for (int i = 0; i < tries; ++i)
    {
        int originX, originY;
        windowOrigin (display, t->window, &originX, &originY);

        /* As a user would: a window just restored is not minimised again at
           once, while the window manager and the program are still bringing it
           back (JUCE raises a window it finds restored, and a minimise request
           sent in between is then undone). */
        if (i > 0)
            sleepMs (holdMs);

        XIconifyWindow (display, t->window, DefaultScreen (display));
        XFlush (display);
        const double iconifying = monotonicMs();

        while (wmState (display, t->window) != IconicState && monotonicMs() < iconifying + timeoutMs)
            usleep (pollMicroseconds);

        if (wmState (display, t->window) != IconicState)
        {
            printf ("try %d: not minimised within %d ms\n", i + 1, timeoutMs);
            fflush (stdout);
            requestRestore (display, t->window, viaActivation);
            sleepMs (holdMs);
            continue;
        }

        sleepMs (holdMs);

        /* The window has no background of its own, so until it paints, the
           screen keeps showing there what it shows now. */
        XImage* beneath = XGetImage (display, root, originX + t->x, originY + t->y, (unsigned) t->width, (unsigned) t->height, AllPlanes, ZPixmap);
        const uint64_t beneathHash = beneath != NULL ? hashImage (beneath) : 0;

        if (beneath != NULL)
            XDestroyImage (beneath);

        requestRestore (display, t->window, viaActivation);
        const double start = monotonicMs();
        double mappedAt = -1.0, paintedAt = -1.0;

        while (paintedAt < 0.0 && monotonicMs() < start + timeoutMs)
        {
            if (mappedAt < 0.0 && isViewable (display, t->window))
                mappedAt = monotonicMs() - start;

            if (mappedAt >= 0.0)
            {
                XImage* image = XGetImage (display, t->window, t->x, t->y, (unsigned) t->width, (unsigned) t->height, AllPlanes, ZPixmap);

                if (image != NULL)
                {
                    const double seen = monotonicMs() - start;

                    if (! isUniform (image) && hashImage (image) != beneathHash)
                        paintedAt = seen;

                    XDestroyImage (image);
                }
            }

            if (paintedAt < 0.0)
                usleep (pollMicroseconds);
        }

        if (paintedAt >= 0.0)
            noteTry (i, mappedAt, paintedAt, mapped, painted, &done);
        else
        {
            printf ("try %d: %s within %d ms\n", i + 1, mappedAt < 0.0 ? "not mapped" : "not painted", timeoutMs);
        }

        fflush (stdout);
    }

    printSummary (t->name, "restore to painted", painted, mapped, done, tries);
    free (painted);
    free (mapped);
    return done == tries ? 0 : 1;
}

//==============================================================================
static int runWiggle (Display* display, const ProbeWindow* t, double seconds)
{
    Window rootReturn, childReturn;
    int pointerX = 0, pointerY = 0, windowX, windowY;
    unsigned int buttons;
    XQueryPointer (display, DefaultRootWindow (display), &rootReturn, &childReturn, &pointerX, &pointerY, &windowX, &windowY, &buttons);

    /* The middle of what lies below the title and menu bars: the clock's face. */
    int originX, originY;
    windowOrigin (display, t->window, &originX, &originY);
    const double centreX = originX + t->width / 2.0;
    const double centreY = originY + chromeHeight + (t->height - chromeHeight) / 2.0;

    const double start = monotonicMs();
    const double end = start + seconds * 1000.0;
    const double stepAngle = 2.0 * M_PI / 40.0;
    struct timespec next;
    clock_gettime (CLOCK_MONOTONIC, &next);
    int steps = 0;

    while (monotonicMs() < end)
    {
        const double angle = stepAngle * steps++;
        movePointer (display, (int) lround (centreX + wiggleRadius * cos (angle)), (int) lround (centreY + wiggleRadius * sin (angle)));

        next.tv_nsec += wiggleStepMs * 1000000L;

        if (next.tv_nsec >= 1000000000L)
        {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }

        clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }

    movePointer (display, pointerX, pointerY);
    XSync (display, False);
    printf ("%-10s wiggle: %d pointer moves over %.1f s\n", t->name, steps, (monotonicMs() - start) / 1000.0);
    return 0;
}

//==============================================================================
int main (int argc, char** argv)
{
    const char* usage = "menu TRIES NAME=WINDOW_ID | restore TRIES NAME=WINDOW_ID[,X,Y,W,H] | wiggle SECONDS WINDOW_ID";

    if (argc != 4)
    {
        fprintf (stderr, "usage: %s %s\n", argv[0], usage);
        return 2;
    }

    Display* display = openProbeDisplay (argc, argv, usage);
    int eventBase, errorBase, major, minor;

    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        fprintf (stderr, "the X server has no XTest extension\n");
        return 1;
    }

    const char* mode = argv[1];
    const double amount = atof (argv[2]);
    const int tries = (int) amount;
    ProbeWindow target;
    int result = 2;

    if (strcmp (mode, "wiggle") == 0)
    {
        parseProbeWindow (display, argv[3], 0, &target);
        result = runWiggle (display, &target, amount);
    }
    else if ((strcmp (mode, "menu") == 0 || strcmp (mode, "restore") == 0) && tries > 0 && tries <= maxTries)
    {
        parseProbeWindow (display, argv[3], 1, &target);
        result = mode[0] == 'm' ? runMenu (display, &target, tries) : runRestore (display, &target, tries);
    }
    else
    {
        fprintf (stderr, "usage: %s %s\n", argv[0], usage);
    }

    XCloseDisplay (display);
    return result;
}
