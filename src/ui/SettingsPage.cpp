/*
 * Builds the settings page as one centred column: the API-key block, the manifest URL, the Vault
 * folder and an advanced block. The constructor creates every control, registers each under a
 * component ID, wires the callbacks and starts a keyring lookup. Key actions run asynchronously:
 * each sets the page busy, and its SafePointer-guarded callback calls finishKeyAction to record
 * whether a key is stored and re-enable the controls before writing the final status. URL and
 * switch changes are written to the settings object at once and reported through
 * onSettingsChanged.
 */
#include "ui/SettingsPage.h"
#include "foundation/HubSecurity.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

namespace
{
    // Shown in the empty key field when a key is stored, since the stored key itself is never put
    // back into the editor.
    const juce::String kStoredKeyPlaceholder = juce::String::fromUTF8 ("\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2 stored \xe2\x80\x94 enter a new key to replace");
    const juce::String kNoKeyPlaceholder = "Paste an OpenAI API key";
    const juce::String kNoKeyStatus = "No API key stored in ZEVRA Hub.";
    const juce::String kTestingStatus = juce::String::fromUTF8 ("Testing OpenAI API access\xe2\x80\xa6");
    const juce::String kCheckingStatus = juce::String::fromUTF8 ("Checking the system keyring\xe2\x80\xa6");
    const juce::String kSavingStatus = juce::String::fromUTF8 ("Saving the key to the system keyring\xe2\x80\xa6");
    const juce::String kDeletingStatus = juce::String::fromUTF8 ("Deleting the key from the system keyring\xe2\x80\xa6");
    const juce::String kDefaultUrlTooltip = "Already using the default manifest URL";

    // The column is never wider than kColumnMaxWidth and keeps kMargin at the sides and top;
    // computeLayout and getPreferredHeight both use these values.
    constexpr int kColumnMaxWidth = 400;
    constexpr int kMargin = 24;

    std::unique_ptr<juce::Label> makeLabel (const juce::String& text, float height, juce::Colour colour, bool bold)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        label->setFont (bold ? HubFont::bold (height) : HubFont::plain (height));
        label->setColour (juce::Label::textColourId, colour);
        label->setJustificationType (juce::Justification::centredLeft);
        // A zero border puts the label's text flush with the row edges that computeLayout gives
        // it.
        label->setBorderSize (juce::BorderSize<int> (0));
        return label;
    }

    std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, juce::Colour textColour)
    {
        auto button = std::make_unique<juce::TextButton> (text);
        button->setColour (juce::TextButton::buttonColourId, HubLookAndFeel::bgRaised);
        button->setColour (juce::TextButton::textColourOffId, textColour);
        return button;
    }

    std::unique_ptr<juce::TextEditor> makeEditor()
    {
        auto editor = std::make_unique<juce::TextEditor>();
        editor->setFont (HubFont::plain (12.0f));
        editor->setIndents (8, 6);
        return editor;
    }

    /** Takes a row of at most `height` pixels from the top of `area`, after a gap. */
    juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int gapBefore, int height)
    {
        // removeFromTop takes at most what is left, so once the area runs out, later rows come
        // back with zero height rather than a negative one.
        area.removeFromTop (gapBefore);
        return area.removeFromTop (height);
    }
}

SettingsPage::SettingsPage (HubSettings& settingsToEdit, HubCredentialStore& store, HubOpenAiClient& client)
    : settings (settingsToEdit), credentialStore (store), openAiClient (client)
{
    createKeySection();
    createManifestSection();
    createVaultSection();
    createAdvancedSection();
    // Must follow the create calls, since it dereferences every control they made; connectControls
    // relies on them in the same way.
    addChildrenWithIds();
    connectControls();

    // Started after the controls exist and are wired, because it disables them and writes the
    // status line.
    refreshAiStatus();
    updateResetButtonState();
    // This also calls onLayoutChanged, which no owner can have set yet during construction.
    updateAdvancedVisibility();
}

/** The OpenAI key: its field, the three buttons, the status and storage lines, the billing notice. */
void SettingsPage::createKeySection()
{
    aiHeader = makeLabel (juce::String::fromUTF8 ("OPENAI API \xe2\x80\x94 BYOK PILOT"), 11.0f, HubLookAndFeel::textDim, true);

    keyEditor = makeEditor();
    // Masks the typed key on screen.
    keyEditor->setPasswordCharacter ((juce::juce_wchar) 0x2022);
    keyEditor->setTitle ("OpenAI API key");
    keyEditor->setDescription ("Masked API key entry stored only by ZEVRA Hub in the operating system credential vault.");
    keyEditor->setHelpText ("The key is never read back into this field.");

    saveKeyButton = makeButton ("SAVE KEY", HubLookAndFeel::accentCyan);
    saveKeyButton->setTitle ("Save OpenAI API key");
    testKeyButton = makeButton ("TEST", HubLookAndFeel::success);
    testKeyButton->setTitle ("Test OpenAI API key");
    deleteKeyButton = makeButton ("DELETE", HubLookAndFeel::warning);
    deleteKeyButton->setTitle ("Delete OpenAI API key");

    statusLine = makeLabel ({}, 10.5f, HubLookAndFeel::textPrimary, false);
    statusLine->setTitle ("OpenAI API key status");
    storageLine = makeLabel ({}, 10.0f, HubLookAndFeel::textDim, false);
    billingNotice = makeLabel ("OpenAI API access and billing are separate from ChatGPT subscriptions.\n"
                               "OpenAI bills usage to your API account.",
                               10.0f, HubLookAndFeel::warning, false);
    billingNotice->setJustificationType (juce::Justification::topLeft);
    billingNotice->setTitle ("OpenAI billing notice");
}

void SettingsPage::createManifestSection()
{
    manifestHeader = makeLabel ("MANIFEST URL", 11.0f, HubLookAndFeel::textDim, true);
    urlEditor = makeEditor();
    // Shows the stored URL, which commitManifestUrl compares against after later edits.
    urlEditor->setText (settings.getManifestUrl(), false);
    urlEditor->setTitle ("Manifest URL");
    resetUrlButton = makeButton ("Reset to Default", HubLookAndFeel::textPrimary);
    refreshNote = makeLabel (juce::String::fromUTF8 ("\xe2\x9a\xa0 Applied on the next manifest refresh"),
                             10.0f, HubLookAndFeel::warning, false);
}

void SettingsPage::createVaultSection()
{
    vaultHeader = makeLabel ("VAULT DIRECTORY", 11.0f, HubLookAndFeel::textDim, true);
    const auto vaultFolder = hubSecurity::getVaultRoot().getFullPathName();
    vaultPath = makeLabel (vaultFolder, 11.0f, HubLookAndFeel::textPrimary, false);
    vaultPath->setTooltip (vaultFolder);
    vaultPath->setMinimumHorizontalScale (0.7f);
    openVaultButton = makeButton ("Open Vault", HubLookAndFeel::accentCyan);
    changeVaultButton = makeButton (juce::String::fromUTF8 ("Change\xe2\x80\xa6"), HubLookAndFeel::textPrimary);
    changeVaultButton->setTooltip ("Coming in v2");
    changeVaultButton->setEnabled (false);
}

/** The block behind the advanced toggle. */
void SettingsPage::createAdvancedSection()
{
    advancedToggle = makeButton ({}, HubLookAndFeel::textPrimary);
    clearCacheSwitch = std::make_unique<juce::ToggleButton> ("Clear Manifest Cache on Startup");
    // The switches start from the stored settings without sending a click, so construction writes
    // nothing back.
    clearCacheSwitch->setToggleState (settings.shouldClearManifestCacheOnStartup(), juce::dontSendNotification);
    skipIntegritySwitch = std::make_unique<juce::ToggleButton> ("Skip Integrity Checks");
    skipIntegritySwitch->setToggleState (settings.shouldSkipIntegrityChecks(), juce::dontSendNotification);
    integrityWarning = makeLabel (juce::String::fromUTF8 ("Not recommended \xe2\x80\x94 downloads are SHA-256 verified for a reason"),
                                  10.0f, HubLookAndFeel::warning, false);
    clearAllCacheButton = makeButton ("Clear All Cache", HubLookAndFeel::warning);
    clearAllCacheButton->setTooltip ("Deletes the cached manifest. The Vault is never touched.");
    checkForUpdatesButton = makeButton ("Check for Updates Manually", HubLookAndFeel::accentCyan);
}

/** Every control under its component ID, in reading order; the advanced block starts hidden. */
void SettingsPage::addChildrenWithIds()
{
    struct Child { juce::Component* component; const char* id; bool advanced; };
    const Child children[] = {
        { aiHeader.get(), Ids::aiHeader, false },             { keyEditor.get(), Ids::keyEditor, false },
        { saveKeyButton.get(), Ids::saveKey, false },         { testKeyButton.get(), Ids::testKey, false },
        { deleteKeyButton.get(), Ids::deleteKey, false },     { statusLine.get(), Ids::status, false },
        { storageLine.get(), Ids::storage, false },           { billingNotice.get(), Ids::billing, false },
        { manifestHeader.get(), Ids::manifestHeader, false }, { urlEditor.get(), Ids::urlEditor, false },
        { resetUrlButton.get(), Ids::resetUrl, false },       { refreshNote.get(), Ids::refreshNote, false },
        { vaultHeader.get(), Ids::vaultHeader, false },       { vaultPath.get(), Ids::vaultPath, false },
        { openVaultButton.get(), Ids::openVault, false },     { changeVaultButton.get(), Ids::changeVault, false },
        { advancedToggle.get(), Ids::advancedToggle, false },
        { clearCacheSwitch.get(), Ids::clearCacheSwitch, true }, { skipIntegritySwitch.get(), Ids::skipIntegritySwitch, true },
        { integrityWarning.get(), Ids::integrityWarning, true }, { clearAllCacheButton.get(), Ids::clearAllCache, true },
        { checkForUpdatesButton.get(), Ids::checkForUpdates, true },
    };

    for (const auto& c : children)
    {
        // Each control can then be found by its ID, for example with findChildWithID.
        c.component->setComponentID (c.id);
        // addChildComponent adds the control hidden; the next line shows every control outside the
        // advanced block.
        addChildComponent (c.component);
        c.component->setVisible (! c.advanced);
    }
}

void SettingsPage::connectControls()
{
    saveKeyButton->onClick = [this] { saveKey(); };
    testKeyButton->onClick = [this] { testKey(); };
    deleteKeyButton->onClick = [this] { deleteKey(); };

    urlEditor->onReturnKey = [this] { commitManifestUrl(); };
    // The URL commits both on Return and on focus loss, so leaving the field by clicking elsewhere
    // saves it too.
    urlEditor->onFocusLost = [this] { commitManifestUrl(); };
    resetUrlButton->onClick = [this] { resetManifestUrl(); };

    openVaultButton->onClick = [this] { if (onOpenVault) onOpenVault(); };
    advancedToggle->onClick = [this] { toggleAdvanced(); };

    clearCacheSwitch->onClick = [this]
    {
        // Each switch writes its setting at once; there is no separate apply step.
        settings.setClearManifestCacheOnStartup (clearCacheSwitch->getToggleState());
        notifySettingsChanged();
    };

    skipIntegritySwitch->onClick = [this]
    {
        settings.setSkipIntegrityChecks (skipIntegritySwitch->getToggleState());
        notifySettingsChanged();
    };

    clearAllCacheButton->onClick = [this] { if (onClearCache) onClearCache(); };
    checkForUpdatesButton->onClick = [this] { if (onCheckForUpdates) onCheckForUpdates(); };
}

SettingsPage::~SettingsPage()
{
    // A focused URL field loses its focus while the page is being torn down: nothing to commit then.
    urlEditor->onFocusLost = nullptr;
}

void SettingsPage::paint (juce::Graphics& g)
{
    g.fillAll (HubLookAndFeel::bgMain);
}

SettingsPage::Layout SettingsPage::computeLayout (int width, int height)
{
    // With a width of 1000, avail is 952, the column is 400 wide and starts at x = 24 + 276 = 300.
    // With a width of 300, the column is 252 wide at x = 24. A negative avail is clamped to 0.
    const auto avail = juce::jmax (0, width - 2 * kMargin);
    const auto columnWidth = juce::jmin (avail, kColumnMaxWidth);
    // The area keeps only a top margin; getPreferredHeight adds the bottom one.
    auto area = juce::Rectangle<int> (kMargin + (avail - columnWidth) / 2, kMargin,
                                      columnWidth, juce::jmax (0, height - kMargin));
    Layout l;

    l.aiHeader = takeRow (area, 0, 16);
    l.keyEditor = takeRow (area, 6, 30);

    {
        auto row = takeRow (area, 8, 28);
        // Three buttons share the row minus two 8-pixel gaps, and DELETE takes whatever is left,
        // which absorbs rounding. At 400 each button is 128 wide; at 252 the widths are 78, 78 and
        // 80.
        const auto buttonWidth = juce::jmax (0, columnWidth - 16) / 3;
        l.saveKey = row.removeFromLeft (buttonWidth);
        row.removeFromLeft (8);
        l.testKey = row.removeFromLeft (buttonWidth);
        row.removeFromLeft (8);
        l.deleteKey = row;
    }

    l.status = takeRow (area, 6, 18);
    l.storage = takeRow (area, 0, 16);
    l.billing = takeRow (area, 0, 32);

    l.manifestHeader = takeRow (area, 22, 16);
    l.urlEditor = takeRow (area, 6, 30);
    // Fixed-width buttons are capped at the available width, so a very narrow page does not push
    // them past it.
    l.resetUrl = takeRow (area, 8, 26).removeFromLeft (juce::jmin (avail, 130));
    l.refreshNote = takeRow (area, 6, 14);

    l.vaultHeader = takeRow (area, 28, 16);
    l.vaultPath = takeRow (area, 6, 18);

    {
        auto row = takeRow (area, 8, 26);
        l.openVault = row.removeFromLeft (juce::jmin (avail, 110));
        row.removeFromLeft (8);
        // changeVault keeps a fixed 110 pixels taken from what remains of the row.
        l.changeVault = row.removeFromLeft (110);
    }

    // The toggle row sits after the Vault rows whether or not the advanced block is shown.
    l.advancedToggle = takeRow (area, 28, 26).removeFromLeft (juce::jmin (avail, 160));
    l.clearCacheSwitch = takeRow (area, 12, 24);
    l.skipIntegritySwitch = takeRow (area, 4, 24);
    l.integrityWarning = takeRow (area, 0, 14).withTrimmedLeft (28);

    {
        auto row = takeRow (area, 12, 26);
        l.clearAllCache = row.removeFromLeft (juce::jmin (avail, 130));
        row.removeFromLeft (8);
        l.checkForUpdates = row.removeFromLeft (200);
    }

    return l;
}

int SettingsPage::getPreferredHeight (int width) const
{
    // A height of 100000 keeps every row from being clamped, so the bottoms are true positions.
    // The result is 468 + 24 = 492 with the block hidden and 584 + 24 = 608 with it shown.
    const auto l = computeLayout (width, 100000);
    return (advancedShown ? l.checkForUpdates : l.advancedToggle).getBottom() + kMargin;
}

void SettingsPage::resized()
{
    // Hidden advanced controls are given bounds as well, so showing them only needs a visibility
    // change.
    const auto l = computeLayout (getWidth(), getHeight());

    aiHeader->setBounds (l.aiHeader);
    keyEditor->setBounds (l.keyEditor);
    saveKeyButton->setBounds (l.saveKey);
    testKeyButton->setBounds (l.testKey);
    deleteKeyButton->setBounds (l.deleteKey);
    statusLine->setBounds (l.status);
    storageLine->setBounds (l.storage);
    billingNotice->setBounds (l.billing);
    manifestHeader->setBounds (l.manifestHeader);
    urlEditor->setBounds (l.urlEditor);
    resetUrlButton->setBounds (l.resetUrl);
    refreshNote->setBounds (l.refreshNote);
    vaultHeader->setBounds (l.vaultHeader);
    vaultPath->setBounds (l.vaultPath);
    openVaultButton->setBounds (l.openVault);
    changeVaultButton->setBounds (l.changeVault);
    advancedToggle->setBounds (l.advancedToggle);
    clearCacheSwitch->setBounds (l.clearCacheSwitch);
    skipIntegritySwitch->setBounds (l.skipIntegritySwitch);
    integrityWarning->setBounds (l.integrityWarning);
    clearAllCacheButton->setBounds (l.clearAllCache);
    checkForUpdatesButton->setBounds (l.checkForUpdates);
}

//==============================================================================
void SettingsPage::refreshAiStatus()
{
    JUCE_ASSERT_MESSAGE_THREAD
    storageLine->setText ("Storage: " + credentialStore.backendName()
                              + juce::String::fromUTF8 (" \xc2\xb7 Model: ") + HubOpenAiClient::modelName,
                          juce::dontSendNotification);

    // A key action is already in flight, and its own callback will settle the status.
    if (aiBusy)
        return;

    // Captured before the checking message replaces it, so that a stored key can restore it
    // afterwards.
    const auto shownBefore = statusLine->getText();
    // Sets the placeholder from the last known keyStored before the lookup answers.
    showKeyState();
    setAiBusy (true);
    setStatus (kCheckingStatus);

    // The page may be deleted before the answer arrives, so the callback checks this pointer
    // first.
    juce::Component::SafePointer<SettingsPage> safeThis (this);

    keyring.findKey ([safeThis, shownBefore] (HubCredentialWorker::Answer answer)
    {
        if (safeThis == nullptr)
            return;

        safeThis->finishKeyAction (answer);

        // A stored key leaves the status line as it was; "no key" was set by finishKeyAction.
        if (! answer.ok)
            safeThis->setStatus (answer.message);
        else if (answer.keyStored)
            safeThis->setStatus (shownBefore);
    });
}

void SettingsPage::setAiBusy (bool busy)
{
    // Everything in the key block is disabled while busy. DELETE also stays disabled when no key
    // is known to be stored, so keyStored must be current before busy is cleared.
    aiBusy = busy;
    saveKeyButton->setEnabled (! busy);
    testKeyButton->setEnabled (! busy);
    keyEditor->setEnabled (! busy);
    deleteKeyButton->setEnabled (! busy && keyStored);
}

void SettingsPage::finishKeyAction (const HubCredentialWorker::Answer& answer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (answer.keyKnown)
        keyStored = answer.keyStored;

    setAiBusy (false);
    showKeyState();

    // When refreshAiStatus gets an ok answer with no key, this line sets the final status; other
    // callers overwrite it right after.
    if (answer.keyKnown && ! answer.keyStored)
        setStatus (kNoKeyStatus);
}

void SettingsPage::showKeyState()
{
    // The field never shows the key itself; only its placeholder tells whether one is stored.
    keyEditor->setTextToShowWhenEmpty (keyStored ? kStoredKeyPlaceholder : kNoKeyPlaceholder, HubLookAndFeel::textDim);
    keyEditor->repaint();
}

void SettingsPage::setStatus (const juce::String& text)
{
    statusLine->setText (text, juce::dontSendNotification);
}

void SettingsPage::wipeKeyField()
{
    // Overwrite before clearing, so the editor's own buffers last held filler, not the key.
    const auto length = keyEditor->getTotalNumChars();

    if (length > 0)
        keyEditor->setText (juce::String::repeatedString ("x", length), false);

    keyEditor->clear();
}

juce::String SettingsPage::takeTypedKey()
{
    // The key is trimmed, and the field is wiped whether or not the key is used, so the field is
    // empty after any save or test.
    auto key = keyEditor->getText().trim();
    wipeKeyField();
    return key;
}

void SettingsPage::saveKey()
{
    auto key = takeTypedKey();

    // Nothing is sent to the keyring, and the page never goes busy.
    if (key.isEmpty())
    {
        setStatus ("Enter an API key before saving.");
        return;
    }

    // The grammar needs no keyring: a key the store would refuse is refused at once.
    if (! HubCredentialStore::isValidOpenAiKey (key))
    {
        // Clears the local copy before returning on a refused key.
        key.clear();
        setStatus (HubCredentialStore::unsupportedKeyMessage);
        return;
    }

    // The page goes busy before the call, so the buttons cannot start a second action while this
    // one runs.
    setAiBusy (true);
    setStatus (kSavingStatus);

    juce::Component::SafePointer<SettingsPage> safeThis (this);

    // The key is moved into the request, so no copy stays in this function.
    keyring.storeKey (std::move (key), [safeThis] (HubCredentialWorker::Answer answer)
    {
        if (safeThis == nullptr)
            return;

        safeThis->finishKeyAction (answer);
        // Written after finishKeyAction, so this message replaces any "no key" status that it set.
        safeThis->setStatus (answer.ok ? juce::String ("Key saved securely. Select TEST to verify API access.")
                                       : answer.message);
    });
}

void SettingsPage::testKey()
{
    // Busy is set before the field is read and wiped.
    setAiBusy (true);
    setStatus (kTestingStatus);

    juce::Component::SafePointer<SettingsPage> safeThis (this);
    auto key = takeTypedKey();

    // The test result does not say whether a key is stored, so the callback asks the keyring again
    // before the page leaves the busy state.
    auto onResult = [safeThis] (HubOpenAiClient::Result result)
    {
        if (safeThis == nullptr)
            return;

        // DELETE follows the store's answer, asked now that the test is over.
        safeThis->keyring.findKey ([safeThis, result] (HubCredentialWorker::Answer answer)
        {
            if (safeThis == nullptr)
                return;

            safeThis->finishKeyAction (answer);
            // The test's own message, not the keyring's, ends up on the status line.
            safeThis->setStatus (result.ok ? juce::String ("Key verified. ZEVRA Hub can reach the OpenAI Responses API.")
                                           : result.message);
        });
    };

    // A key typed in the field is tested in preference to the stored one; an empty field falls
    // back to what the keyring holds.
    if (key.isNotEmpty())
        openAiClient.testEnteredKeyAsync (std::move (key), std::move (onResult));
    else
        openAiClient.testStoredKeyAsync (std::move (onResult));
}

void SettingsPage::deleteKey()
{
    setAiBusy (true);
    setStatus (kDeletingStatus);

    juce::Component::SafePointer<SettingsPage> safeThis (this);

    keyring.deleteKey ([safeThis] (HubCredentialWorker::Answer answer)
    {
        if (safeThis == nullptr)
            return;

        // The field is wiped when the delete finishes, before the key state and the status are
        // shown.
        safeThis->wipeKeyField();
        safeThis->finishKeyAction (answer);
        safeThis->setStatus (answer.ok ? juce::String ("OpenAI API key deleted from ZEVRA Hub.") : answer.message);
    });
}

//==============================================================================
void SettingsPage::commitManifestUrl()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto url = urlEditor->getText().trim();

    // An empty field restores the stored URL instead of saving it; the settings and the owner are
    // left untouched.
    if (url.isEmpty())
    {
        urlEditor->setText (settings.getManifestUrl(), false);
    urlEditor->setTitle ("Manifest URL");
        return;
    }

    // An unchanged URL is not written and sends no notification, so a repeated Return or focus
    // loss changes nothing.
    if (url != settings.getManifestUrl())
    {
        settings.setManifestUrl (url);
        notifySettingsChanged();
    }

    // Runs on every non-empty commit, so the reset button follows the stored URL even when the URL
    // did not change.
    updateResetButtonState();
}

void SettingsPage::resetManifestUrl()
{
    // Always notifies, even if the URL was already the default; in that case
    // updateResetButtonState has left the button disabled.
    settings.setManifestUrl (HubSettings::getDefaultManifestUrl());
    urlEditor->setText (settings.getManifestUrl(), false);
    urlEditor->setTitle ("Manifest URL");
    updateResetButtonState();
    notifySettingsChanged();
}

void SettingsPage::updateResetButtonState()
{
    // While the default URL is in use, the button is disabled and its tooltip says why; otherwise
    // the tooltip is cleared.
    const auto isDefault = settings.isManifestUrlDefault();
    resetUrlButton->setEnabled (! isDefault);
    resetUrlButton->setTooltip (isDefault ? kDefaultUrlTooltip : juce::String());
}

void SettingsPage::toggleAdvanced()
{
    advancedShown = ! advancedShown;
    // updateAdvancedVisibility tells the owner that the preferred height changed (from 492 to 608
    // and back), and resized then places the controls.
    updateAdvancedVisibility();
    resized();
    repaint();
}

void SettingsPage::updateAdvancedVisibility()
{
    advancedToggle->setButtonText (advancedShown ? juce::String::fromUTF8 ("Hide Advanced \xe2\x96\xb2")
                                                 : juce::String::fromUTF8 ("Show Advanced \xe2\x96\xbc"));

    // These are the same five controls that addChildrenWithIds marks as advanced.
    for (auto* child : std::initializer_list<juce::Component*> { clearCacheSwitch.get(), skipIntegritySwitch.get(),
                                                                 integrityWarning.get(), clearAllCacheButton.get(),
                                                                 checkForUpdatesButton.get() })
        child->setVisible (advancedShown);

    // Also reached from the constructor, before any owner can have set the callback, which is why
    // it is checked.
    if (onLayoutChanged)
        onLayoutChanged();
}

void SettingsPage::notifySettingsChanged()
{
    // The check lets the page work when no owner is listening.
    if (onSettingsChanged)
        onSettingsChanged();
}
