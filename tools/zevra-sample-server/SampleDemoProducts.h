#pragma once

#include "SampleHttpServer.h"

/**
    The products of "make demo": a manifest of three products whose installers are made at start,
    byte for byte the same on every machine, and published at rates that let a person watch:

    - ZEVRA DAW 1.0.2, an installer of about 150 MB served at about 15 MB/s, so its download
      lasts about ten seconds (progress in the card, the status bar and the badge);
    - ZEVRA Strings, served slowly (about two and a half minutes), to watch and to CANCEL;
    - ZEVRA Drums, whose transfer the server breaks off half-way, to see a failed download
      reported while the Vault stays as it was.

    The installers are written to a folder the caller owns and streamed from there, so the
    server holds none of them in memory.
*/
namespace sampleDemo
{
    /** Where the demo manifest is published. */
    constexpr const char* manifestPath = "/demo/manifest.json";

    /** Writes the installers into the folder (created if needed) and publishes them, with the demo
        manifest naming their digests, on the server. False with a sentence in error when the
        folder cannot be written. */
    bool publish (SampleHttpServer& server, const juce::File& folder, juce::String& error);
}
