// A bare framework window of the hub's default size and background: a DocumentWindow with an
// empty content component, nothing else. With ZEVRA_HUB_MARK_FIRST_FRAME set it prints the end
// of its first frame's painting as the hub does ("first-frame " and milliseconds since the epoch).

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>

namespace
{
    double nowMs()
    {
        using namespace std::chrono;
        return (double) duration_cast<microseconds> (system_clock::now().time_since_epoch()).count() / 1000.0;
    }
}

class BareWindow : public juce::DocumentWindow
{
public:
    BareWindow()
        : DocumentWindow ("Bare Window", juce::Colour (0xff141414), DocumentWindow::allButtons, false)
    {
        setUsingNativeTitleBar (true);
        auto* content = new juce::Component();
        content->setSize (1100, 720);
        setContentOwned (content, true);
        setResizable (true, true);
        centreWithSize (getWidth(), getHeight());
        addToDesktop();
        setVisible (true);
    }

    void paintOverChildren (juce::Graphics&) override
    {
        if (marked)
            return;

        marked = true;

        if (juce::SystemStats::getEnvironmentVariable ("ZEVRA_HUB_MARK_FIRST_FRAME", {}).isNotEmpty())
        {
            std::printf ("first-frame %.3f\n", nowMs());
            std::fflush (stdout);
        }
    }

    void closeButtonPressed() override   { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

private:
    bool marked = false;
};

class BareWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "Bare Window"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String&) override      { window = std::make_unique<BareWindow>(); }
    void shutdown() override                            { window = nullptr; }

private:
    std::unique_ptr<BareWindow> window;
};

START_JUCE_APPLICATION (BareWindowApplication)
