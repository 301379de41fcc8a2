#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

#include "app/MainHubComponent.h"
#include "foundation/HubLogFile.h"
#include "foundation/HubSettings.h"
#include "platform/HubInstanceGuard.h"
#include "platform/HubPlatform.h"
#include "platform/HubQuitSignals.h"
#include "platform/HubRepaintPump.h"
#include "platform/HubStallProbe.h"
#include "platform/HubWindowHints.h"
#include "widgets/HubLookAndFeel.h"

/** The hub's one top-level window; closing it always quits the program. */
class HubMainWindow : public juce::DocumentWindow
{
public:
    explicit HubMainWindow (const juce::String& name)
        : DocumentWindow (name, HubLookAndFeel::bgDark, DocumentWindow::allButtons, false)
    {
    }

    /** Every paint starts here (the content is not opaque): on Linux a paint can follow a bounds
        change the framework made on its own, which the size hint must hear of before the
        children take their time to paint. */
    void paint (juce::Graphics& g) override
    {
        sizeHint.windowPainted();
        DocumentWindow::paint (g);
    }

    /** With ZEVRA_HUB_MARK_FIRST_FRAME set, the end of the first frame's painting is printed
        ("first-frame " and milliseconds since the epoch) for the start benchmark. */
    void paintOverChildren (juce::Graphics&) override
    {
        if (firstFrameMarked)
            return;

        firstFrameMarked = true;

        if (juce::SystemStats::getEnvironmentVariable ("ZEVRA_HUB_MARK_FIRST_FRAME", {}).isNotEmpty())
        {
            std::printf ("first-frame %.3f\n", HubStallProbe::nowMs());
            std::fflush (stdout);
        }
    }

    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplication::getInstance())
            app->systemRequestedQuit();
    }

    /** The smallest content the hub is laid out for. */
    static constexpr int minimumContentWidth = 900, minimumContentHeight = 600;

    void resized() override
    {
        DocumentWindow::resized();
        keepContentMinimum();
    }

    void moved() override
    {
        DocumentWindow::moved();
        keepContentMinimum();
    }

    /** JUCE applies a window's size limits to the whole window, frame included (the X11 hint
        subtracts the frame from them, the Windows sizing check adds it to the client), and the
        frame is known only once the window manager has framed the window. The limits are
        therefore the content's minimum plus the current frame, renewed whenever the size or the
        frame may have changed; a window manager that ignores them still gets the content resized
        back to the minimum. The window manager's size hint is renewed last, after any bounds
        change of this call: on Linux the framework's own bounds changes drop the minimum from it. */
    void keepContentMinimum()
    {
        juce::BorderSize<int> frame;

        if (auto* peer = getPeer())
            if (const auto known = peer->getFrameSizeIfPresent())
                frame = *known;

        frameAwareLimits.setSizeLimits (minimumContentWidth + frame.getLeftAndRight(),
                                        minimumContentHeight + frame.getTopAndBottom(), 10000, 10000);

        if (getConstrainer() != &frameAwareLimits)
            setConstrainer (&frameAwareLimits);

        if (auto* peer = getPeer())
            peer->setConstrainer (&frameAwareLimits);

        if (getWidth() < minimumContentWidth || getHeight() < minimumContentHeight)
            setSize (juce::jmax (getWidth(), minimumContentWidth), juce::jmax (getHeight(), minimumContentHeight));

        sizeHint.boundsChanged();
    }

private:
    bool firstFrameMarked = false;
    juce::ComponentBoundsConstrainer frameAwareLimits;
    HubWindowHints sizeHint { *this, minimumContentWidth, minimumContentHeight };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubMainWindow)
};

/** The application object: owns the look and feel and the main window, nothing else. */
class ZevraHubApplication : public juce::JUCEApplication
{
public:
    ZevraHubApplication() = default;

    ~ZevraHubApplication() override
    {
        mainWindow = nullptr;
        lookAndFeel = nullptr;
        juce::Logger::setCurrentLogger (nullptr);
    }

    const juce::String getApplicationName() override    { return "ZEVRA Hub"; }
    const juce::String getApplicationVersion() override { return ZEVRA_HUB_VERSION; }

    // Where JUCE's own single-instance lock is per user (Windows) it does the job; elsewhere its
    // lock is machine-wide and never raises the running window, so the guard below takes over.
    bool moreThanOneInstanceAllowed() override
    {
        return ! HubInstanceGuard::frameworkHandlesSingleInstance();
    }

    void initialise (const juce::String&) override
    {
        stallProbe = HubStallProbe::startFromEnvironment();

        // The pictures are decoded at their files' size on workers before being reduced: those
        // buffers must not stay resident once freed.
        HubPlatform::returnLargeBlocksWhenFreed();

        if (! claimSingleInstance())
        {
            quit();
            return;
        }

        HubQuitSignals::install ([]
        {
            if (auto* app = juce::JUCEApplication::getInstance())
                app->systemRequestedQuit();
        });

        HubRepaintPump::install();
        ensureHubDataFolders();
        startLogFile();

        HubPlatform::createFrameworkDesktop();
        lookAndFeel = std::make_unique<HubLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

        openMainWindow();
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel = nullptr;
        instanceGuard = nullptr;
        HubQuitSignals::remove();
        HubRepaintPump::remove();
        juce::Logger::setCurrentLogger (nullptr);
        logFile = nullptr;
        stallProbe = nullptr;
    }

    void anotherInstanceStarted (const juce::String&) override
    {
        if (mainWindow != nullptr)
        {
            mainWindow->setMinimised (false);
            mainWindow->toFront (true);
        }
    }

    void systemRequestedQuit() override
    {
        quit();
    }

private:
    /** False when another hub already runs: it has been told to come to the front. */
    bool claimSingleInstance()
    {
        if (HubInstanceGuard::frameworkHandlesSingleInstance())
            return true;

        instanceGuard = std::make_unique<HubInstanceGuard>();

        return instanceGuard->claim ([]
        {
            juce::MessageManager::callAsync ([]
            {
                if (auto* app = juce::JUCEApplication::getInstance())
                    app->anotherInstanceStarted ({});
            });
        });
    }

    void startLogFile()
    {
        // The application log goes to a file a user can find and send (and to the terminal the
        // hub was started from).
        logFile = std::make_unique<HubLogFile> (HubSettings::getSettingsFile().getParentDirectory());
        juce::Logger::setCurrentLogger (logFile.get());
        juce::Logger::writeToLog ("[HUB] " + getApplicationName() + " " + getApplicationVersion()
                                  + " started on " + juce::SystemStats::getOperatingSystemName());
    }

    void openMainWindow()
    {
        // The pictures are not waited for: each component asks for its pictures when it first
        // paints them, and they appear as their decodes finish.
        auto window = std::make_unique<HubMainWindow> (getApplicationName());
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new MainHubComponent(), true);
        window->setResizable (true, true);
        window->keepContentMinimum();
        window->centreWithSize (window->getWidth(), window->getHeight());

        // On the desktop only now, with its content and size: a window put there at once is shown
        // small and empty while the main component is still being built.
        window->addToDesktop();
        window->setVisible (true);
        window->keepContentMinimum();   // with a peer now: the limits and the hint reach it

        mainWindow = std::move (window);
    }

    std::unique_ptr<HubLogFile> logFile;
    std::unique_ptr<HubLookAndFeel> lookAndFeel;
    std::unique_ptr<HubMainWindow> mainWindow;
    std::unique_ptr<HubInstanceGuard> instanceGuard;
    std::unique_ptr<HubStallProbe> stallProbe;   // only when asked for (ZEVRA_HUB_STALL_PROBE)
};

START_JUCE_APPLICATION (ZevraHubApplication)
