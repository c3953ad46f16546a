/* Display lag, seen from outside: reads each watched window's pixels through
   the X server every couple of milliseconds, and notes when they change against
   the whole second of the system clock. A clock should change exactly once in
   every second, shortly after the boundary.

   Usage: talvorin_lag_probe SECONDS NAME=WINDOW_ID[,X,Y,W,H] ...
   The optional rectangle, in window coordinates, limits the reading to the part
   that shows the time. */

#define _GNU_SOURCE
#include "probe_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum
{
    maxWatched = 8,
    pollMicroseconds = 2000
};

typedef struct
{
    ProbeWindow target;
    uint64_t lastHash;
    int haveHash;
    double* changes; /* wall-clock seconds of each change */
    int numChanges, capacity, failedReads;
} Watched;

static double wallNow (void)
{
    struct timespec t;
    clock_gettime (CLOCK_REALTIME, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

static uint64_t hashImage (const XImage* image)
{
    uint64_t h = 1469598103934665603ull;
    const size_t rowBytes = (size_t) image->width * (size_t) (image->bits_per_pixel / 8);

    for (int row = 0; row < image->height; ++row)
    {
        const unsigned char* p = (const unsigned char*) image->data + (size_t) row * (size_t) image->bytes_per_line;

        for (size_t i = 0; i < rowBytes; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }

    return h;
}

static double percentile (const double* sorted, int n, double p)
{
    if (n == 0)
        return 0.0;

    int index = (int) (p * (n - 1) + 0.5);
    return sorted[index];
}

int main (int argc, char** argv)
{
    Display* display = openProbeDisplay (argc, argv, "SECONDS NAME=WINDOW_ID[,X,Y,W,H] ...");

    const double seconds = atof (argv[1]);
    Watched watched[maxWatched];
    int numWatched = 0;

    for (int i = 2; i < argc && numWatched < maxWatched; ++i)
    {
        Watched* w = &watched[numWatched];
        memset (w, 0, sizeof (*w));

        parseProbeWindow (display, argv[i], 1, &w->target);

        w->capacity = (int) seconds * 4 + 64;
        w->changes = calloc ((size_t) w->capacity, sizeof (double));
        ++numWatched;
    }

    const double start = wallNow();
    const double end = start + seconds;
    struct timespec next;
    clock_gettime (CLOCK_MONOTONIC, &next);

    for (;;)
    {
        const double now = wallNow();

        if (now >= end)
            break;

        for (int i = 0; i < numWatched; ++i)
        {
            Watched* w = &watched[i];
            XImage* image = XGetImage (display, w->target.window, w->target.x, w->target.y, (unsigned) w->target.width, (unsigned) w->target.height, AllPlanes, ZPixmap);

            if (image == NULL)
            {
                ++w->failedReads;
                continue;
            }

            /* Stamped after the read: the change was on screen by then. */
            const double seen = wallNow();
            const uint64_t h = hashImage (image);
            XDestroyImage (image);

            if (w->haveHash && h != w->lastHash && w->numChanges < w->capacity)
                w->changes[w->numChanges++] = seen;

            w->lastHash = h;
            w->haveHash = 1;
        }

        next.tv_nsec += pollMicroseconds * 1000;

        if (next.tv_nsec >= 1000000000)
        {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }

        clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }

    /* Only whole seconds that the run covered from start to end count. */
    const long firstSecond = (long) start + 1;
    const long lastSecond = (long) end - 1;
    const int numSeconds = (int) (lastSecond - firstSecond);

    printf ("%-10s %8s %8s %8s %8s %8s %8s %8s\n", "window", "seconds", "changes", "median", "p99", "max", "missed", "doubled");

    for (int i = 0; i < numWatched; ++i)
    {
        Watched* w = &watched[i];
        double* lags = calloc ((size_t) w->numChanges + 1, sizeof (double));
        int numLags = 0, missed = 0, doubled = 0;

        for (long s = firstSecond; s < lastSecond; ++s)
        {
            int inSecond = 0;

            for (int c = 0; c < w->numChanges; ++c)
            {
                if (w->changes[c] >= (double) s && w->changes[c] < (double) (s + 1))
                {
                    if (inSecond == 0)
                        lags[numLags++] = (w->changes[c] - (double) s) * 1000.0;

                    ++inSecond;
                }
            }

            /* No change in a second means one second was shown twice; two mean
               one was skipped or flickered. */
            if (inSecond == 0)
                ++missed;
            else if (inSecond > 1)
                ++doubled;
        }

        qsort (lags, (size_t) numLags, sizeof (double), compareDoubles);

        printf ("%-10s %8d %8d %7.1fms %7.1fms %7.1fms %8d %8d\n",
                w->target.name,
                numSeconds,
                numLags,
                percentile (lags, numLags, 0.5),
                percentile (lags, numLags, 0.99),
                numLags > 0 ? lags[numLags - 1] : 0.0,
                missed,
                doubled);

        if (w->failedReads > 0)
            printf ("%-10s %d reads failed\n", w->target.name, w->failedReads);

        free (lags);
    }

    XCloseDisplay (display);
    return 0;
}
