#include "platform/bus/SessionBus.h"
#include "platform/menus/MenuRegistration.h"
#include "support/MessagePump.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
    struct Answers final : public platform::MenuRegistration::Listener
    {
        void registrarAppeared (bool) override {}
        void registrarVanished() override {}
        void registrationAnswered (bool accepted) override { answers.push_back (accepted); }

        std::vector<bool> answers;
    };
} // namespace

// Each registration has its own attempts: a registrar that refused one window
// for good (its object late, or missing) still gets the next window asked
// again as often, however many refusals came before in the run.
TEST (MenuRegistration, EachWindowGetsItsOwnAttemptsWhateverWasRefusedBefore)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());
    test::FakeRegistrar registrar (bus.getAddress());
    registrar.ownName(); // the name, no object: every call refused

    const platform::SessionBus session ({});
    ASSERT_TRUE (test::pumpUntil ([&] { return session.hasAnswered(); }));
    ASSERT_NE (session.getConnection(), nullptr);

    Answers listener;
    platform::MenuRegistration registration (session.getConnection(), listener);
    ASSERT_TRUE (test::pumpUntil ([&] { return registration.canRegister(); }));

    registration.registerWindow (1, "/MenuBar");
    ASSERT_TRUE (test::pumpUntil ([&] { return ! listener.answers.empty(); }, 20000));
    EXPECT_EQ (listener.answers, std::vector<bool> { false }) << "refused for good after its attempts";

    // The next window; the registrar's object comes while it is being asked.
    registration.registerWindow (2, "/MenuBar");
    test::pumpMessages (3 * platform::MenuRegistration::retryMs);
    registrar.exportObject();
    ASSERT_TRUE (test::pumpUntil ([&] { return listener.answers.size() == 2; }, 20000));
    EXPECT_EQ (listener.answers, (std::vector<bool> { false, true }));
    ASSERT_FALSE (registrar.registrations.empty());
    EXPECT_EQ (registrar.registrations.back().windowId, 2u);
}
