#include "platform/x11/WindowIdentity.h"

#include <TalvorinIcon.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform
{
    void describeWindow (::Display* display, ::Window window, juce::Component& component, bool topLevel)
    {
        const auto atom = [display] (const char* name) { return XInternAtom (display, name, False); };

        if (topLevel)
        {
            // Format-32 properties are passed to Xlib as longs, whatever their size.
            const unsigned long normal = atom ("_NET_WM_WINDOW_TYPE_NORMAL");
            XChangeProperty (display, window, atom ("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&normal), 1);
        }

        // EWMH pagers, task bars and window managers read the title from here and
        // prefer it to WM_NAME, which is all that JUCE sets.
        const auto title = component.getName().toStdString();
        XChangeProperty (display,
                         window,
                         atom ("_NET_WM_NAME"),
                         atom ("UTF8_STRING"),
                         8,
                         PropModeReplace,
                         reinterpret_cast<const unsigned char*> (title.data()),
                         (int) title.size());

        // Window managers read the class once, as they take the window on; every
        // window here gets its peers before it is first shown.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
        {
            auto instanceName = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
            auto className = app->getApplicationName().trim();

            XClassHint hint;
            hint.res_name = const_cast<char*> (instanceName.toRawUTF8());
            hint.res_class = const_cast<char*> (className.toRawUTF8());
            XSetClassHint (display, window, &hint);
        }

        // The framework's peer knows how to hand an image to the window manager;
        // it merely never does so for a window on its own.
        if (auto* peer = component.getPeer())
            peer->setIcon (juce::ImageCache::getFromMemory (TalvorinIcon::talvorin64_png, TalvorinIcon::talvorin64_pngSize));
    }
} // namespace platform
