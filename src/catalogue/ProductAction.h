#pragma once

/**
    What a card, the detail pane or a menu asks the hub to do with a product. Components send
    one of these identities through their onAction callbacks and the main component acts on it;
    the texts themselves are what tests and accessibility descriptions have always seen, so they
    stay as they are.
*/
namespace ProductAction
{
    inline constexpr const char* download    = "download";
    inline constexpr const char* update      = "update";      // a newer version: downloads it
    inline constexpr const char* install     = "install";
    inline constexpr const char* reinstall   = "reinstall";
    inline constexpr const char* open        = "open";
    inline constexpr const char* cancel      = "cancel";      // the download in progress
    inline constexpr const char* reveal      = "reveal";      // the Vault copy in the file browser
    inline constexpr const char* deleteVault = "delete-vault";
}
