#pragma once

#include "platform/bus/GLibLoop.h"
#include "platform/bus/SessionBus.h"

#include <juce_events/juce_events.h>

typedef struct _GCancellable GCancellable;

namespace platform
{
    //==============================================================================
    /** A window's menus registered with com.canonical.AppMenu.Registrar, the
        service through which the Xfce, MATE and vala-panel applets find them.

        The registrar's name is watched for as long as this exists; when it
        appears the listener hears whether the panel behind it draws an
        application menu of its own (vala-panel's registrar also owns
        org.valapanel.AppMenu.Registrar), and then registerWindow() may be
        called. Refusals are asked again: appmenu-registrar takes its name
        before it exports its object. Nothing is ever started by activation:
        a registrar started for nobody would hide the window's bar with no
        panel showing the menus.
    */
    class MenuRegistration final : private juce::Timer
    {
    public:
        struct Listener
        {
            virtual ~Listener() = default;

            /** The registrar is there, and its panel known. */
            virtual void registrarAppeared (bool panelDrawsApplicationMenu) = 0;
            virtual void registrarVanished() = 0;

            /** The registrar took the window, or refused it for good. */
            virtual void registrationAnswered (bool accepted) = 0;
        };

        /** Watches for the registrar on a connection, which must outlive this. */
        MenuRegistration (GDBusConnection* connection, Listener& listener);
        ~MenuRegistration() override;

        /** The watch has seen the registrar's name owned. */
        bool isRegistrarPresent() const noexcept { return registrarPresent; }

        /** The watch has answered once: the registrar is there and its panel
            known, or it is not there.
        */
        bool hasLooked() const noexcept { return looked; }

        /** The registrar is there and its panel known: a window can be registered. */
        bool canRegister() const noexcept { return registrarPresent && panelChecked; }

        /** Registers a native window's menus at menuPath, with a fresh set of
            attempts; an earlier registration still being tried is dropped.
        */
        void registerWindow (juce::uint32 windowId, const char* menuPath);

        static constexpr int retryMs = 100;
        static constexpr int attempts = 30;

        /** How long one call to the registrar or the bus is waited for: a
            registrar that has not answered by then is asked again.
        */
        static constexpr int callTimeoutMs = 5000;

    private:
        static void registrarAppearedOnBus (GDBusConnection*, const char*, const char*, void*);
        static void registrarVanishedFromBus (GDBusConnection*, const char*, void*);

        void panelKnown (GVariant* reply, int forRegistrarGeneration);
        void registrationReplied (GVariant* reply, int forGeneration);

        void sendRegistration();
        void timerCallback() override;

        GDBusConnection* connection;
        Listener& listener;
        juce::SharedResourcePointer<GLibLoop> loop;
        GCancellable* cancellable = nullptr;
        unsigned int watchId = 0;
        juce::String registrarOwner, menuPath;
        bool registrarPresent = false;
        bool panelChecked = false;
        bool looked = false;
        int registrarGeneration = 0;
        int generation = 0;
        int attemptsMade = 0;
        juce::uint32 windowBeingRegistered = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (MenuRegistration)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuRegistration)
    };
} // namespace platform
