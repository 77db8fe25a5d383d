/*
 * Tests the update check. isNewerVersionAvailable fetches a JSON product feed and reports whether
 * its latest version is above the build's own, while compareVersions and parseVersion order
 * version strings. The editor runs the check in the background to decide whether the title link
 * shows its dot. A loopback server serves canned replies, including redirects, held replies and
 * slowly trickled replies, and FeedRequestLimits bound the body size and the request time. The
 * WindowUpdateCheck fixture points each editor at that server and waits for every running check to
 * end before tearing down, so no late answer outlives the fixture.
 */
#include "EditorHarness.h"
#include "LoopbackHttpServer.h"
#include "MessageLoop.h"

#include <UpdateCheck.h>

struct UpdateCheckTag;

template <>
struct EditorAccess<UpdateCheckTag>
{
    // Editors opened afterwards fetch this feed. TearDown sets it back to an empty URL.
    static void setFeed (const juce::URL& feed) { OstravelleAudioProcessorEditor::updateFeedOverride() = feed; }
    static int runningChecks() { return OstravelleAudioProcessorEditor::countRunningUpdateChecks(); }
    // The flag that makes the link draw its dot.
    static bool showsDot (OstravelleAudioProcessorEditor& editor) { return editor.titleLink->updateAvailable; }
};

using UpdateAccess = EditorAccess<UpdateCheckTag>;

namespace
{
    std::string feedListing (const std::string& latestVersionJson)
    {
        // Puts the raw JSON value under products, then the product's lowercase key, as
        // latest_version. Passing unquoted text yields a number or another non-string value.
        return R"({"products": {"ostravelle": {"name": "Ostravelle", "latest_version": )" + latestVersionJson + "}}}";
    }

    std::string feedWithVersion (const std::string& version)
    {
        return feedListing ("\"" + version + "\"");
    }

    // A feed listing a newer version, padded with white space to the given length.
    std::string newerFeedOfLength (size_t length)
    {
        const auto feed = feedWithVersion ("9.0");
        // Left-pads with spaces so the body is exactly length bytes. length must be at least the
        // unpadded feed's size, or the size_t subtraction wraps.
        return std::string (length - feed.size(), ' ') + feed;
    }

    // Serves the reply at /products.json, then runs one check against it, with default limits
    // unless some are passed.
    bool checkFeed (LoopbackHttpServer& server, LoopbackHttpServer::Reply reply, const FeedRequestLimits& limits = {})
    {
        server.serve ("/products.json", std::move (reply));
        return isNewerVersionAvailable (server.getUrl ("/products.json"), limits);
    }
}

TEST (UpdateCheck, OnlyAVersionAboveTheBuildsOwnIsNewer)
{
    struct Case { const char* latest; bool newer; };
    const Case cases[] {
        { "2.4.1", true }, { "2.4.0.1", true }, { "2.10", true }, { "3", true },
        { "2.4.0", false }, { "2.4", false }, { "2.4.0-beta", false }, { "2.4.0-rc1", false },
        { "2.3.9", false }, { "rel2.5", false },
    };

    LoopbackHttpServer server;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest);
        EXPECT_EQ (checkFeed (server, { 200, feedWithVersion (c.latest) }), c.newer);
    }
}

TEST (UpdateCheck, ReadsTheProductsLatestVersionAsText)
{
    struct Case { const char* what; std::string body; bool newer; };
    // Only a value under products and then the exact lowercase product key counts, and the two
    // must be nested objects. A bare number such as 3 is still read as text, and white space
    // around a version is ignored. Empty or blank versions are not newer.
    const Case cases[] {
        { "a number", feedListing ("3"), true },
        { "an older number", feedListing ("2.3"), false },
        { "white space around the version", feedWithVersion ("  2.5 "), true },
        { "an empty version", feedWithVersion (""), false },
        { "a blank version", feedWithVersion ("   "), false },
        { "no version", R"({"products": {"ostravelle": {}}})", false },
        { "no product key", R"({"products": {"other": {"latest_version": "9.0"}}})", false },
        { "the product key in another case", R"({"products": {"Ostravelle": {"latest_version": "9.0"}}})", false },
        { "a product that is not an object", R"({"products": {"ostravelle": "9.0"}})", false },
        { "no products", R"({"ostravelle": {"latest_version": "9.0"}})", false },
        { "products that are not an object", R"({"products": [{"latest_version": "9.0"}]})", false },
        { "a body that is not JSON", "<html><body>9.0</body></html>", false },
        { "an empty body", "", false },
    };

    LoopbackHttpServer server;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (checkFeed (server, { 200, c.body }), c.newer);
    }
}

TEST (UpdateCheck, FailedRequestsShowNoUpdate)
{
    LoopbackHttpServer server;
    const auto newer = feedWithVersion ("9.0");

    struct Case { const char* what; int status; int redirects; bool newer; };
    // Four redirects are followed and five are too many, so a chain of five fails even though the
    // feed is newer.
    const Case cases[] {
        { "status 404", 404, 0, false },
        { "status 500", 500, 0, false },
        { "four redirects", 200, 4, true },
        { "five redirects", 200, 5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // /products.json -> /hop1 -> ... -> /hopN, which answers.
        for (int hop = 0; hop < c.redirects; ++hop)
            server.serve (hop == 0 ? "/products.json" : "/hop" + std::to_string (hop),
                          { 302, "", { "Location: /hop" + std::to_string (hop + 1) } });

        // The last path answers with the case's status and a newer feed. So a false result comes
        // from the status or the redirect count, never from the body.
        server.serve (c.redirects == 0 ? "/products.json" : "/hop" + std::to_string (c.redirects), { c.status, newer });
        EXPECT_EQ (isNewerVersionAvailable (server.getUrl ("/products.json")), c.newer);
    }
}

TEST (UpdateCheck, NothingListeningShowsNoUpdate)
{
    // The server is destroyed at the end of the inner block, leaving this URL with nothing
    // listening.
    juce::URL unanswered;

    {
        LoopbackHttpServer server;
        unanswered = server.getUrl ("/products.json");
    }

    EXPECT_FALSE (isNewerVersionAvailable (unanswered));
}

TEST (UpdateCheck, ABodyOverTheLimitShowsNoUpdate)
{
    LoopbackHttpServer server;
    const FeedRequestLimits limits;

    // A body of exactly maxBodyBytes is read. One byte more makes the whole check fail, although
    // the version is newer.
    EXPECT_TRUE (checkFeed (server, { 200, newerFeedOfLength ((size_t) limits.maxBodyBytes) }));
    EXPECT_FALSE (checkFeed (server, { 200, newerFeedOfLength ((size_t) limits.maxBodyBytes + 1) }));
}

// The replies dribble out fast enough for curl's low-speed limit and end after 3 s with a newer
// version, so a request that the deadline does not end shows an update.
TEST (UpdateCheck, ARequestThatOutlastsItsTimeShowsNoUpdate)
{
    LoopbackHttpServer server;
    FeedRequestLimits limits;
    // Half a second, well under the 3 s each reply takes to finish.
    limits.requestTimeoutMs = 500;

    LoopbackHttpServer::Reply slowHead { 200, feedWithVersion ("9.0") };
    slowHead.trickleMs = 3000;
    // slowHead trickles its head too, so the deadline must also cover the wait for the headers.
    // slowBody trickles only its body.
    slowHead.trickleHead = true;

    LoopbackHttpServer::Reply slowBody { 200, feedWithVersion ("9.0") };
    slowBody.trickleMs = 3000;

    EXPECT_FALSE (checkFeed (server, slowHead, limits));
    EXPECT_FALSE (checkFeed (server, slowBody, limits));
}

TEST (UpdateCheck, VersionsCompareFieldByField)
{
    struct Case { const char* a; const char* b; int expected; };
    // Missing fields count as zero, so 2.4.0 equals 2.4 and an empty string equals 0.0. An empty
    // field between dots is zero, and text after the numbers is dropped. Underscores and plus
    // signs separate fields just as dots do.
    const Case cases[] {
        { "2.4.0", "2.4", 0 }, { "", "0.0", 0 }, { "2..4", "2.0.4", 0 }, { "2.4 beta", "2.4", 0 },
        { "2.4.1", "2.4.0", 1 }, { "2.4.0", "2.4.1", -1 }, { "10", "9.9.9", 1 }, { "2_5+1", "2.5.1", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " vs " + c.b);
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected);
    }

    EXPECT_TRUE (parseVersion ({}).isEmpty());
    // An empty field and a trailing separator each give a 0, so 2..4- parses to 2, 0, 4, 0.
    EXPECT_EQ (parseVersion ("2..4-"), juce::Array<int> ({ 2, 0, 4, 0 }));
}

TEST (UpdateCheck, TestBuildsKeepTheMakersHostOnLoopback)
{
    // In test builds, both the feed and the support page resolve to the loopback host, so no test
    // reaches a remote server.
    EXPECT_EQ (getProductFeedUrl().getDomain(), "127.0.0.1");
    EXPECT_EQ (getProductFeedUrl().getSubPath(), "products.json");
    EXPECT_EQ (getSupportPageUrl().getDomain(), "127.0.0.1");
    EXPECT_EQ (getSupportPageUrl().getSubPath(), "support/ostravelle/");
}

//==============================================================================
// The window's own check, against a feed of the test's.
struct WindowUpdateCheck : public EditorFixture
{
    // A fixture member, so it outlives each test body and the editor's background checks.
    LoopbackHttpServer server;

    void SetUp() override
    {
        EditorFixture::SetUp();
        UpdateAccess::setFeed (server.getUrl ("/products.json"));
    }

    void TearDown() override
    {
        server.release();
        // Releases any held replies, then waits for checks to finish. This way none answers after
        // the feed override is reset or the editor is gone.
        EXPECT_TRUE (dispatchMessagesUntil ([] { return UpdateAccess::runningChecks() == 0; }));
        UpdateAccess::setFeed ({});
        EditorFixture::TearDown();
    }
};

TEST_F (WindowUpdateCheck, TheTitleShowsADotOnlyWhenTheFeedListsANewerVersion)
{
    for (const auto* version : { "2.4.0", "2.4.1" })
    {
        SCOPED_TRACE (version);
        server.serve ("/products.json", { 200, feedWithVersion (version) });

        // The check runs in the background, so right after opening no dot shows yet, whatever the
        // feed lists.
        openEditor();
        EXPECT_FALSE (UpdateAccess::showsDot (*editor));

        ASSERT_TRUE (dispatchMessagesUntil ([] { return UpdateAccess::runningChecks() == 0; }));
        // Only 2.4.1 is above the build's own version.
        EXPECT_EQ (UpdateAccess::showsDot (*editor), juce::String (version) == "2.4.1");
    }
}

TEST_F (WindowUpdateCheck, AnAnswerAfterTheWindowClosedChangesNothing)
{
    LoopbackHttpServer::Reply held { 200, feedWithVersion ("9.0") };
    // A held reply is not sent until server.release(), so the first window's check is still
    // waiting when that window closes.
    held.held = true;
    server.serve ("/products.json", held);

    openEditor();
    // Makes sure the first window's request reached the server before the window is destroyed.
    ASSERT_TRUE (server.waitForRequests (1));
    editor.reset();

    // A window opened meanwhile on the same processor has checks of its own; the late answer is
    // not for it.
    server.serve ("/products.json", { 200, feedWithVersion ("2.4.0") });
    openEditor();
    // Lets the late 9.0 answer through. It must not set the dot on the second window, whose own
    // feed lists 2.4.0.
    server.release();

    ASSERT_TRUE (dispatchMessagesUntil ([] { return UpdateAccess::runningChecks() == 0; }));
    EXPECT_FALSE (UpdateAccess::showsDot (*editor));
}
