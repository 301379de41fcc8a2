#include "community/CreatorProfileWizard.h"

#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

namespace
{
    const juce::StringArray roles { "Artist", "Producer", "Beatmaker", "Mixing Engineer", "Mastering Engineer",
                                    "Composer", "Songwriter", "Podcaster", "Content Creator", "Recording Studio" };

    constexpr int kLinksStep = 8;
    constexpr int kLastStep = CreatorProfileWizard::kNumSteps - 1;

    const juce::String optionalImageHint { "Optional PNG or JPEG, stored as a local file reference." };

    juce::String themeKeyForText (const juce::String& text)
    {
        if (text == "Midnight")    return "midnight";
        if (text == "Soft Light")  return "soft-light";
        return "zevra-dark";
    }

    int themeIdForKey (const juce::String& key)
    {
        if (key == "midnight")     return 2;
        if (key == "soft-light")   return 3;
        return 1;
    }

    struct StepText
    {
        const char* question;
        const char* hint;
        const char* fieldLabel;
        const char* secondLabel;
    };

    // The hints of steps 0, 6 and 7 depend on the draft and are filled in by refreshStep.
    const StepText stepTexts[CreatorProfileWizard::kNumSteps] = {
        { "Welcome to your creator profile.", "", "", "" },
        { "What should people call you?", "Enter your creator or display name.", "Creator / display name (required)", "" },
        { "What kind of creator are you?", "Choose one primary role and optionally list secondary roles separated by commas.",
          "Primary role (required)", "Secondary roles (comma separated)" },
        { "Which genres describe your work?", "Enter up to 16 genres separated by commas.", "Genres", "" },
        { "Describe your style.", "Write a short editable description. AI is not required.", "Style description", "" },
        { "Choose local profile-preview styling.",
          "These values affect only your local creator preview. They never recolor ZEVRA DAW or Hub.",
          "Accent color (#RRGGBB)", "Local preview theme" },
        { "Choose a profile picture.", "", "Profile image", "" },
        { "Choose a banner image.", "", "Banner image", "" },
        { "Add social links.", "Optional. Use one HTTPS link per line: Platform: https://example.com/name",
          "Links", "HTTPS links only" },
        { "Save a local website-layout preference?",
          "This saves a local preview preference only. ZEVRA does not currently create or host a public website.",
          "Local website preview", "" },
    };

    void showWarning (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, nullptr, nullptr);
    }

    void showInformation (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message, {}, nullptr, nullptr);
    }

    void styleLabel (juce::Label& label, juce::Font font, juce::Colour colour)
    {
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setInterceptsMouseClicks (false, false);
    }
}

CreatorProfileWizard::CreatorProfileWizard (CreatorProfileStore& profileStore)
    : store (profileStore)
{
    profile = store.load();
    step = juce::jlimit (0, kLastStep, profile.currentStep);

    setTitle ("ZEVRA Creator Profile Wizard");
    setDescription ("Optional offline creator profile draft editor");
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    styleLabel (headerLabel, HubFont::bold (11.0f), HubLookAndFeel::accentCyan);
    styleLabel (stepLabel, HubFont::bold (23.0f), HubLookAndFeel::textPrimary);
    styleLabel (questionLabel, HubFont::bold (16.0f), HubLookAndFeel::textPrimary);
    styleLabel (hintLabel, HubFont::plain (13.0f), HubLookAndFeel::textDim.brighter (0.25f));
    styleLabel (fieldLabel, HubFont::bold (12.0f), HubLookAndFeel::textPrimary);
    styleLabel (secondFieldLabel, HubFont::bold (12.0f), HubLookAndFeel::textPrimary);
    hintLabel.setJustificationType (juce::Justification::topLeft);
    headerLabel.setText (juce::String::fromUTF8 ("ZEVRA CREATOR PROFILE \xe2\x80\x94 OPTIONAL + OFFLINE"), juce::dontSendNotification);

    for (auto* label : { &headerLabel, &stepLabel, &questionLabel, &hintLabel, &fieldLabel, &secondFieldLabel })
        addAndMakeVisible (*label);

    for (auto* editor : { &mainEditor, &secondaryRolesEditor })
    {
        editor->setReturnKeyStartsNewLine (false);
        editor->setWantsKeyboardFocus (true);
        editor->setColour (juce::TextEditor::backgroundColourId, HubLookAndFeel::bgSunken);
        editor->setFont (HubFont::plain (14.0f));
        editor->setIndents (8, 8);
        addChildComponent (*editor);
    }
    mainEditor.setInputRestrictions (500);
    secondaryRolesEditor.setInputRestrictions (4000);

    roleCombo.addItemList (roles, 1);
    roleCombo.setTextWhenNothingSelected ("Choose a role");
    themeCombo.addItem ("ZEVRA Dark", 1);
    themeCombo.addItem ("Midnight", 2);
    themeCombo.addItem ("Soft Light", 3);
    for (auto* combo : { &roleCombo, &themeCombo })
    {
        combo->setEditableText (false);
        addChildComponent (*combo);
    }

    websiteToggle.setButtonText ("Save a local website-layout preference");
    websiteToggle.setTitle ("Local website preview preference");
    websiteToggle.setDescription ("Stores only a local layout preference; no website is created or hosted");
    addChildComponent (websiteToggle);

    struct Binding { juce::TextButton& button; const char* tooltip; std::function<void()> action; };
    const Binding bindings[] = {
        { chooseImageButton, "Choose a local PNG or JPEG for this profile draft", [this] { chooseImage(); } },
        { backButton, "Return to the previous profile step", [this] { goBack(); } },
        { skipButton, "Leave this optional step empty and continue", [this] { skipStep(); } },
        { saveDraftButton, "Save this private profile draft on this computer", [this] { saveDraft (false, false); } },
        { previewButton, "Preview the local profile summary; nothing is published", [this] { showPreview(); } },
        { editLaterButton, "Save this private draft and return to the Hub", [this] { saveDraft (true, false); } },
        { nextButton, "Continue to the next profile step", [this] { goNext(); } },
        { exportDraftButton, "Export a copy of the local creator profile JSON for backup or recovery", [this] { exportDraft(); } },
        { deleteDraftButton, "Permanently delete the local creator profile draft", [this] { deleteDraft(); } },
    };

    for (const auto& binding : bindings)
    {
        binding.button.setTooltip (binding.tooltip);
        binding.button.setDescription (binding.tooltip);
        binding.button.setTitle (binding.button.getButtonText());
        binding.button.onClick = binding.action;
        addAndMakeVisible (binding.button);
    }
    chooseImageButton.setVisible (false);

    refreshStep();
}

CreatorProfileWizard::~CreatorProfileWizard() = default;

bool CreatorProfileWizard::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey)
        && (key.getModifiers().isCtrlDown() || key.getModifiers().isCommandDown()))
    {
        goNext();
        return true;
    }

    return false;
}

//==============================================================================
void CreatorProfileWizard::refreshStep()
{
    mainEditor.clear();
    secondaryRolesEditor.clear();
    roleCombo.setSelectedId (0, juce::dontSendNotification);
    themeCombo.setSelectedId (0, juce::dontSendNotification);

    const auto& texts = stepTexts[step];
    juce::String hint (texts.hint);

    mainEditor.setMultiLine (step == kLinksStep, false);
    // One link per line: Return starts the next one there; Ctrl+Return (or Next) continues.
    mainEditor.setReturnKeyStartsNewLine (step == kLinksStep);
    mainEditor.setScrollbarsShown (step == kLinksStep);

    switch (step)
    {
        case 0:
            hint = store.needsRecovery()
                 ? "Your previous local draft needs recovery. It was preserved. Use Export Draft before Delete Draft; nothing was overwritten."
                 : "This wizard is optional, works without internet or AI, and saves only a private local draft. You can leave at any time.";
            break;
        case 1: mainEditor.setText (profile.displayName, false); break;
        case 2:
            roleCombo.setText (profile.primaryRole, juce::dontSendNotification);
            secondaryRolesEditor.setText (joinList (profile.secondaryRoles), false);
            break;
        case 3: mainEditor.setText (joinList (profile.genres), false); break;
        case 4: mainEditor.setText (profile.styleDescription, false); break;
        case 5:
            mainEditor.setText (profile.accentColour, false);
            themeCombo.setSelectedId (themeIdForKey (profile.backgroundTheme), juce::dontSendNotification);
            break;
        case 6: hint = profile.profileImagePath.isNotEmpty() ? profile.profileImagePath : optionalImageHint; break;
        case 7: hint = profile.bannerImagePath.isNotEmpty() ? profile.bannerImagePath : optionalImageHint; break;
        case kLinksStep:
        {
            juce::StringArray lines;
            for (int i = 0; i < profile.socialLinks.size(); ++i)
                lines.add (profile.socialLinks.getAllKeys()[i] + ": " + profile.socialLinks.getAllValues()[i]);
            mainEditor.setText (lines.joinIntoString ("\n").trimEnd(), false);
            break;
        }
        case kLastStep: websiteToggle.setToggleState (profile.localWebsitePreviewRequested, juce::dontSendNotification); break;
        default: break;
    }

    stepLabel.setText (juce::String::fromUTF8 ("Create Your ZEVRA Profile  \xc2\xb7  Step ") + juce::String (step + 1)
                           + " of " + juce::String (kNumSteps),
                       juce::dontSendNotification);
    questionLabel.setText (texts.question, juce::dontSendNotification);
    hintLabel.setText (hint, juce::dontSendNotification);
    fieldLabel.setText (texts.fieldLabel, juce::dontSendNotification);
    secondFieldLabel.setText (texts.secondLabel, juce::dontSendNotification);

    mainEditor.setVisible (step == 1 || step == 3 || step == 4 || step == 5 || step == kLinksStep);
    secondaryRolesEditor.setVisible (step == 2);
    roleCombo.setVisible (step == 2);
    themeCombo.setVisible (step == 5);
    chooseImageButton.setVisible (step == 6 || step == 7);
    websiteToggle.setVisible (step == kLastStep);
    fieldLabel.setVisible (step != 0);
    secondFieldLabel.setVisible (step == 2);

    mainEditor.setTitle (fieldLabel.getText());
    mainEditor.setDescription (hint);
    roleCombo.setTitle (fieldLabel.getText());
    roleCombo.setDescription (hint);
    secondaryRolesEditor.setTitle (secondFieldLabel.getText());
    secondaryRolesEditor.setDescription (hint);
    themeCombo.setTitle (secondFieldLabel.getText());
    themeCombo.setDescription (hint);

    backButton.setEnabled (step > 0);
    skipButton.setEnabled (step > 2);
    nextButton.setButtonText (step == kLastStep ? "Finish" : "Next");

    resized();
    repaint();
}

bool CreatorProfileWizard::collectStep (bool finishing, juce::String& error)
{
    error.clear();

    switch (step)
    {
        case 1: profile.displayName = mainEditor.getText().trim(); break;
        case 2:
            profile.primaryRole = roleCombo.getText().trim();
            profile.secondaryRoles = splitList (secondaryRolesEditor.getText());
            break;
        case 3: profile.genres = splitList (mainEditor.getText()); break;
        case 4: profile.styleDescription = mainEditor.getText().trim(); break;
        case 5:
            profile.accentColour = mainEditor.getText().trim();
            profile.backgroundTheme = themeKeyForText (themeCombo.getText());
            break;
        case kLinksStep:
        {
            profile.socialLinks.clear();
            for (const auto& rawLine : juce::StringArray::fromLines (mainEditor.getText()))
            {
                const auto line = rawLine.trim();
                if (line.isEmpty())
                    continue;

                const auto colon = line.indexOfChar (':');
                if (colon <= 0)
                {
                    error = juce::String::fromUTF8 ("Use Platform: https://\xe2\x80\xa6 for each link.");
                    return false;
                }

                profile.socialLinks.set (line.substring (0, colon).trim(), line.substring (colon + 1).trim());
            }
            break;
        }
        case kLastStep: profile.localWebsitePreviewRequested = websiteToggle.getToggleState(); break;
        default: break;
    }

    const juce::String nameRequired ("Creator name is required to finish.");
    const juce::String roleRequired ("Primary role is required to finish.");
    const auto noName = profile.displayName.trim().isEmpty();
    const auto noRole = profile.primaryRole.trim().isEmpty();

    if (step == 1 || finishing)
    {
        if (noName)              { error = nameRequired; return false; }
        if (finishing && noRole) { error = roleRequired; return false; }
    }
    else if (step == 2 && noRole)
    {
        error = roleRequired;
        return false;
    }

    if (finishing)
        profile.completed = true;

    profile.currentStep = step;
    return CreatorProfileStore::validate (profile, error);
}

void CreatorProfileWizard::saveDraft (bool closeAfterSave, bool finishing)
{
    juce::String error;

    if (collectStep (finishing, error) && store.saveDraft (profile, error))
    {
        if (closeAfterSave)
        {
            if (onClose)
                onClose();
            return;
        }

        showInformation ("Local Draft Saved",
                         "Your private creator profile draft was saved on this computer. Nothing was uploaded or published.");
        return;
    }

    showWarning ("Profile Draft Needs Attention", error + "\n\nExisting recovery data was not overwritten.");
}

void CreatorProfileWizard::showPreview()
{
    juce::String error;

    if (! collectStep (false, error))
    {
        showWarning ("Preview Needs Attention", error);
        focusMainEditor();
        return;
    }

    const auto orElse = [] (const juce::String& text, const char* fallback)
    {
        return text.isNotEmpty() ? text : juce::String (fallback);
    };

    const auto text = "LOCAL PROFILE PREVIEW\n\n" + orElse (profile.displayName, "Unnamed creator")
                    + "\n" + orElse (profile.primaryRole, "Role not selected")
                    + "\nGenres: " + orElse (joinList (profile.genres), "Not added")
                    + "\nStyle: " + orElse (profile.styleDescription, "Not added")
                    + "\nTheme: " + profile.backgroundTheme
                    + "  Accent: " + profile.accentColour
                    + "\nWebsite-layout preference: " + (profile.localWebsitePreviewRequested ? "Saved locally" : "Not requested")
                    + "\n\nThis is a private local preview. It is not a website or public profile.";

    showInformation ("Creator Profile Preview", text);
}

void CreatorProfileWizard::chooseImage()
{
    const auto imageStep = step;
    juce::WeakReference<CreatorProfileWizard> self (this);

    chooser = std::make_unique<juce::FileChooser> ("Choose PNG or JPEG", juce::File(), "*.png;*.jpg;*.jpeg", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self, imageStep] (const juce::FileChooser& fileChooser)
                          {
                              const auto file = fileChooser.getResult();
                              if (self == nullptr || ! file.existsAsFile())
                                  return;

                              (imageStep == 6 ? self->profile.profileImagePath : self->profile.bannerImagePath) = file.getFullPathName();
                              self->refreshStep();
                          });
}

void CreatorProfileWizard::exportDraft()
{
    juce::WeakReference<CreatorProfileWizard> self (this);
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                           .getChildFile ("ZEVRA Creator Profile.json");

    chooser = std::make_unique<juce::FileChooser> ("Export Local Creator Draft", start, "*.json", true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self] (const juce::FileChooser& fileChooser)
                          {
                              const auto destination = fileChooser.getResult();
                              if (self == nullptr || destination == juce::File())
                                  return;

                              juce::String error;
                              if (! self->store.exportDraft (destination, error))
                                  showWarning ("Export Failed", error);
                          });
}

void CreatorProfileWizard::deleteDraft()
{
    juce::WeakReference<CreatorProfileWizard> self (this);

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Delete Local Creator Draft?",
                                        "This permanently deletes the local profile draft. No public data exists.",
                                        "Delete Draft", "Cancel", nullptr,
                                        juce::ModalCallbackFunction::create ([self] (int result)
                                        {
                                            if (self == nullptr || result != 1)
                                                return;

                                            juce::String error;
                                            if (! self->store.deleteDraft (error))
                                            {
                                                showWarning ("Delete Failed", error);
                                                return;
                                            }

                                            self->profile = CreatorProfile();
                                            self->step = 0;
                                            self->refreshStep();
                                        }));
}

void CreatorProfileWizard::closeWizard()
{
    if (onClose)
        onClose();
}

void CreatorProfileWizard::goBack()
{
    juce::String ignored;
    collectStep (false, ignored);
    step = juce::jmax (step - 1, 0);
    refreshStep();
}

void CreatorProfileWizard::skipStep()
{
    if (step == kLastStep)
    {
        saveDraft (false, true);
        return;
    }

    ++step;
    refreshStep();
}

void CreatorProfileWizard::goNext()
{
    juce::String error;

    if (! collectStep (step == kLastStep, error))
    {
        showWarning ("Check This Step", error);
        focusMainEditor();
        return;
    }

    if (step < kLastStep)
    {
        ++step;
        refreshStep();
        return;
    }

    saveDraft (false, true);
}

void CreatorProfileWizard::focusMainEditor()
{
    if (mainEditor.isShowing())
        mainEditor.grabKeyboardFocus();
}

//==============================================================================
juce::StringArray CreatorProfileWizard::splitList (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",\r\n", "\"");

    juce::StringArray items;
    for (const auto& token : tokens)
    {
        const auto item = token.trim();
        if (item.isNotEmpty() && ! items.contains (item, true))
            items.add (item);
    }
    return items;
}

juce::String CreatorProfileWizard::joinList (const juce::StringArray& items)
{
    return items.joinIntoString (", ");
}

//==============================================================================
CreatorProfileWizard::Layout CreatorProfileWizard::computeLayout (juce::Rectangle<int> bounds, int stepIndex)
{
    Layout layout;
    layout.panel = bounds.reduced (26, 18);
    layout.content = bounds.reduced (50, 34);

    auto rows = layout.content;
    const auto take = [&rows] (int height) { return rows.removeFromTop (juce::jlimit (0, rows.getHeight(), height)); };

    layout.header = take (22);
    layout.stepCounter = take (38);
    layout.question = take (34);
    layout.hint = take (44);
    take (8);
    layout.fieldLabel = take (22);
    layout.inputRow = take (stepIndex == kLinksStep ? 90 : 34);
    layout.chooseImage = layout.inputRow.withWidth (juce::jmin (180, layout.inputRow.getWidth()));
    take (12);
    layout.secondFieldLabel = take (22);

    const auto upperRowTop = layout.content.getBottom() - 70;
    layout.secondInput = rows.withHeight (juce::jlimit (0, 90, upperRowTop - 8 - rows.getY()));
    layout.themeCombo = layout.secondInput.withHeight (juce::jmin (34, layout.secondInput.getHeight()));

    const auto left = layout.content.getX();
    const auto right = layout.content.getRight();

    layout.exportDraft = { right - 108, upperRowTop, 108, 30 };
    layout.deleteDraft = { layout.exportDraft.getX() - 8 - 112, upperRowTop, 112, 30 };

    const auto lowerTop = layout.content.getBottom() - 32;
    layout.back = { left, lowerTop, 72, 32 };
    layout.skip = { left + 72 + 8, lowerTop, 72, 32 };
    layout.next = { right - 96, lowerTop, 96, 32 };
    layout.editLater = { layout.next.getX() - 8 - 96, lowerTop, 96, 32 };
    layout.preview = { layout.editLater.getX() - 8 - 82, lowerTop, 82, 32 };
    layout.saveDraft = { layout.preview.getX() - 8 - 100, lowerTop, 100, 32 };
    return layout;
}

void CreatorProfileWizard::resized()
{
    const auto layout = computeLayout (getLocalBounds(), step);

    headerLabel.setBounds (layout.header);
    stepLabel.setBounds (layout.stepCounter);
    questionLabel.setBounds (layout.question);
    hintLabel.setBounds (layout.hint);
    fieldLabel.setBounds (layout.fieldLabel);
    mainEditor.setBounds (layout.inputRow);
    roleCombo.setBounds (layout.inputRow);
    websiteToggle.setBounds (layout.inputRow);
    chooseImageButton.setBounds (layout.chooseImage);
    secondFieldLabel.setBounds (layout.secondFieldLabel);
    secondaryRolesEditor.setBounds (layout.secondInput);
    themeCombo.setBounds (layout.themeCombo);

    exportDraftButton.setBounds (layout.exportDraft);
    deleteDraftButton.setBounds (layout.deleteDraft);
    backButton.setBounds (layout.back);
    skipButton.setBounds (layout.skip);
    saveDraftButton.setBounds (layout.saveDraft);
    previewButton.setBounds (layout.preview);
    editLaterButton.setBounds (layout.editLater);
    nextButton.setBounds (layout.next);
}

void CreatorProfileWizard::paint (juce::Graphics& g)
{
    g.fillAll (HubLookAndFeel::bgMain);

    const auto panel = getLocalBounds().reduced (26, 18).toFloat();

    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRoundedRectangle (panel.translated (3.0f, 4.0f), 12.0f);

    g.setColour (HubLookAndFeel::bgRaised);
    g.fillRoundedRectangle (panel, 12.0f);

    g.setColour (HubLookAndFeel::border.brighter (0.08f));
    g.drawRoundedRectangle (panel, 12.0f, 1.0f);
}
