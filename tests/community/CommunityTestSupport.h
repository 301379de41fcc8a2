#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "widgets/HubLookAndFeel.h"

#include <vector>

/** Finding and working the community page's controls and the framework's own dialogs in tests. */
namespace communityTest
{
    /** The hub's look and feel as the process default, as the application sets it. */
    struct ScopedHubLook
    {
        ScopedHubLook()  { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~ScopedHubLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        HubLookAndFeel look;
    };

    inline void runFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    template <typename Type>
    void collect (juce::Component& root, std::vector<Type*>& found)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* typed = dynamic_cast<Type*> (child))
                found.push_back (typed);
            collect (*child, found);
        }
    }

    template <typename Type>
    std::vector<Type*> findAll (juce::Component& root)
    {
        std::vector<Type*> found;
        collect (root, found);
        return found;
    }

    /** The first button below root showing this text, or nullptr. */
    inline juce::Button* findButton (juce::Component& root, const juce::String& text)
    {
        for (auto* button : findAll<juce::Button> (root))
            if (button->getButtonText() == text)
                return button;
        return nullptr;
    }

    /** Presses a button the way a click does (through its command message) and lets it act. */
    inline void click (juce::Button& button)
    {
        button.triggerClick();
        runFor (30);
    }

    inline std::vector<juce::AlertWindow*> openAlerts()
    {
        std::vector<juce::AlertWindow*> alerts;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                alerts.push_back (alert);
        return alerts;
    }

    /** Waits for exactly one message box to be open and returns it. */
    inline juce::AlertWindow* waitForAlert (int timeoutMs = 5000)
    {
        TestEnvironment::runMessageLoopUntil ([] { return ! openAlerts().empty(); }, timeoutMs);
        const auto alerts = openAlerts();
        return alerts.size() == 1 ? alerts.front() : nullptr;
    }

    /** The message text a message box shows (its accessible label reads "title. message"). */
    inline juce::String alertMessage (juce::AlertWindow& alert)
    {
        for (auto* label : findAll<juce::Label> (alert))
            if (label->getText().isNotEmpty())
                return label->getText().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
        return {};
    }

    inline juce::StringArray alertButtons (juce::AlertWindow& alert)
    {
        juce::StringArray texts;
        for (auto* button : findAll<juce::TextButton> (alert))
            texts.add (button->getButtonText());
        return texts;
    }

    /** Presses one of the box's buttons and waits until the box has gone. */
    inline void answerAlert (juce::AlertWindow& alert, const juce::String& buttonText)
    {
        alert.triggerButtonClick (buttonText);
        TestEnvironment::runMessageLoopUntil ([] { return openAlerts().empty(); }, 5000);
    }

    inline void closeAllAlerts()
    {
        for (auto* alert : openAlerts())
            alert->exitModalState (0);
        TestEnvironment::runMessageLoopUntil ([] { return openAlerts().empty(); }, 5000);
    }

    inline juce::Image snapshot (juce::Component& component)
    {
        return uiTest::snapshotWithPictures (component);
    }

    /** Saves a picture of a state for review; kept under the build folder, never committed. */
    inline void saveScreenshot (const juce::Image& image, const juce::String& name)
    {
        const auto folder = TestEnvironment::getRepoFolder().getChildFile ("build/test/screenshots");
        folder.createDirectory();
       #if JUCE_WINDOWS
        const auto file = folder.getChildFile (name + "-windows.png");   // beside, not over, the Linux pictures
       #else
        const auto file = folder.getChildFile (name + ".png");
       #endif
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }

    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}
