#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "creator/CreatorProfileStore.h"
#include "widgets/HubComboBox.h"

#include <functional>
#include <memory>

/**
    The optional, offline editor of the user's private creator profile: ten steps from a welcome
    page to a local website-layout preference. It can save the draft at any step, preview it as
    text, export the stored file and delete it. It talks only to the CreatorProfileStore; nothing
    leaves the computer.

    Message thread only. Dialog and file-chooser results that arrive after the wizard is gone are
    ignored.
*/
class CreatorProfileWizard : public juce::Component
{
public:
    static constexpr int kNumSteps = 10;

    explicit CreatorProfileWizard (CreatorProfileStore& store);
    ~CreatorProfileWizard() override;

    /** Called by "Edit Later" after a successful save, and when the wizard is closed. */
    std::function<void()> onClose;

    int getStep() const noexcept                          { return step; }
    const CreatorProfile& getWorkingCopy() const noexcept { return profile; }

    /** Splits at commas and line breaks (double quotes protect them), trims, drops empty entries
        and later duplicates that differ only in case. */
    static juce::StringArray splitList (const juce::String& text);
    static juce::String joinList (const juce::StringArray& items);

    /** Where each control sits, for a wizard of the given size on the given step. */
    struct Layout
    {
        juce::Rectangle<int> panel, content, header, stepCounter, question, hint, fieldLabel, inputRow,
                             chooseImage, secondFieldLabel, secondInput, themeCombo,
                             exportDraft, deleteDraft, back, skip, saveDraft, preview, editLater, next;
    };

    static Layout computeLayout (juce::Rectangle<int> bounds, int step);

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Ctrl+Return continues from any step, also where Return starts a new line. */
    bool keyPressed (const juce::KeyPress&) override;

private:
    // The constructor's phases, in their order.
    void createLabels();
    void createInputs();
    void createButtons();

    /** One page of the wizard: its texts, which inputs it shows and how it moves the draft's
        fields in and out of them. The table of all ten is in the source file. */
    struct Step;
    static const Step steps[kNumSteps];

    /** The inputs a step can show (combined as bits). */
    enum Inputs
    {
        textInput      = 1 << 0,    // mainEditor
        roleInputs     = 1 << 1,    // roleCombo and secondaryRolesEditor
        themeInput     = 1 << 2,    // themeCombo, beside the text input
        imageInput     = 1 << 3,    // chooseImageButton
        websiteInput   = 1 << 4,    // websiteToggle
        multiLineInput = 1 << 5     // the text input takes one entry per line
    };

    static void loadImageHint (CreatorProfileWizard&, juce::String& hint);

    void refreshStep();
    bool collectStep (bool finishing, juce::String& error);
    void saveDraft (bool closeAfterSave, bool finishing);
    void showPreview();
    void chooseImage();
    void exportDraft();
    void deleteDraft();
    void closeWizard();

    void goBack();
    void skipStep();
    void goNext();
    void focusMainEditor();

    CreatorProfileStore& store;
    CreatorProfile profile;
    int step = 0;

    juce::Label headerLabel, stepLabel, questionLabel, hintLabel, fieldLabel, secondFieldLabel;
    juce::TextEditor mainEditor, secondaryRolesEditor;
    HubComboBox roleCombo, themeCombo;
    juce::ToggleButton websiteToggle;
    juce::TextButton chooseImageButton { "Choose Image" }, backButton { "Back" }, skipButton { "Skip" },
                     saveDraftButton { "Save Draft" }, previewButton { "Preview" }, editLaterButton { "Edit Later" },
                     nextButton { "Next" }, exportDraftButton { "Export Draft" }, deleteDraftButton { "Delete Draft" };

    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CreatorProfileWizard)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatorProfileWizard)
};
