#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

#include "ai/HubCredentialStore.h"
#include "ai/HubCredentialWorker.h"
#include "ai/HubOpenAiClient.h"
#include "foundation/HubSettings.h"

/**
    The Settings page: the user's own OpenAI key (save, test, delete; never displayed), the manifest
    address, the Vault folder and an advanced block (cache and integrity switches, cache clearing,
    a manual update check) that stays hidden until the user opens it.

    The page edits the settings and talks to the credential store and the OpenAI client itself;
    everything else leaves through the four callbacks, which the owner installs. A typed key lives
    only in the key editor until the next key action, which wipes the field.

    Message thread only, and it never waits there: a key test runs on the client's worker thread,
    and every credential-store call (the status check, SAVE KEY, DELETE) on the page's own
    HubCredentialWorker, while the key controls are busy and the status line says what is under
    way. Results come back to the message thread; a page destroyed meanwhile ignores them.
*/
class SettingsPage : public juce::Component
{
public:
    SettingsPage (HubSettings& settings, HubCredentialStore& credentialStore, HubOpenAiClient& openAiClient);
    ~SettingsPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Storage line at once; DELETE, the key field's placeholder and (with no key stored, or a
        store that cannot answer) the status line when the store has answered. The key controls
        are busy meanwhile. While a key action runs it does nothing more: every key action ends by
        asking the store itself. */
    void refreshAiStatus();

    /** While busy, no key control takes input; DELETE also needs a stored key (as last answered). */
    void setAiBusy (bool busy);

    /** Saves the address typed in the URL field when it is new; an emptied field is restored. */
    void commitManifestUrl();

    /** Reset to Default is offered only while another address is in use. */
    void updateResetButtonState();

    /** Shows or hides the advanced block and names the toggle accordingly. */
    void updateAdvancedVisibility();

    void notifySettingsChanged();

    /** Each may be empty. Called on the message thread. */
    std::function<void()> onOpenVault;
    std::function<void()> onClearCache;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onSettingsChanged;
    /** The page's preferred height changed (the advanced block opened or closed). */
    std::function<void()> onLayoutChanged;

    //==============================================================================
    /** Where each child goes on a page of the given size (advanced rows are placed whether or not
        they are shown). */
    struct Layout
    {
        juce::Rectangle<int> aiHeader, keyEditor, saveKey, testKey, deleteKey, status, storage, billing,
                             manifestHeader, urlEditor, resetUrl, refreshNote,
                             vaultHeader, vaultPath, openVault, changeVault,
                             advancedToggle, clearCacheSwitch, skipIntegritySwitch, integrityWarning,
                             clearAllCache, checkForUpdates;
    };

    static Layout computeLayout (int width, int height);

    /** The height the page needs at a width: down to its last shown row and a margin. */
    int getPreferredHeight (int width) const;

    /** Component IDs of the children, for the owner's and the tests' lookups. */
    struct Ids
    {
        static constexpr const char* aiHeader = "aiHeader";
        static constexpr const char* keyEditor = "keyEditor";
        static constexpr const char* saveKey = "saveKey";
        static constexpr const char* testKey = "testKey";
        static constexpr const char* deleteKey = "deleteKey";
        static constexpr const char* status = "status";
        static constexpr const char* storage = "storage";
        static constexpr const char* billing = "billing";
        static constexpr const char* manifestHeader = "manifestHeader";
        static constexpr const char* urlEditor = "urlEditor";
        static constexpr const char* resetUrl = "resetUrl";
        static constexpr const char* refreshNote = "refreshNote";
        static constexpr const char* vaultHeader = "vaultHeader";
        static constexpr const char* vaultPath = "vaultPath";
        static constexpr const char* openVault = "openVault";
        static constexpr const char* changeVault = "changeVault";
        static constexpr const char* advancedToggle = "advancedToggle";
        static constexpr const char* clearCacheSwitch = "clearCacheSwitch";
        static constexpr const char* skipIntegritySwitch = "skipIntegritySwitch";
        static constexpr const char* integrityWarning = "integrityWarning";
        static constexpr const char* clearAllCache = "clearAllCache";
        static constexpr const char* checkForUpdates = "checkForUpdates";
    };

private:
    // The constructor's phases, in their order.
    void createKeySection();
    void createManifestSection();
    void createVaultSection();
    void createAdvancedSection();
    void addChildrenWithIds();
    void connectControls();

    void saveKey();
    void testKey();
    void deleteKey();
    void resetManifestUrl();
    void toggleAdvanced();

    /** Reads the key field, then wipes it. */
    juce::String takeTypedKey();
    void wipeKeyField();
    void setStatus (const juce::String& text);

    /** Ends a key action: the controls are free again and show the store's answer about the key. */
    void finishKeyAction (const HubCredentialWorker::Answer& answer);
    void showKeyState();

    HubSettings& settings;
    HubCredentialStore& credentialStore;
    HubOpenAiClient& openAiClient;

    std::unique_ptr<juce::Label> aiHeader;
    std::unique_ptr<juce::TextEditor> keyEditor;
    std::unique_ptr<juce::TextButton> saveKeyButton;
    std::unique_ptr<juce::TextButton> testKeyButton;
    std::unique_ptr<juce::TextButton> deleteKeyButton;
    std::unique_ptr<juce::Label> statusLine;
    std::unique_ptr<juce::Label> storageLine;
    std::unique_ptr<juce::Label> billingNotice;
    std::unique_ptr<juce::Label> manifestHeader;
    std::unique_ptr<juce::TextEditor> urlEditor;
    std::unique_ptr<juce::TextButton> resetUrlButton;
    std::unique_ptr<juce::Label> refreshNote;
    std::unique_ptr<juce::Label> vaultHeader;
    std::unique_ptr<juce::Label> vaultPath;
    std::unique_ptr<juce::TextButton> openVaultButton;
    std::unique_ptr<juce::TextButton> changeVaultButton;
    std::unique_ptr<juce::TextButton> advancedToggle;
    std::unique_ptr<juce::ToggleButton> clearCacheSwitch;
    std::unique_ptr<juce::ToggleButton> skipIntegritySwitch;
    std::unique_ptr<juce::Label> integrityWarning;
    std::unique_ptr<juce::TextButton> clearAllCacheButton;
    std::unique_ptr<juce::TextButton> checkForUpdatesButton;

    bool advancedShown = false;
    bool aiBusy = false;
    bool keyStored = false;   // as the store last answered

    HubCredentialWorker keyring { credentialStore };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPage)
};
