#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestEnvironment.h"
#include "widgets/HubLookAndFeel.h"
#include "widgets/HubPictureService.h"

#include <functional>
#include <stdexcept>

/** Helpers for the UI tests: the hub's look and feel as the process default, snapshots saved
    under the build folder for a reviewer, colour comparison with a small tolerance. */
namespace uiTest
{
    /** Makes a HubLookAndFeel the default for its lifetime, as the application does. */
    struct ScopedHubLookAndFeel
    {
        ScopedHubLookAndFeel()  { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
        ~ScopedHubLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        HubLookAndFeel lookAndFeel;
    };

    /** The component as the screen shows it once its pictures have arrived: the first paint asks
        for them, the decodes are waited for, and the component is painted again. */
    inline juce::Image snapshotWithPictures (juce::Component& component, float scale = 1.0f)
    {
        const auto pictures = HubPictureService::acquire();
        component.createComponentSnapshot (component.getLocalBounds(), true, scale);
        TestEnvironment::runMessageLoopUntil ([&pictures] { return pictures->getNumPending() == 0; }, 30000);
        return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    }

    /** The component as the screen would show it; also saved as build/test/screenshots/<name>.png. */
    inline juce::Image snapshot (juce::Component& component, const juce::String& name)
    {
        auto image = snapshotWithPictures (component);

        const auto folder = juce::File (ZEVRA_REPO_DIR).getChildFile ("build/test/screenshots");
        const auto file = folder.getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);

        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

        return image;
    }

    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** How many pixels of the area are near the colour. */
    inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;

        return count;
    }

    /** The descendant of `root`, at any depth, with that component ID and of that kind; a missing
        one (or one of another kind) throws, which fails the test that asked, naming the ID. */
    template <typename ComponentType = juce::Component>
    ComponentType& find (juce::Component& root, const juce::String& id)
    {
        std::function<ComponentType* (juce::Component&)> search = [&] (juce::Component& parent) -> ComponentType*
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* found = dynamic_cast<ComponentType*> (child); found != nullptr && child->getComponentID() == id)
                    return found;

                if (auto* found = search (*child))
                    return found;
            }

            return nullptr;
        };

        if (auto* found = search (root))
            return *found;

        throw std::logic_error (("no component \"" + id + "\" of the expected kind").toStdString());
    }

    /** A plain left-button event at a point of the component, for calling its mouse handlers. */
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> at)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, at, now, 1, false };
    }

    /** The framework's alert windows currently open, newest last. */
    inline juce::Array<juce::AlertWindow*> openAlertWindows()
    {
        juce::Array<juce::AlertWindow*> found;

        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                found.add (alert);

        return found;
    }

    /** Closes every open alert window and lets the framework delete them. An alert only closed
        (exitModalState) is deleted by a later message; left for the process's end, it would be
        deleted after the framework's timer thread has gone. */
    inline void closeAlertWindows()
    {
        for (auto* alert : openAlertWindows())
            alert->exitModalState (0);

        TestEnvironment::runMessageLoopUntil ([] { return openAlertWindows().isEmpty(); }, 5000);
    }

    /** An alert window's text: the framework keeps it private but gives it to accessibility as
        the description "<title>. <text>". */
    inline juce::String alertMessage (const juce::AlertWindow& alert)
    {
        return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    }

    /** The texts of an alert window's buttons, in the order they were added. */
    inline juce::StringArray alertButtons (const juce::AlertWindow& alert)
    {
        juce::StringArray texts;

        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                texts.add (button->getButtonText());

        return texts;
    }
}
