#include "platform/x11/DisplayConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
    // A display that only counts the connections made to it, and closes each
    // at once, so that a client trying to connect gives up instead of waiting.
    class CountingDisplay final
    {
    public:
        CountingDisplay()
        {
            ::mkdir ("/tmp/.X11-unix", 01777);

            for (int number = 900; number < 1000 && listener < 0; ++number)
            {
                const auto path = "/tmp/.X11-unix/X" + std::to_string (number);

                if (::access (path.c_str(), F_OK) == 0 || ::access (("/tmp/.X" + std::to_string (number) + "-lock").c_str(), F_OK) == 0)
                    continue;

                const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                path.copy (address.sun_path, sizeof (address.sun_path) - 1);

                if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 && ::listen (fd, 8) == 0)
                {
                    listener = fd;
                    socketPath = path;
                    name = ":" + std::to_string (number);
                }
                else
                {
                    ::close (fd);
                }
            }

            acceptor = std::thread ([this] {
                while (! stopping)
                {
                    pollfd waiting { listener, POLLIN, 0 };

                    if (::poll (&waiting, 1, 20) > 0)
                        if (const auto client = ::accept (listener, nullptr, nullptr); client >= 0)
                        {
                            ++connections;
                            ::close (client);
                        }
                }
            });
        }

        ~CountingDisplay()
        {
            stopping = true;
            acceptor.join();
            ::close (listener);
            ::unlink (socketPath.c_str());
        }

        int listener = -1;
        std::string socketPath, name;
        std::atomic<int> connections { 0 };

    private:
        std::atomic<bool> stopping { false };
        std::thread acceptor;
    };
} // namespace

// Once the framework has its connection, to this process's own X server, that
// connection answers the question; pointing DISPLAY elsewhere afterwards shows
// whether the check opened a connection of its own to ask it.
TEST (DisplayConnection, CheckingTheDisplayOpensNoConnectionOfItsOwn)
{
    ASSERT_FALSE (juce::Desktop::getInstance().getDisplays().displays.isEmpty());

    CountingDisplay elsewhere;
    ASSERT_GE (elsewhere.listener, 0);

    const std::string ownDisplay (std::getenv ("DISPLAY"));
    ::setenv ("DISPLAY", elsewhere.name.c_str(), 1);
    const auto problem = platform::checkDisplay();
    ::setenv ("DISPLAY", ownDisplay.c_str(), 1);

    EXPECT_EQ (problem, juce::String());
    EXPECT_EQ (elsewhere.connections, 0);
}
