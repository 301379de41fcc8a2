#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A combo box that a screen reader announces by its title, with the chosen item (or the prompt
    shown while nothing is chosen) as its value. The framework's own combo box names itself by
    its current text, which leaves an empty list without any name.

    Message thread only.
*/
class HubComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<Handler> (*this);
    }

private:
    class Handler : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (HubComboBox& box)
            : juce::AccessibilityHandler (box, juce::AccessibilityRole::comboBox,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&box] { box.showPopup(); }),
                                          { std::make_unique<Value> (box) }),
              comboBox (box)
        {
        }

        juce::String getHelp() const override { return comboBox.getTooltip(); }

    private:
        struct Value : public juce::AccessibilityTextValueInterface
        {
            explicit Value (juce::ComboBox& box) : comboBox (box) {}
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override
            {
                return comboBox.getSelectedId() != 0 ? comboBox.getText() : comboBox.getTextWhenNothingSelected();
            }
            void setValueAsString (const juce::String&) override {}
            juce::ComboBox& comboBox;
        };

        HubComboBox& comboBox;
    };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubComboBox)
};
