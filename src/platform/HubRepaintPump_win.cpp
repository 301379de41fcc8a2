#include "platform/HubRepaintPump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

namespace
{
    HHOOK messageHook = nullptr;
    bool flushQueued = false;

    // The framework's clock waits on IDXGIOutput::WaitForVBlank, which Wine leaves unimplemented
    // (its pending repaints then wait for ever); Windows itself always implements it.
    bool frameworkRepaintClockIsMissing()
    {
        const auto ntdll = GetModuleHandleW (L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
    }

    void flushPendingRepaints()
    {
        flushQueued = false;

        // Painting can close a window and so remove its peer: count again on every step.
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }

    // Runs as the message thread takes each message, before it is handled: the flush is queued
    // behind it, so whatever the message asked to repaint is painted right after. The flush's own
    // message (taken while flushQueued is still set) and paint messages queue nothing, so an idle
    // queue stays idle.
    LRESULT CALLBACK onMessageTaken (int code, WPARAM removal, LPARAM message)
    {
        if (code == HC_ACTION && removal == PM_REMOVE && ! flushQueued
            && reinterpret_cast<const MSG*> (message)->message != WM_PAINT)
        {
            flushQueued = true;
            juce::MessageManager::callAsync (flushPendingRepaints);
        }

        return CallNextHookEx (messageHook, code, removal, message);
    }
}

void HubRepaintPump::install()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (messageHook == nullptr && frameworkRepaintClockIsMissing())
        messageHook = SetWindowsHookExW (WH_GETMESSAGE, onMessageTaken, nullptr, GetCurrentThreadId());
}

void HubRepaintPump::remove()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (messageHook != nullptr)
        UnhookWindowsHookEx (messageHook);

    messageHook = nullptr;
}
