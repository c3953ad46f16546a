// What the clock face costs per paint and per tick, measured on the real code:
// MainComponent::paint into an image at several sizes, and one tick of the real
// main window from its tick to the pixels handed to the X server.
//
// The tick benchmarks open a window, so DISPLAY must name an X server
// (scripts/bench.sh runs this under its own Xvfb).

#include "application/TALVORINApplication.h"
#include "clock/MainComponent.h"

#include <benchmark/benchmark.h>

namespace
{
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    //==============================================================================
    // Height 100 is the start size; the others show how the cost grows with the
    // area (each step has four times the pixels of the one before).
    void paintFace (benchmark::State& state)
    {
        const auto height = (int) state.range (0);

        MainComponent face;
        face.setSize (height * 4, height);

        juce::Image image (juce::Image::ARGB, face.getWidth(), face.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            face.paint (g);
        }

        state.counters["pixels"] = (double) face.getWidth() * face.getHeight();
    }

    BENCHMARK (paintFace)->Arg (100)->Arg (200)->Arg (400)->Arg (800)->Repetitions (9)->ReportAggregatesOnly (true);

    //==============================================================================
    struct ShownWindow
    {
        ShownWindow()
        {
            // Wait for the window manager to map it and for the first paint to go by.
            for (int i = 0; i < 500 && ! (window.isShowing() && window.getPeer() != nullptr); ++i)
                pumpMessages (10);

            pumpMessages (200);
        }

        MainComponent& face() { return *dynamic_cast<MainComponent*> (window.getContentComponent()); }

        TALVORINApplication::MainWindow window { "TALVORIN " };
    };

    // The bookkeeping of a tick alone: a face on no window has nothing to paint,
    // so this is the zone check and the visibility test (the ticks re-arm
    // themselves outside this call).
    void tickBookkeeping (benchmark::State& state)
    {
        MainComponent face;

        for (auto _ : state)
            face.tick();
    }

    BENCHMARK (tickBookkeeping)->Repetitions (9)->ReportAggregatesOnly (true);

    // Everything the window paints for one tick (background, then the face), into
    // an image as the peer's repaint does, but without handing it to the server.
    void tickPaint (benchmark::State& state)
    {
        ShownWindow shown;
        auto& face = shown.face();
        const auto area = face.getBoundsInParent();

        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.setOrigin (-area.getPosition());
            g.reduceClipRegion (area);
            shown.window.paintEntireComponent (g, true);
        }
    }

    BENCHMARK (tickPaint)->Repetitions (9)->ReportAggregatesOnly (true);

    // A whole tick as the running clock does it: the tick, which asks
    // for the repaint, has the peer paint the dirty area, sends the image to the
    // X server and waits for one reply from it. Between ticks the message loop
    // runs (untimed), so that the server's acknowledgement of the previous image
    // has arrived and the peer is free to paint again, as it is a second later.
    void tickEndToEnd (benchmark::State& state)
    {
        ShownWindow shown;
        auto& face = shown.face();

        for (auto _ : state)
        {
            face.tick();

            state.PauseTiming();
            pumpMessages (3);
            state.ResumeTiming();
        }
    }

    BENCHMARK (tickEndToEnd)->Iterations (200)->Repetitions (9)->ReportAggregatesOnly (true)->UseRealTime();
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    // As the app's entry point does, so the framework sets up X11 the same way.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new TALVORINApplication(); };

    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
