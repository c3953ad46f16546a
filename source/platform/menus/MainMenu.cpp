#include "platform/menus/MainMenu.h"

#include "platform/menus/WindowMenuBar.h"

namespace platform
{
    namespace
    {
        struct Registry
        {
            juce::MenuBarModel* model = nullptr;
            juce::Array<WindowMenuBar*> windowBars;
        };

        // Lives for the whole process: the bars and models that register with it
        // are message-thread objects that always unregister before they go.
        Registry& registry()
        {
            static Registry r;
            return r;
        }
    } // namespace

    //==============================================================================
    void MainMenu::setModel (juce::MenuBarModel* model)
    {
        JUCE_ASSERT_MESSAGE_THREAD

#if JUCE_MAC
        juce::MenuBarModel::setMacMainMenu (model, nullptr, {});
#else
        auto& r = registry();
        r.model = model;

        for (auto* bar : r.windowBars)
            bar->setInstalledModel (model);

        // As installing a global bar does, tell the model's listeners its items are
        // (newly) on show; the notification arrives asynchronously.
        if (model != nullptr)
            model->menuItemsChanged();
#endif
    }

    juce::MenuBarModel* MainMenu::getModel() noexcept
    {
#if JUCE_MAC
        return juce::MenuBarModel::getMacMainMenu();
#else
        return registry().model;
#endif
    }

    void MainMenu::addWindowBar (WindowMenuBar& bar)
    {
        registry().windowBars.add (&bar);
        bar.setInstalledModel (registry().model);
    }

    void MainMenu::removeWindowBar (WindowMenuBar& bar)
    {
        registry().windowBars.removeFirstMatchingValue (&bar);
    }
} // namespace platform
