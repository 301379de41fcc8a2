#pragma once

// Small helpers for tests of whole pages: finding children, clicking, every text a person or a
// screen reader can get from a component tree, pixel checks and screenshots for review.

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "widgets/HubLookAndFeel.h"

namespace pageTest
{
    /** The child with that component ID, as its kind; fails the test when missing. */
    template <typename ComponentType>
    ComponentType& child (juce::Component& parent, const juce::String& id)
    {
        auto* found = dynamic_cast<ComponentType*> (parent.findChildWithID (id));

        if (found == nullptr)
        {
            // A missing child is a broken test setup: stop here rather than test a stand-in.
            std::fprintf (stderr, "no child \"%s\" of the expected kind\n", id.toRawUTF8());
            std::fflush (stderr);
            std::abort();
        }

        return *found;
    }

    /** Clicks as a person would (a disabled button ignores it) and lets the click be handled. */
    inline void click (juce::Button& button)
    {
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    /** Every text the component and its descendants show or hand to assistive technology. */
    inline juce::StringArray collectTexts (juce::Component& root)
    {
        juce::StringArray texts;

        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            texts.addArray (juce::StringArray { c.getName(), c.getTitle(), c.getDescription(), c.getHelpText() });

            if (auto* tip = dynamic_cast<juce::TooltipClient*> (&c))
                texts.add (tip->getTooltip());

            if (auto* label = dynamic_cast<juce::Label*> (&c))
                texts.add (label->getText());

            if (auto* button = dynamic_cast<juce::Button*> (&c))
                texts.add (button->getButtonText());

            if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
                texts.addArray (juce::StringArray { editor->getText(), editor->getTextToShowWhenEmpty(),
                                                    editor->getTextValue().toString() });

            if (auto* handler = c.getAccessibilityHandler())
            {
                texts.addArray (juce::StringArray { handler->getTitle(), handler->getDescription(), handler->getHelp() });

                if (auto* value = handler->getValueInterface())
                    texts.add (value->getCurrentValueAsString());

                if (auto* text = handler->getTextInterface())
                    texts.add (text->getText ({ 0, text->getTotalNumCharacters() }));
            }

            for (auto* kid : c.getChildren())
                visit (*kid);
        };

        visit (root);
        texts.removeEmptyStrings();
        return texts;
    }

    /** Renders the component as the screen would show it, with the hub's look and feel. */
    inline juce::Image snapshot (juce::Component& component)
    {
        return uiTest::snapshotWithPictures (component);
    }

    /** Pixels within the area whose colour is close to the given one (a page's anti-aliased
        text needs a wider tolerance than the shared default). */
    inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
    {
        return uiTest::countNear (image, area, colour, tolerance);
    }

    /** Saves a PNG for review under the build folder's "screenshots" (never committed). */
    inline void saveScreenshot (const juce::Image& image, const juce::String& name)
    {
        // The test executable lives in <build>/tests.
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
    }

    /** Installs the hub's look and feel as the default for one test. */
    struct ScopedHubLookAndFeel
    {
        ScopedHubLookAndFeel()  { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
        ~ScopedHubLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        HubLookAndFeel lookAndFeel;
    };
}
