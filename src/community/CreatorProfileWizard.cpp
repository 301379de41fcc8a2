/*
 * Runs a ten-step editor over a working copy of the creator profile that CreatorProfileStore
 * loads. The static steps table drives every page. refreshStep clears all inputs, lets the step's
 * load fill the ones it shows, then sets texts, visibility and layout. collectStep runs the step's
 * store, checks required fields and validates the copy, and saveDraft then writes it through the
 * store. Back collects before it moves, Skip moves without collecting, and Next on the last step
 * saves with the profile marked completed. Async choosers and dialogs hold only a weak reference,
 * so a result that arrives after the wizard is destroyed does nothing.
 */
#include "community/CreatorProfileWizard.h"

#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

namespace
{
    // Added to roleCombo with ids 1 to 10 in this order; the draft keeps the role's text, not its
    // id.
    const juce::StringArray roles { "Artist", "Producer", "Beatmaker", "Mixing Engineer", "Mastering Engineer",
                                    "Composer", "Songwriter", "Podcaster", "Content Creator", "Recording Studio" };

    // Index 9, the step where Next reads Finish and collecting requires both name and role.
    constexpr int kLastStep = CreatorProfileWizard::kNumSteps - 1;

    // Shown on an image step while its path field is empty; once a file is chosen, the path
    // replaces it.
    const juce::String optionalImageHint { "Optional PNG or JPEG, stored as a local file reference." };

    // Maps the theme combo's shown text to the stored key. Any other text, including the empty
    // text of an unselected combo or "ZEVRA Dark", gives "zevra-dark".
    juce::String themeKeyForText (const juce::String& text)
    {
        if (text == "Midnight")    return "midnight";
        if (text == "Soft Light")  return "soft-light";
        return "zevra-dark";
    }

    // Inverse of themeKeyForText for the combo ids added in createInputs: "midnight" gives 2, and
    // an unknown key falls back to 1.
    int themeIdForKey (const juce::String& key)
    {
        if (key == "midnight")     return 2;
        if (key == "soft-light")   return 3;
        return 1;
    }

    // Both boxes are async without a callback, so the caller carries on while the box is up.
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
        // Labels let clicks through to whatever lies under them.
        label.setInterceptsMouseClicks (false, false);
    }
}

//==============================================================================
struct CreatorProfileWizard::Step
{
    // Shown in questionLabel; fieldLabel and secondLabel also become the accessible titles of the
    // inputs in refreshStep.
    const char* question;
    const char* hint;           // the fixed hint; `load` may put another in its place
    const char* fieldLabel;
    const char* secondLabel;
    int inputs;                 // Inputs bits

    /** Puts the draft's fields into the step's inputs (the inputs are empty before). */
    void (*load) (CreatorProfileWizard&, juce::String& hint);

    /** Takes the inputs back into the draft; false with the error when the entry is unusable. */
    bool (*store) (CreatorProfileWizard&, juce::String& error);

    /** The field that must not be empty to leave this step forwards, if any. */
    juce::String CreatorProfile::* required = nullptr;

    /** The field the Choose Image button of this step fills, if any. */
    juce::String CreatorProfile::* imagePath = nullptr;
};

namespace
{
    // For steps that have nothing to read back; the image steps write their path straight into the
    // draft when a file is chosen.
    bool storeNothing (CreatorProfileWizard&, juce::String&) { return true; }
}

void CreatorProfileWizard::loadImageHint (CreatorProfileWizard& w, juce::String& hint)
{
    // Dereferences the current step's imagePath, so it may only be used as load for a step that
    // sets imagePath, as the two image steps do.
    const auto& path = w.profile.*(steps[w.step].imagePath);
    hint = path.isNotEmpty() ? path : optionalImageHint;
}

// Table order is step order, and index + 1 is the number in "Step N of 10". The welcome step shows
// no inputs (0), so its field label stays hidden.
const CreatorProfileWizard::Step CreatorProfileWizard::steps[kNumSteps] = {
    { "Welcome to your creator profile.", "", "", "", 0,
      [] (CreatorProfileWizard& w, juce::String& hint)
      {
          // The welcome text depends on the store's recovery state at the time the step is shown.
          hint = w.store.needsRecovery()
               ? "Your previous local draft needs recovery. It was preserved. Use Export Draft before Delete Draft; nothing was overwritten."
               : "This wizard is optional, works without internet or AI, and saves only a private local draft. You can leave at any time.";
      },
      storeNothing },

    { "What should people call you?", "Enter your creator or display name.", "Creator / display name (required)", "",
      textInput,
      [] (CreatorProfileWizard& w, juce::String&) { w.mainEditor.setText (w.profile.displayName, false); },
      [] (CreatorProfileWizard& w, juce::String&) { w.profile.displayName = w.mainEditor.getText().trim(); return true; },
      &CreatorProfile::displayName },

    { "What kind of creator are you?", "Choose one primary role and optionally list secondary roles separated by commas.",
      "Primary role (required)", "Secondary roles (comma separated)",
      roleInputs,
      [] (CreatorProfileWizard& w, juce::String&)
      {
          w.roleCombo.setText (w.profile.primaryRole, juce::dontSendNotification);
          w.secondaryRolesEditor.setText (joinList (w.profile.secondaryRoles), false);
      },
      [] (CreatorProfileWizard& w, juce::String&)
      {
          w.profile.primaryRole = w.roleCombo.getText().trim();
          // splitList trims and drops empty and case-insensitive duplicate roles, so "Mixer,
          // mixer" stores one entry.
          w.profile.secondaryRoles = splitList (w.secondaryRolesEditor.getText());
          return true;
      },
      &CreatorProfile::primaryRole },

    { "Which genres describe your work?", "Enter up to 16 genres separated by commas.", "Genres", "",
      textInput,
      [] (CreatorProfileWizard& w, juce::String&) { w.mainEditor.setText (joinList (w.profile.genres), false); },
      [] (CreatorProfileWizard& w, juce::String&) { w.profile.genres = splitList (w.mainEditor.getText()); return true; } },

    { "Describe your style.", "Write a short editable description. AI is not required.", "Style description", "",
      textInput,
      [] (CreatorProfileWizard& w, juce::String&) { w.mainEditor.setText (w.profile.styleDescription, false); },
      [] (CreatorProfileWizard& w, juce::String&) { w.profile.styleDescription = w.mainEditor.getText().trim(); return true; } },

    { "Choose local profile-preview styling.",
      "These values affect only your local creator preview. They never recolor ZEVRA DAW or Hub.",
      "Accent color (#RRGGBB)", "Local preview theme",
      textInput | themeInput,
      [] (CreatorProfileWizard& w, juce::String&)
      {
          w.mainEditor.setText (w.profile.accentColour, false);
          // An unknown stored theme selects id 1.
          w.themeCombo.setSelectedId (themeIdForKey (w.profile.backgroundTheme), juce::dontSendNotification);
      },
      [] (CreatorProfileWizard& w, juce::String&)
      {
          w.profile.accentColour = w.mainEditor.getText().trim();
          w.profile.backgroundTheme = themeKeyForText (w.themeCombo.getText());
          return true;
      } },

    { "Choose a profile picture.", "", "Profile image", "", imageInput, loadImageHint, storeNothing,
      nullptr, &CreatorProfile::profileImagePath },

    { "Choose a banner image.", "", "Banner image", "", imageInput, loadImageHint, storeNothing,
      nullptr, &CreatorProfile::bannerImagePath },

    { "Add social links.", "Optional. Use one HTTPS link per line: Platform: https://example.com/name",
      "Links", "HTTPS links only",
      textInput | multiLineInput,
      [] (CreatorProfileWizard& w, juce::String&)
      {
          // The links are shown as "Platform: link" lines, one per pair, in the store's order.
          juce::StringArray lines;

          for (int i = 0; i < w.profile.socialLinks.size(); ++i)
              lines.add (w.profile.socialLinks.getAllKeys()[i] + ": " + w.profile.socialLinks.getAllValues()[i]);

          // trimEnd drops the trailing line break that the join could leave.
          w.mainEditor.setText (lines.joinIntoString ("\n").trimEnd(), false);
      },
      [] (CreatorProfileWizard& w, juce::String& error)
      {
          // The links are rebuilt from the editor on every store, so a deleted line removes its
          // link; entries read before an unusable line stay in the draft.
          w.profile.socialLinks.clear();

          for (const auto& rawLine : juce::StringArray::fromLines (w.mainEditor.getText()))
          {
              const auto line = rawLine.trim();

              if (line.isEmpty())
                  continue;

              const auto colon = line.indexOfChar (':');

              // No colon (-1) or a line starting with one (0) has no platform name.
              if (colon <= 0)
              {
                  error = juce::String::fromUTF8 ("Use Platform: https://\xe2\x80\xa6 for each link.");
                  return false;
              }

              // A repeated platform name keeps only its last link.
              w.profile.socialLinks.set (line.substring (0, colon).trim(), line.substring (colon + 1).trim());
          }

          return true;
      } },

    { "Save a local website-layout preference?",
      "This saves a local preview preference only. ZEVRA does not currently create or host a public website.",
      "Local website preview", "",
      websiteInput,
      [] (CreatorProfileWizard& w, juce::String&)
      {
          w.websiteToggle.setToggleState (w.profile.localWebsitePreviewRequested, juce::dontSendNotification);
      },
      [] (CreatorProfileWizard& w, juce::String&)
      {
          w.profile.localWebsitePreviewRequested = w.websiteToggle.getToggleState();
          return true;
      } },
};

CreatorProfileWizard::CreatorProfileWizard (CreatorProfileStore& profileStore)
    : store (profileStore)
{
    profile = store.load();
    // The stored step is clamped to 0..9, so a stored 42 opens step 9 and -3 opens step 0; steps
    // is indexed with it.
    step = juce::jlimit (0, kLastStep, profile.currentStep);

    setTitle ("ZEVRA Creator Profile Wizard");
    setDescription ("Optional offline creator profile draft editor");
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // Controls are set up before refreshStep, which sets their texts and visibility.
    createLabels();
    createInputs();
    createButtons();
    refreshStep();
}

void CreatorProfileWizard::createLabels()
{
    styleLabel (headerLabel, HubFont::bold (11.0f), HubLookAndFeel::accentCyan);
    styleLabel (stepLabel, HubFont::bold (23.0f), HubLookAndFeel::textPrimary);
    styleLabel (questionLabel, HubFont::bold (16.0f), HubLookAndFeel::textPrimary);
    styleLabel (hintLabel, HubFont::plain (13.0f), HubLookAndFeel::textDim.brighter (0.25f));
    styleLabel (fieldLabel, HubFont::bold (12.0f), HubLookAndFeel::textPrimary);
    styleLabel (secondFieldLabel, HubFont::bold (12.0f), HubLookAndFeel::textPrimary);
    // Hints can wrap, so they start at the top of their 44-pixel row.
    hintLabel.setJustificationType (juce::Justification::topLeft);
    headerLabel.setText (juce::String::fromUTF8 ("ZEVRA CREATOR PROFILE \xe2\x80\x94 OPTIONAL + OFFLINE"), juce::dontSendNotification);

    for (auto* label : { &headerLabel, &stepLabel, &questionLabel, &hintLabel, &fieldLabel, &secondFieldLabel })
        addAndMakeVisible (*label);
}

/** The text fields, the two lists and the website toggle; each step shows the ones it asks for. */
void CreatorProfileWizard::createInputs()
{
    for (auto* editor : { &mainEditor, &secondaryRolesEditor })
    {
        editor->setReturnKeyStartsNewLine (false);
        editor->setWantsKeyboardFocus (true);
        editor->setColour (juce::TextEditor::backgroundColourId, HubLookAndFeel::bgSunken);
        editor->setFont (HubFont::plain (14.0f));
        editor->setIndents (8, 8);
        // Added hidden; refreshStep shows the ones the step asks for.
        addChildComponent (*editor);
    }
    // At most 500 characters in the main field and 4000 in the secondary-roles field.
    mainEditor.setInputRestrictions (500);
    secondaryRolesEditor.setInputRestrictions (4000);

    roleCombo.addItemList (roles, 1);
    roleCombo.setTextWhenNothingSelected ("Choose a role");
    // The ids 1 to 3 must stay in step with themeIdForKey.
    themeCombo.addItem ("ZEVRA Dark", 1);
    themeCombo.addItem ("Midnight", 2);
    themeCombo.addItem ("Soft Light", 3);
    for (auto* combo : { &roleCombo, &themeCombo })
    {
        // Not editable, so a role or theme can only come from the list.
        combo->setEditableText (false);
        addChildComponent (*combo);
    }

    websiteToggle.setButtonText ("Save a local website-layout preference");
    websiteToggle.setTitle ("Local website preview preference");
    websiteToggle.setDescription ("Stores only a local layout preference; no website is created or hosted");
    addChildComponent (websiteToggle);
}

void CreatorProfileWizard::createButtons()
{
    // One row per button: its tooltip doubles as its accessible description, and its title is its
    // button text.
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
    // The loop shows every button; only image steps show this one again, through refreshStep.
    chooseImageButton.setVisible (false);
}

CreatorProfileWizard::~CreatorProfileWizard() = default;

bool CreatorProfileWizard::keyPressed (const juce::KeyPress& key)
{
    // Ctrl or Cmd with Return moves on; any other key is left to other handlers.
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
    // Every input is emptied and the combos are set to no selection first, so load fills only what
    // its step uses.
    mainEditor.clear();
    secondaryRolesEditor.clear();
    roleCombo.setSelectedId (0, juce::dontSendNotification);
    themeCombo.setSelectedId (0, juce::dontSendNotification);

    const auto& current = steps[step];
    const auto shows = [&current] (int input) { return (current.inputs & input) != 0; };
    juce::String hint (current.hint);

    const auto multiLine = shows (multiLineInput);
    // Only the social-links step is multi-line, and it gets scrollbars as well.
    mainEditor.setMultiLine (multiLine, false);
    // One link per line: Return starts the next one there; Ctrl+Return (or Next) continues.
    mainEditor.setReturnKeyStartsNewLine (multiLine);
    mainEditor.setScrollbarsShown (multiLine);

    // load can replace the hint, as the welcome and image steps do.
    current.load (*this, hint);

    stepLabel.setText (juce::String::fromUTF8 ("Create Your ZEVRA Profile  \xc2\xb7  Step ") + juce::String (step + 1)
                           + " of " + juce::String (kNumSteps),
                       juce::dontSendNotification);
    questionLabel.setText (current.question, juce::dontSendNotification);
    hintLabel.setText (hint, juce::dontSendNotification);
    fieldLabel.setText (current.fieldLabel, juce::dontSendNotification);
    secondFieldLabel.setText (current.secondLabel, juce::dontSendNotification);

    mainEditor.setVisible (shows (textInput));
    secondaryRolesEditor.setVisible (shows (roleInputs));
    roleCombo.setVisible (shows (roleInputs));
    themeCombo.setVisible (shows (themeInput));
    chooseImageButton.setVisible (shows (imageInput));
    websiteToggle.setVisible (shows (websiteInput));
    // Only the welcome step has no inputs.
    fieldLabel.setVisible (current.inputs != 0);
    secondFieldLabel.setVisible (shows (roleInputs));

    // Accessible titles follow the visible labels, and the hint serves as the description of every
    // input.
    mainEditor.setTitle (fieldLabel.getText());
    mainEditor.setDescription (hint);
    roleCombo.setTitle (fieldLabel.getText());
    roleCombo.setDescription (hint);
    secondaryRolesEditor.setTitle (secondFieldLabel.getText());
    secondaryRolesEditor.setDescription (hint);
    themeCombo.setTitle (secondFieldLabel.getText());
    themeCombo.setDescription (hint);

    // Back is off on the first step. Skip is on from the genres step (index 3) onwards, so the
    // welcome, name and role steps can only be left with Next.
    backButton.setEnabled (step > 0);
    skipButton.setEnabled (step > 2);
    nextButton.setButtonText (step == kLastStep ? "Finish" : "Next");

    // The input row is 90 high on the multi-line step and 34 elsewhere, so the layout is redone
    // for every step.
    resized();
    repaint();
}

bool CreatorProfileWizard::collectStep (bool finishing, juce::String& error)
{
    error.clear();

    // The step's inputs are written into the working copy first, so the checks below see the
    // current entries; an unusable entry stops here and leaves the copy as store left it.
    if (! steps[step].store (*this, error))
        return false;

    const juce::String nameRequired ("Creator name is required to finish.");
    const juce::String roleRequired ("Primary role is required to finish.");
    const auto noName = profile.displayName.trim().isEmpty();
    const auto noRole = profile.primaryRole.trim().isEmpty();

    const auto required = steps[step].required;

    // Finishing needs both name and role. The name step checks only the name, the role step only
    // the role, and every other step checks neither. Example: Next on the role step with no role
    // selected gives the role error.
    if (finishing || required == &CreatorProfile::displayName)
    {
        if (noName)              { error = nameRequired; return false; }
        if (finishing && noRole) { error = roleRequired; return false; }
    }
    else if (required == &CreatorProfile::primaryRole && noRole)
    {
        error = roleRequired;
        return false;
    }

    // completed is only ever set here, never cleared.
    if (finishing)
        profile.completed = true;

    // Records the step so a reopened draft resumes there.
    profile.currentStep = step;
    return CreatorProfileStore::validate (profile, error);
}

void CreatorProfileWizard::saveDraft (bool closeAfterSave, bool finishing)
{
    juce::String error;

    // Nothing is saved unless the step collects and validates; a failed collect or save shows the
    // error.
    if (collectStep (finishing, error) && store.saveDraft (profile, error))
    {
        if (closeAfterSave)
        {
            // Edit Later closes without the saved message.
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

    // Collects without finishing, so the preview shows the current entries without saving them.
    if (! collectStep (false, error))
    {
        showWarning ("Preview Needs Attention", error);
        focusMainEditor();
        return;
    }

    // Empty fields show a fallback text in the preview.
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
    const auto imagePath = steps[step].imagePath;
    juce::WeakReference<CreatorProfileWizard> self (this);

    // Only the two image steps set imagePath.
    if (imagePath == nullptr)
        return;


    // Kept in a member so the chooser lives while it is open; a new chooser replaces the old one.
    chooser = std::make_unique<juce::FileChooser> ("Choose PNG or JPEG", juce::File(), "*.png;*.jpg;*.jpeg", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self, imagePath] (const juce::FileChooser& fileChooser)
                          {
                              const auto file = fileChooser.getResult();
                              // Cancelling yields a result that is not an existing file, so
                              // nothing changes.
                              if (self == nullptr || ! file.existsAsFile())
                                  return;

                              self->profile.*imagePath = file.getFullPathName();
                              // Reloads the step so the hint shows the new path.
                              self->refreshStep();
                          });
}

void CreatorProfileWizard::exportDraft()
{
    juce::WeakReference<CreatorProfileWizard> self (this);
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                           .getChildFile ("ZEVRA Creator Profile.json");

    // Starts at a JSON file in the user's documents folder; the user is warned before an existing
    // file is overwritten.
    chooser = std::make_unique<juce::FileChooser> ("Export Local Creator Draft", start, "*.json", true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self] (const juce::FileChooser& fileChooser)
                          {
                              const auto destination = fileChooser.getResult();
                              // An empty result means the user cancelled.
                              if (self == nullptr || destination == juce::File())
                                  return;

                              juce::String error;
                              // Only the destination is passed, so what gets exported is what the
                              // store holds, not unsaved entries.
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
                                            // 1 is the "Delete Draft" button; Cancel or closing
                                            // the box gives 0.
                                            if (self == nullptr || result != 1)
                                                return;

                                            juce::String error;
                                            if (! self->store.deleteDraft (error))
                                            {
                                                showWarning ("Delete Failed", error);
                                                return;
                                            }

                                            // After deleting, the working copy is reset and the
                                            // wizard starts again at the welcome step; when
                                            // deleting fails, the copy is kept.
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
    // Entries are collected so they survive going back, and errors are ignored so an unusable
    // entry never blocks Back.
    collectStep (false, ignored);
    step = juce::jmax (step - 1, 0);
    refreshStep();
}

void CreatorProfileWizard::skipStep()
{
    // Skip on the last step finishes, and it still collects that step's inputs.
    if (step == kLastStep)
    {
        saveDraft (false, true);
        return;
    }

    // The skipped step's inputs are not collected; refreshStep reloads the next step from the
    // draft, so unsaved edits there are lost.
    ++step;
    refreshStep();
}

void CreatorProfileWizard::goNext()
{
    juce::String error;

    // Only the last step collects as finishing, and there saveDraft collects again before writing.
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
    // Grabs focus only when the main field is on screen, which it is not on the role, image,
    // website and welcome steps.
    if (mainEditor.isShowing())
        mainEditor.grabKeyboardFocus();
}

//==============================================================================
juce::StringArray CreatorProfileWizard::splitList (const juce::String& text)
{
    juce::StringArray tokens;
    // Example: "House, techno,HOUSE,,\nAmbient" gives House, techno and Ambient; the empty token
    // and the case-only duplicate are dropped.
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
    // Joined with ", " so splitList reads the text back into the same items.
    return items.joinIntoString (", ");
}

//==============================================================================
CreatorProfileWizard::Layout CreatorProfileWizard::computeLayout (juce::Rectangle<int> bounds, int stepIndex)
{
    // Static and pure: the result depends only on the bounds and the step, clamped to 0..9. The
    // panel inset matches the one paint uses.
    Layout layout;
    layout.panel = bounds.reduced (26, 18);
    layout.content = bounds.reduced (50, 34);

    auto rows = layout.content;
    // Each row is clamped to the height still left, so a small wizard gets zero-height rows
    // instead of negative ones.
    const auto take = [&rows] (int height) { return rows.removeFromTop (juce::jlimit (0, rows.getHeight(), height)); };

    layout.header = take (22);
    layout.stepCounter = take (38);
    layout.question = take (34);
    layout.hint = take (44);
    take (8);
    layout.fieldLabel = take (22);
    layout.inputRow = take ((steps[juce::jlimit (0, kLastStep, stepIndex)].inputs & multiLineInput) != 0 ? 90 : 34);
    layout.chooseImage = layout.inputRow.withWidth (juce::jmin (180, layout.inputRow.getWidth()));
    take (12);
    layout.secondFieldLabel = take (22);

    // The export and delete row sits 70 pixels above the content's bottom. The second input fills
    // the space from the rows down to 8 pixels above it, at most 90 high. Example: for 900 by 600
    // bounds the content ends at 566, this row starts at 496, and single-line rows end at 270, so
    // the second input is capped at 90.
    const auto upperRowTop = layout.content.getBottom() - 70;
    layout.secondInput = rows.withHeight (juce::jlimit (0, 90, upperRowTop - 8 - rows.getY()));
    layout.themeCombo = layout.secondInput.withHeight (juce::jmin (34, layout.secondInput.getHeight()));

    const auto left = layout.content.getX();
    const auto right = layout.content.getRight();

    layout.exportDraft = { right - 108, upperRowTop, 108, 30 };
    layout.deleteDraft = { layout.exportDraft.getX() - 8 - 112, upperRowTop, 112, 30 };

    // The lower buttons are laid out from the right edge leftwards, each 8 pixels apart, so with
    // 900-wide bounds Next starts at 754 and Save Draft at 452.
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
    // mainEditor, roleCombo and websiteToggle share one row; no step shows more than one of them.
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
    // A black shadow at 25 percent opacity, offset 3 by 4, sits behind the raised panel.
    g.fillRoundedRectangle (panel.translated (3.0f, 4.0f), 12.0f);

    g.setColour (HubLookAndFeel::bgRaised);
    g.fillRoundedRectangle (panel, 12.0f);

    g.setColour (HubLookAndFeel::border.brighter (0.08f));
    g.drawRoundedRectangle (panel, 12.0f, 1.0f);
}
