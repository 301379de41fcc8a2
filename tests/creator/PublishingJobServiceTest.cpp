/*
 * Exercises PublishingJobService through its public calls. Each test builds a DraftFixture whose
 * fresh temporary folder holds a 30 s PCM WAV and a drafts folder that does not exist yet. It
 * sends JSON requests to enqueueLocalDraft, checks the returned ok flag, replay flag and error
 * code, then inspects the files on disk. Table-driven tests give each case its own job id, so
 * earlier accepted drafts cannot turn later cases into replays or conflicts. Later tests cover the
 * stored member order and hash, replays, unreadable existing drafts, storage failures, counting,
 * export, deletion and concurrent writers.
 */
#include <gtest/gtest.h>

#include "creator/CreatorFixtures.h"
#include "creator/PublishingJobService.h"
#include "support/TestEnvironment.h"

#include <juce_cryptography/juce_cryptography.h>
#include <atomic>
#include <cstring>
#include <thread>

using namespace creatorFixtures;

namespace
{
    // This is the job id the tests expect validRequest to carry, since the first test finds the
    // stored draft under this name.
    const juce::String kJobId { "0123456789abcdef0123456789abcdef" };

    struct DraftFixture
    {
        // Members initialise in declaration order, so temp must come first: the paths and the
        // service are all built from it.
        ScopedTempFolder temp { "drafts" };
        juce::File drafts = temp / "Publish Drafts";
        juce::File wav30 = temp / "renders/track30.wav";
        // The service points at a drafts folder that is not created here; the counting test shows
        // it appears with the first stored draft.
        PublishingJobService service { drafts };

        DraftFixture()
        {
            writeBytes (wav30, pcmWav (30.0));
        }

        // This request passes every rule against the 30 s WAV, and the tests derive their variants
        // from it with withMember.
        juce::var request() const                      { return validRequest (wav30); }
        LocalDraftResult enqueue (const juce::var& r)  { return service.enqueueLocalDraft (toJson (r)); }
        juce::File draftFile (const juce::String& id = kJobId) const { return drafts.getChildFile (id + ".json"); }

        // Reads the stored draft byte for byte, so a test can compare the file exactly before and
        // after a call.
        juce::String rawDraft (const juce::String& id = kJobId) const
        {
            juce::MemoryBlock bytes;
            draftFile (id).loadFileAsData (bytes);
            return bytes.toString();
        }
    };

    // Builds failure-message text showing all three result fields on one line.
    std::string describe (const LocalDraftResult& r)
    {
        return ("ok=" + juce::String (r.ok ? "true" : "false") + " replay=" + juce::String (r.idempotentReplay ? "true" : "false")
                + " error=\"" + r.error + "\"").toStdString();
    }

    juce::MemoryBlock block (const char* text)
    {
        return juce::MemoryBlock (text, std::strlen (text));
    }

    // Wraps the listed values as a JSON array var for the tags member.
    juce::var tagsOf (std::initializer_list<juce::var> items)
    {
        return juce::Array<juce::var> (items);
    }
}

TEST (PublishingJobService, AValidRequestIsStored)
{
    DraftFixture f;
    const auto result = f.enqueue (f.request());

    EXPECT_TRUE (result.ok) << describe (result);
    EXPECT_FALSE (result.idempotentReplay);
    EXPECT_EQ (result.jobId, kJobId);
    EXPECT_EQ (result.error, juce::String (""));
    EXPECT_TRUE (f.draftFile().existsAsFile());
    EXPECT_EQ (f.service.getDraftCount(), 1);
    // Comparing against a freshly generated 30 s WAV shows the source file's size is unchanged.
    EXPECT_EQ (f.wav30.getSize(), (juce::int64) pcmWav (30.0).getSize()) << "the source WAV is only read";
}

TEST (PublishingJobService, RequestRulesAndTheirCodes)
{
    DraftFixture f;
    const auto base = f.request();
    // This void var is the value used in every case named as a member missing.
    const juce::var none;

    struct Case { const char* name; juce::String text; juce::String expected; };

    // Each case changes one member of the valid request, so the expected code names the rule that
    // member breaks. 262145 is 256 KiB plus one byte. The path-like job id is exactly 32
    // characters, so only its characters break the rule. The long release URL is the 20-character
    // prefix plus 2029 characters, 2049 in all. The long confirmation time is a 29-character
    // timestamp plus 36 spaces, 65 in all. The last case asks for 30 s from 1 s, ending at 31 s in
    // a 30 s WAV.
    const Case cases[] = {
        { "empty text",                  "", "payload_size" },
        { "over 256 KiB",                repeat ("x", 262145), "payload_size" },
        { "not JSON",                    "not json", "unsupported_schema" },
        { "an array",                    "[1, 2]", "unsupported_schema" },
        { "schema version 2",            toJson (withMember (base, "schemaVersion", 2)), "unsupported_schema" },
        { "schema version as text",      toJson (withMember (base, "schemaVersion", "1")), "unsupported_schema" },
        { "schema version 1.5",          toJson (withMember (base, "schemaVersion", 1.5)), "unsupported_schema" },
        { "schema version missing",      toJson (withMember (base, "schemaVersion", none)), "unsupported_schema" },
        { "job id in upper-case hex",    toJson (withMember (base, "jobId", kJobId.toUpperCase())), "invalid_metadata" },
        { "job id of 31 characters",     toJson (withMember (base, "jobId", kJobId.substring (1))), "invalid_metadata" },
        { "job id of 33 characters",     toJson (withMember (base, "jobId", kJobId + "a")), "invalid_metadata" },
        { "job id of 32 zeros",          toJson (withMember (base, "jobId", repeat ("0", 32))), "invalid_metadata" },
        { "job id as a number",          toJson (withMember (base, "jobId", 12345)), "invalid_metadata" },
        { "job id with a path",          toJson (withMember (base, "jobId", "../../0123456789abcdef0123456789")), "invalid_metadata" },
        { "title blank",                 toJson (withMember (base, "title", " \t\n ")), "invalid_metadata" },
        { "title of 161 characters",     toJson (withMember (base, "title", repeat ("t", 161))), "invalid_metadata" },
        { "title with a control character", toJson (withMember (base, "title", "a\x01" "b")), "invalid_metadata" },
        { "title missing",               toJson (withMember (base, "title", none)), "invalid_metadata" },
        { "description of 4001 characters", toJson (withMember (base, "description", repeat ("d", 4001))), "invalid_metadata" },
        { "description not a string",    toJson (withMember (base, "description", 3)), "invalid_metadata" },
        { "genre of 65 characters",      toJson (withMember (base, "genre", repeat ("g", 65))), "invalid_metadata" },
        { "preview duration 45",         toJson (withMember (base, "previewDurationSeconds", 45)), "invalid_metadata" },
        { "preview duration 30.0",       toJson (withMember (base, "previewDurationSeconds", 30.5)), "invalid_metadata" },
        { "preview duration as text",    toJson (withMember (base, "previewDurationSeconds", "30")), "invalid_metadata" },
        { "preview start -1",            toJson (withMember (base, "previewStartSeconds", -1)), "invalid_metadata" },
        { "preview start missing",       toJson (withMember (base, "previewStartSeconds", none)), "invalid_metadata" },
        { "visibility public",           toJson (withMember (base, "visibility", "public")), "invalid_metadata" },
        { "visibility Private",          toJson (withMember (base, "visibility", "Private")), "invalid_metadata" },
        { "rights not confirmed",        toJson (withMember (base, "rightsConfirmed", false)), "invalid_metadata" },
        { "rights confirmed as 1",       toJson (withMember (base, "rightsConfirmed", 1)), "invalid_metadata" },
        { "another origin",              toJson (withMember (base, "origin", "zevra-daw")), "invalid_metadata" },
        { "confirmation time not a time", toJson (withMember (base, "rightsConfirmedAt", "yesterday")), "invalid_metadata" },
        { "confirmation time of 65 characters",
          toJson (withMember (base, "rightsConfirmedAt", "2026-03-01T10:15:30.000+01:00" + repeat (" ", 36))), "invalid_metadata" },
        { "confirmation time at 1970",   toJson (withMember (base, "rightsConfirmedAt", "1970-01-01T00:00:00.000Z")), "invalid_metadata" },
        { "release URL over http",       toJson (withMember (base, "fullReleaseUrl", "http://example.com/track")), "invalid_metadata" },
        { "release URL not a URL",       toJson (withMember (base, "fullReleaseUrl", "https//nothing")), "invalid_metadata" },
        { "release URL of 2049 characters",
          toJson (withMember (base, "fullReleaseUrl", "https://example.com/" + repeat ("a", 2029))), "invalid_metadata" },
        { "tags missing",                toJson (withMember (base, "tags", none)), "invalid_tags" },
        { "tags not an array",           toJson (withMember (base, "tags", "retro")), "invalid_tags" },
        { "17 tags",                     toJson (withMember (base, "tags", [] { juce::Array<juce::var> a; for (int i = 0; i < 17; ++i) a.add ("t" + juce::String (i)); return juce::var (a); }())), "invalid_tags" },
        { "a blank tag",                 toJson (withMember (base, "tags", tagsOf ({ "a", "  " }))), "invalid_tags" },
        { "a tag of 49 characters",      toJson (withMember (base, "tags", tagsOf ({ repeat ("t", 49) }))), "invalid_tags" },
        { "a tag that is a number",      toJson (withMember (base, "tags", tagsOf ({ 5 }))), "invalid_tags" },
        { "source not a WAV name",       toJson (withMember (base, "sourcePath", f.wav30.withFileExtension (".wave").getFullPathName())), "invalid_source_wav" },
        { "source missing",              toJson (withMember (base, "sourcePath", none)), "invalid_source_wav" },
        { "preview beyond a 30 s WAV",   toJson (withMember (base, "previewStartSeconds", 1)), "preview_out_of_range" },
    };

    // All cases share one fixture, and every one is refused, so none leaves a draft that could
    // affect the next.
    for (const auto& c : cases)
    {
        const auto result = f.service.enqueueLocalDraft (c.text);
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.error, c.expected) << c.name;
    }

    EXPECT_EQ (f.service.getDraftCount(), 0) << "a refused request leaves no draft";
}

TEST (PublishingJobService, AcceptedVariations)
{
    DraftFixture f;
    const auto wav90 = f.temp / "renders/track90.wav";
    ASSERT_TRUE (writeBytes (wav90, pcmWav (90.0)));
    // A 90 s WAV is long enough for every preview length the cases try.
    const auto base = validRequest (wav90);
    int id = 1;

    struct Case { const char* name; juce::var request; };

    // These boundary values must still pass: 16 tags of 48 characters, a 160-character title, and
    // a start of 60 whose 30 s duration ends exactly at the 90 s end.
    const Case cases[] = {
        { "duration 30",               withMember (base, "previewDurationSeconds", 30) },
        { "duration 60",               withMember (base, "previewDurationSeconds", 60) },
        { "duration 90",               withMember (base, "previewDurationSeconds", 90) },
        { "start 60 + 30 ends at the audio's end", withMember (base, "previewStartSeconds", 60) },
        { "empty tags",                withMember (base, "tags", juce::Array<juce::var>()) },
        { "16 tags",                   withMember (base, "tags", [] { juce::Array<juce::var> a; for (int i = 0; i < 16; ++i) a.add (repeat ("t", 48)); return juce::var (a); }()) },
        { "empty description and genre", withMember (withMember (base, "description", ""), "genre", "") },
        { "title of 160 characters",   withMember (base, "title", repeat ("t", 160)) },
        { "tabs and line breaks in the description", withMember (base, "description", "a\tb\r\nc") },
        { "an https release URL",      withMember (base, "fullReleaseUrl", "https://example.com/release/1") },
        { "no release URL member",     withMember (base, "fullReleaseUrl", juce::var()) },
        { "no cover member",           withMember (base, "coverArtPath", juce::var()) },
        { "non-ASCII title",           withMember (base, "title", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x99\xab"))) },
    };

    for (const auto& c : cases)
    {
        // Ids 1, 2, 3 and so on are written in hex and zero-padded to 32 characters, so every case
        // stores its own draft instead of replaying or conflicting with the previous one.
        const auto jobId = juce::String::toHexString (id++).paddedLeft ('0', 32);
        const auto result = f.enqueue (withMember (c.request, "jobId", jobId));
        EXPECT_TRUE (result.ok) << c.name << ": " << describe (result);
    }
}

TEST (PublishingJobService, PreviewWindowAgainstTheRealDuration)
{
    DraftFixture f;
    const auto wav20 = f.temp / "renders/track20.wav";
    ASSERT_TRUE (writeBytes (wav20, pcmWav (20.0)));

    auto r = f.enqueue (validRequest (wav20));
    // Only the WAV length differs between these two calls, so the range rule is checked against
    // the audio in the file. The refused first call leaves no draft, which lets the second reuse
    // the same job id.
    EXPECT_EQ (r.error, juce::String ("preview_out_of_range")) << "a 20 s WAV cannot hold a 30 s preview";

    r = f.enqueue (validRequest (f.wav30));
    EXPECT_TRUE (r.ok) << "a 30 s WAV holds a 30 s preview from 0: " << describe (r);
}

TEST (PublishingJobService, WavLayouts)
{
    DraftFixture f;
    const auto folder = f.temp / "renders";
    // These are bytes per second for 8000 Hz mono 32-bit float; times 30 gives 30 s of data.
    // Below, 24000 (3 bytes per sample) and 16000 (2 bytes) per second also give 30 s.
    const juce::int64 floatRate = 8000 * 4;

    struct Case { const char* name; juce::MemoryBlock bytes; juce::String expected; };

    // An empty expected code means accepted. The accepted cases find the duration whatever order
    // the fmt and data chunks come in, including after an odd-sized chunk with its pad byte. A fmt
    // chunk placed after 1 MiB of junk, or bytes with no WAV structure at all, are expected to end
    // as preview_out_of_range.
    const Case cases[] = {
        { "IEEE float",             wavBytes ({ fmtChunk (3, 1, 8000, 32), dataChunk (floatRate * 30) }), "" },
        { "24-bit extensible",      wavBytes ({ fmtChunk (0xFFFE, 1, 8000, 24), dataChunk (24000 * 30) }), "" },
        { "data before fmt",        wavBytes ({ dataChunk (16000 * 30), fmtChunk (1, 1, 8000, 16) }), "" },
        { "odd chunk with pad byte", wavBytes ({ junkChunk ("LIST", 3), fmtChunk (1, 1, 8000, 16), dataChunk (16000 * 30) }), "" },
        { "fmt beyond the first MiB", wavBytes ({ dataChunk (16000 * 30), junkChunk ("JUNK", 1048576), fmtChunk (1, 1, 8000, 16) }), "preview_out_of_range" },
        { "not a WAV",              block ("just some text that is long enough to be a header"), "preview_out_of_range" },
    };

    int id = 1;

    for (const auto& c : cases)
    {
        // Each layout gets its own file and job id, so results from earlier cases cannot carry
        // over.
        const auto wav = folder.getChildFile ("layout" + juce::String (id) + ".wav");
        ASSERT_TRUE (writeBytes (wav, c.bytes));
        const auto jobId = juce::String::toHexString (id++).paddedLeft ('0', 32);
        const auto result = f.enqueue (withMember (validRequest (wav), "jobId", jobId));

        EXPECT_EQ (result.ok, c.expected.isEmpty()) << c.name << ": " << describe (result);
        EXPECT_EQ (result.error, c.expected) << c.name;
    }
}

TEST (PublishingJobService, SourcePathMustBeAPlainRegularFile)
{
    DraftFixture f;
    const auto full = f.wav30.getFullPathName();
    const auto folder = f.wav30.getParentDirectory();
    // The malformed paths below are built from the platform separator, so they mean the same on
    // every system.
    const auto sep = juce::File::getSeparatorString();

    // The non-path checks need three extra entries: an upper-case .WAV name that must be accepted,
    // plus a zero-byte file and a folder named like a WAV that are both refused.
    const auto upperCase = folder.getChildFile ("LOUD.WAV");
    ASSERT_TRUE (writeBytes (upperCase, pcmWav (30.0)));
    const auto empty = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.create().wasOk());
    const auto subFolder = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (subFolder.createDirectory().wasOk());

    struct Case { const char* name; juce::String path; bool accepted; };

    // Only the plain absolute path of an existing, non-empty regular file passes; any other
    // spelling that would reach the same file is refused. The longest case is one separator plus
    // 4096 characters, 4097 bytes.
    std::vector<Case> cases = {
        { "the plain path",             full, true },
        { "capital extension",          upperCase.getFullPathName(), true },
        { "a \"..\" segment",           folder.getFullPathName() + sep + "x" + sep + ".." + sep + "track30.wav", false },
        { "a \".\" segment",            folder.getFullPathName() + sep + "." + sep + "track30.wav", false },
        { "a doubled separator",        folder.getFullPathName() + sep + sep + "track30.wav", false },
        { "a trailing separator",       full + sep, false },
        { "a relative path",            "renders" + sep + "track30.wav", false },
        { "a missing file",             folder.getChildFile ("missing.wav").getFullPathName(), false },
        { "an empty file",              empty.getFullPathName(), false },
        { "a folder",                   subFolder.getFullPathName(), false },
        { "a path of 4097 bytes",       sep + repeat ("a", 4096), false },
    };

    // The separator that is not native is also tried: forward slashes on Windows, or one backslash
    // in place of a slash elsewhere.
    if (juce::File::getSeparatorChar() == '\\')
        cases.push_back ({ "forward slashes", full.replaceCharacter ('\\', '/'), false });
    else
        cases.push_back ({ "backslashes", full.replace ("/renders/", "/renders\\"), false });

    int id = 1;

    for (const auto& c : cases)
    {
        auto request = withMember (f.request(), "sourcePath", c.path);
        request = withMember (request, "jobId", juce::String::toHexString (id++).paddedLeft ('0', 32));
        const auto result = f.enqueue (request);

        EXPECT_EQ (result.ok, c.accepted) << c.name << " (" << c.path << "): " << describe (result);

        // Every refusal here must carry the source code specifically.
        if (! c.accepted)
            EXPECT_EQ (result.error, juce::String ("invalid_source_wav")) << c.name;
    }
}

TEST (PublishingJobService, SourceOrCoverThroughASymbolicLinkIsRefused)
{
    DraftFixture f;
    const auto realFolder = f.temp / "real";
    ASSERT_TRUE (writeBytes (realFolder.getChildFile ("track.wav"), pcmWav (30.0)));
    writePng (realFolder.getChildFile ("cover.png"), 32, 32);
    const auto linkFolder = f.temp / "linked";

    // If the link cannot be made, the test is skipped instead of failed.
    if (! makeDirectoryLink (realFolder, linkFolder))
        GTEST_SKIP() << "this platform cannot create folder links here";

    // The same file is tried through a linked folder, as a linked file, and by its real path. Only
    // the real path is accepted, so the refusal comes from the link in the path, not from the
    // file.
    auto r = f.enqueue (validRequest (linkFolder.getChildFile ("track.wav")));
    EXPECT_EQ (r.error, juce::String ("invalid_source_wav")) << "source through a linked folder";

    // Cover art is checked the same way and reports its own code.
    auto request = withMember (f.request(), "coverArtPath", linkFolder.getChildFile ("cover.png").getFullPathName());
    r = f.enqueue (request);
    EXPECT_EQ (r.error, juce::String ("invalid_cover_art")) << "cover through a linked folder";

    const auto fileLink = f.temp / "renders/link.wav";
    ASSERT_TRUE (realFolder.getChildFile ("track.wav").createSymbolicLink (fileLink, true));
    r = f.enqueue (validRequest (fileLink));
    EXPECT_EQ (r.error, juce::String ("invalid_source_wav")) << "a linked file";

    r = f.enqueue (validRequest (realFolder.getChildFile ("track.wav")));
    EXPECT_TRUE (r.ok) << "the same file by its real path: " << describe (r);
}

TEST (PublishingJobService, CoverArtChecks)
{
    DraftFixture f;
    const auto art = f.temp / "art";
    // The cover cases use real PNG and JPEG pictures, JPEG bytes under .png and .JPEG names, an
    // empty file, text, PNG bytes under a .gif name, and two damaged PNGs.
    const auto png = writePng (art.getChildFile ("cover.png"), 300, 200);
    const auto jpeg = writeJpeg (art.getChildFile ("cover.jpg"), 300, 200);
    const auto jpegAsPng = art.getChildFile ("photo.png");
    ASSERT_TRUE (writeBytes (jpegAsPng, jpegBytes (120, 80)));
    const auto jpegUpper = art.getChildFile ("COVER.JPEG");
    ASSERT_TRUE (writeBytes (jpegUpper, jpegBytes (20, 20)));
    const auto emptyJpeg = art.getChildFile ("empty.jpg");
    ASSERT_TRUE (emptyJpeg.create().wasOk());
    const auto textPng = art.getChildFile ("text.png");
    ASSERT_TRUE (textPng.replaceWithText ("this is not a picture at all, only text"));
    const auto gif = art.getChildFile ("cover.gif");
    ASSERT_TRUE (writeBytes (gif, pngBytes (10, 10)));
    const auto noImageData = art.getChildFile ("header-only.png");
    // 33 bytes is the 8-byte PNG signature plus the whole IHDR chunk (length, type, 13 data bytes
    // and CRC), so the header is complete but no image data follows.
    ASSERT_TRUE (writeBytes (noImageData, juce::MemoryBlock (pngBytes (10, 10).getData(), 33)));
    const auto tooTall = art.getChildFile ("too-tall.png");
    // Bytes 16 to 19 hold the IHDR width, big-endian, so 00 00 20 01 makes it 0x2001 = 8193.
    ASSERT_TRUE (writeBytes (tooTall, [] { auto b = pngBytes (10, 10); b[16] = 0; b[17] = 0; b[18] = 0x20; b[19] = 0x01; return b; }()));

    struct Case { const char* name; juce::String path; juce::String expected; };

    // The content is judged, not the name: JPEG bytes pass under a .png name, while text under
    // .png and PNG bytes under .gif are refused.
    const Case cases[] = {
        { "PNG",                     png.getFullPathName(), "" },
        { "JPEG",                    jpeg.getFullPathName(), "" },
        { "JPEG under a .png name",  jpegAsPng.getFullPathName(), "" },
        { "capital .JPEG",           jpegUpper.getFullPathName(), "" },
        { "0-byte .jpg",             emptyJpeg.getFullPathName(), "invalid_cover_art" },
        { "text under a .png name",  textPng.getFullPathName(), "invalid_cover_art" },
        { ".gif extension",          gif.getFullPathName(), "invalid_cover_art" },
        { "PNG without image data",  noImageData.getFullPathName(), "invalid_cover_art" },
        { "PNG 8193 wide",           tooTall.getFullPathName(), "invalid_cover_art" },
        { "missing",                 art.getChildFile ("none.png").getFullPathName(), "invalid_cover_art" },
        { "relative",                "art/cover.png", "invalid_cover_art" },
    };

    int id = 1;

    for (const auto& c : cases)
    {
        auto request = withMember (f.request(), "coverArtPath", c.path);
        request = withMember (request, "jobId", juce::String::toHexString (id++).paddedLeft ('0', 32));
        const auto result = f.enqueue (request);

        EXPECT_EQ (result.error, c.expected) << c.name;
        EXPECT_EQ (result.ok, c.expected.isEmpty()) << c.name;
    }
}

TEST (PublishingJobService, StoredDraftMembersOrderAndHash)
{
    DraftFixture f;
    const auto cover = writePng (f.temp / "art/cover.png", 40, 30);
    auto request = withMember (f.request(), "coverArtPath", cover.getFullPathName());
    request = withMember (request, "status", "Published");          // overwritten in place
    request = withMember (request, "dawSessionName", "Night Drive v3");   // unknown: kept
    request = withMember (request, "fullReleaseUrl", "https://example.com/r/1");

    const auto result = f.enqueue (request);
    ASSERT_TRUE (result.ok) << describe (result);

    const auto raw = f.rawDraft();
    EXPECT_FALSE (raw.containsChar ('\n')) << "one line";
    EXPECT_FALSE (raw.startsWith (juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf")))) << "no byte-order mark";

    const auto stored = juce::JSON::parse (raw);
    ASSERT_TRUE (stored.isObject());
    // A DynamicObject keeps its members in insertion order, so this list is the order in which
    // they were written to the file.
    auto& members = stored.getDynamicObject()->getProperties();

    juce::StringArray names;
    for (const auto& m : members)
        names.add (m.name.toString());

    // Request members come first in a fixed order, followed by unknown ones such as
    // dawSessionName. The request's rightsConfirmed, rightsConfirmedAt and visibility give way to
    // renamed members and fixed flags. payloadHash and savedAt close the object.
    const juce::StringArray expectedOrder {
        "schemaVersion", "jobId", "sourcePath", "title", "description", "genre", "tags", "origin",
        "previewStartSeconds", "previewDurationSeconds", "coverArtPath", "fullReleaseUrl", "status", "dawSessionName",
        "renderPreparationRightsAcknowledged", "renderPreparationRightsAcknowledgedAt", "localDraftVisibility",
        "serviceAvailable", "hubTransferConsent", "requiresFreshRightsAndVisibilityConfirmation", "payloadHash", "savedAt" };

    EXPECT_EQ (names.joinIntoString (", "), expectedOrder.joinIntoString (", "));

    EXPECT_EQ (stored["sourcePath"].toString(), f.wav30.getFullPathName());
    EXPECT_EQ (stored["coverArtPath"].toString(), cover.getFullPathName());
    EXPECT_EQ (stored["status"].toString(), juce::String ("Draft"));
    EXPECT_EQ (stored["dawSessionName"].toString(), juce::String ("Night Drive v3"));
    EXPECT_TRUE ((bool) stored["renderPreparationRightsAcknowledged"]);
    EXPECT_EQ (stored["renderPreparationRightsAcknowledgedAt"].toString(), juce::String ("2026-03-01T10:15:30.000+01:00"));
    EXPECT_EQ (stored["localDraftVisibility"].toString(), juce::String ("private"));
    // isBool rules out a missing member, which would also read as false.
    EXPECT_TRUE (stored["serviceAvailable"].isBool() && ! (bool) stored["serviceAvailable"]);
    EXPECT_TRUE (stored["hubTransferConsent"].isBool() && ! (bool) stored["hubTransferConsent"]);
    EXPECT_TRUE ((bool) stored["requiresFreshRightsAndVisibilityConfirmation"]);
    EXPECT_FALSE (stored.hasProperty ("rightsConfirmed"));
    EXPECT_FALSE (stored.hasProperty ("rightsConfirmedAt"));
    EXPECT_FALSE (stored.hasProperty ("visibility"));
    EXPECT_TRUE (juce::Time::fromISO8601 (stored["savedAt"].toString()).toMilliseconds() > 0);

    // The hash covers everything up to "payloadHash", serialised in the multi-line layout.
    const auto storedHash = stored["payloadHash"].toString();
    // Recreates the hashed form: the parsed draft without savedAt and payloadHash, serialised by
    // JSON::toString with allOnOneLine false and 15 decimal places, then hashed over its UTF-8
    // bytes.
    auto unhashed = juce::JSON::parse (raw);
    unhashed.getDynamicObject()->removeProperty ("savedAt");
    unhashed.getDynamicObject()->removeProperty ("payloadHash");
    const auto expectedHash = juce::SHA256 (juce::JSON::toString (unhashed, false, 15).toUTF8()).toHexString();

    // 64 hex characters is the length of a 256-bit digest.
    EXPECT_EQ (storedHash.length(), 64);
    EXPECT_EQ (storedHash, expectedHash);
    EXPECT_TRUE (storedHash.containsOnly ("0123456789abcdef"));
}

TEST (PublishingJobService, AnUnknownMemberIsCoveredByTheHash)
{
    DraftFixture f;
    // The same job id is sent twice with only an unknown member changed. Getting a conflict, not a
    // replay, shows the hash includes members the service does not interpret.
    const auto a = f.enqueue (withMember (f.request(), "extra", "one"));
    ASSERT_TRUE (a.ok) << describe (a);
    const auto b = f.enqueue (withMember (f.request(), "extra", "two"));
    EXPECT_EQ (b.error, juce::String ("job_id_conflict"));
}

TEST (PublishingJobService, IdenticalRequestIsAReplayAndNeverRewritten)
{
    DraftFixture f;
    const auto first = f.enqueue (f.request());
    ASSERT_TRUE (first.ok) << describe (first);
    const auto before = f.rawDraft();
    const auto savedAt = juce::JSON::parse (before)["savedAt"].toString();

    // The pause means a rewritten draft would carry a different savedAt.
    juce::Thread::sleep (5);
    const auto second = f.enqueue (f.request());
    EXPECT_TRUE (second.ok) << describe (second);
    EXPECT_TRUE (second.idempotentReplay);
    EXPECT_EQ (second.jobId, kJobId);
    EXPECT_EQ (f.rawDraft(), before) << "the file keeps its first bytes";
    EXPECT_EQ (juce::JSON::parse (f.rawDraft())["savedAt"].toString(), savedAt);

    // The same id with a different title is a conflict and leaves the first draft's bytes
    // untouched.
    const auto changed = f.enqueue (withMember (f.request(), "title", "Another Title"));
    EXPECT_FALSE (changed.ok);
    EXPECT_EQ (changed.error, juce::String ("job_id_conflict"));
    EXPECT_EQ (f.rawDraft(), before);
    EXPECT_EQ (f.service.getDraftCount(), 1);
}

TEST (PublishingJobService, ExistingDraftsThatCannotBeReadAreNeverOverwritten)
{
    struct Case { const char* name; juce::MemoryBlock content; juce::String expected; };

    // Each case plants unreadable bytes under the default draft name before the first request.
    // Empty and oversized files report draft_recovery_required, and the other contents report
    // job_id_conflict. Every case keeps the file's bytes and leaves nothing else beside it.
    const Case cases[] = {
        { "empty file",       juce::MemoryBlock(), "draft_recovery_required" },
        { "600,000 bytes",    juce::MemoryBlock (600000, true), "draft_recovery_required" },
        { "not JSON",         block ("garbage"), "job_id_conflict" },
        { "an array",         block ("[1,2,3]"), "job_id_conflict" },
        { "object without hash", block ("{\"a\":1}"), "job_id_conflict" },
    };

    for (const auto& c : cases)
    {
        // A new fixture per case puts each planted file in a fresh folder.
        DraftFixture f;
        ASSERT_TRUE (f.drafts.createDirectory().wasOk());
        ASSERT_TRUE (writeBytes (f.draftFile(), c.content));

        const auto result = f.enqueue (f.request());
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.error, c.expected) << c.name;

        juce::MemoryBlock after;
        f.draftFile().loadFileAsData (after);
        EXPECT_TRUE (sameBytes (after, c.content)) << c.name << ": the stored bytes changed";
        // Exactly one entry means no temporary or extra file was left in the drafts folder.
        EXPECT_EQ (f.drafts.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << c.name << ": no leftovers";
    }
}

TEST (PublishingJobService, StorageFailures)
{
    {
        DraftFixture f;
        // A plain file sits at the drafts folder's path, so no folder can be made there.
        ASSERT_TRUE (f.drafts.replaceWithText ("a file where the folder should be"));
        EXPECT_EQ (f.enqueue (f.request()).error, juce::String ("storage_unavailable"));
        EXPECT_EQ (f.service.getDraftCount(), 0);
    }
    {
        DraftFixture f;
        ASSERT_TRUE (f.draftFile().createDirectory().wasOk());   // a folder under the draft's name
        // The file inside makes the blocking folder non-empty.
        ASSERT_TRUE (f.draftFile().getChildFile ("inside.txt").replaceWithText ("x"));
        EXPECT_EQ (f.enqueue (f.request()).error, juce::String ("draft_save_failed"));
        // The blocking folder survives the failed save.
        EXPECT_TRUE (f.draftFile().isDirectory());
    }
}

TEST (PublishingJobService, DraftCountSeesOnlyJsonFilesDirectly)
{
    DraftFixture f;
    EXPECT_EQ (f.service.getDraftCount(), 0) << "no folder yet";

    ASSERT_TRUE (f.enqueue (f.request()).ok);
    // Only .json files directly in the drafts folder count. The text file and the nested .json do
    // not, while other.json does, which gives 2 with the stored draft.
    f.drafts.getChildFile ("notes.txt").replaceWithText ("x");
    f.drafts.getChildFile ("sub").createDirectory();
    f.drafts.getChildFile ("sub").getChildFile ("nested.json").replaceWithText ("{}");
    f.drafts.getChildFile ("other.json").replaceWithText ("{}");

    EXPECT_EQ (f.service.getDraftCount(), 2);
}

TEST (PublishingJobService, ExportNeverOverwrites)
{
    DraftFixture f;
    ASSERT_TRUE (f.enqueue (f.request()).ok);
    juce::String error;

    // A malformed id is reported as invalid_job_id, and a well-formed id with no draft as
    // draft_missing.
    EXPECT_FALSE (f.service.exportDraft ("ABC", f.temp / "out.json", error));
    EXPECT_EQ (error, juce::String ("invalid_job_id"));

    EXPECT_FALSE (f.service.exportDraft (repeat ("1", 32), f.temp / "out.json", error));
    EXPECT_EQ (error, juce::String ("draft_missing"));

    const auto existing = f.temp / "existing.json";
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    // An existing destination is never replaced, including the draft file itself: the call fails
    // and the bytes stay.
    EXPECT_FALSE (f.service.exportDraft (kJobId, existing, error));
    EXPECT_EQ (error, juce::String ("draft_export_failed"));
    EXPECT_EQ (existing.loadFileAsString(), juce::String ("keep me"));

    EXPECT_FALSE (f.service.exportDraft (kJobId, f.draftFile(), error)) << "onto itself";
    EXPECT_EQ (error, juce::String ("draft_export_failed"));

    const auto blocked = f.temp / "blocked";
    ASSERT_TRUE (blocked.replaceWithText ("a file where a folder is needed"));
    // The export cannot create a folder where the parent path is a file.
    EXPECT_FALSE (f.service.exportDraft (kJobId, blocked.getChildFile ("out.json"), error));
    EXPECT_EQ (error, juce::String ("draft_export_failed"));

    // Missing parent folders are created, and the export is an exact copy of the stored draft.
    const auto destination = f.temp / "exports/deep/draft.json";
    EXPECT_TRUE (f.service.exportDraft (kJobId, destination, error)) << error;
    EXPECT_EQ (error, juce::String (""));
    EXPECT_EQ (destination.loadFileAsString(), f.rawDraft());
}

TEST (PublishingJobService, Delete)
{
    DraftFixture f;
    ASSERT_TRUE (f.enqueue (f.request()).ok);
    juce::String error;

    // 32 zeros is well-formed hex but is refused as an id, as is a path-like id.
    EXPECT_FALSE (f.service.deleteDraft (repeat ("0", 32), error));
    EXPECT_EQ (error, juce::String ("invalid_job_id"));
    EXPECT_FALSE (f.service.deleteDraft ("../" + kJobId, error));
    EXPECT_EQ (error, juce::String ("invalid_job_id"));

    EXPECT_TRUE (f.service.deleteDraft (repeat ("1", 32), error)) << "missing counts as deleted";
    EXPECT_EQ (error, juce::String (""));

    EXPECT_TRUE (f.service.deleteDraft (kJobId, error));
    EXPECT_FALSE (f.draftFile().exists());
    EXPECT_EQ (f.service.getDraftCount(), 0);

    EXPECT_TRUE (f.enqueue (f.request()).ok) << "the id is free again";
}

TEST (PublishingJobService, ConcurrentEnqueueAndCount)
{
    DraftFixture f;
    std::atomic<bool> done { false };
    std::atomic<int> badCounts { 0 };

    // Polls the count while the writers run. A drop, or a value above 8, would mean a temporary
    // file was counted or a draft disappeared.
    std::thread counter ([&]
    {
        int last = 0;
        while (! done)
        {
            const auto n = f.service.getDraftCount();
            if (n < last || n > 8)
                ++badCounts;
            last = n;
        }
    });

    std::vector<std::thread> writers;
    std::atomic<int> stored { 0 };

    for (int t = 0; t < 4; ++t)
        writers.emplace_back ([&, t]
        {
            for (int i = 0; i < 2; ++i)
            {
                // The ids 100, 101, 110, 111, 120, 121, 130 and 131 in hex give eight distinct ids
                // across four threads, two each.
                const auto id = juce::String::toHexString (100 + t * 10 + i).paddedLeft ('0', 32);
                if (f.service.enqueueLocalDraft (toJson (withMember (f.request(), "jobId", id))).ok)
                    ++stored;
            }
        });

    for (auto& w : writers)
        w.join();

    // This is set only after every writer has joined, so the counter also polls after the last
    // store.
    done = true;
    counter.join();

    EXPECT_EQ (stored.load(), 8);
    EXPECT_EQ (f.service.getDraftCount(), 8);
    EXPECT_EQ (badCounts.load(), 0) << "a count saw a temporary file or went backwards";
}
