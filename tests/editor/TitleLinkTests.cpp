/*
 * Checks the title link component: where it draws its update dot relative to the title text, that
 * a finished click opens its page while a drag does not, and that the editor's link targets the
 * support page with a pointing-hand cursor. An EditorAccess specialisation swaps the link's
 * openPage callback, so opened pages are recorded rather than launched, and reaches the editor's
 * titleLink. drawnParts renders the link and sorts its pixels into dot (reddish) and text (bright
 * green) to measure both.
 */
#include "EditorHarness.h"

#include <TitleLinkComponent.h>
#include <UpdateCheck.h>

struct TitleLinkTag;

template <>
struct EditorAccess<TitleLinkTag>
{
    static void recordOpenedPages (TitleLinkComponent& link, juce::StringArray& opened)
    {
        // Each opened URL is appended to the caller's array as text. The array is captured by
        // reference, so it must outlive any click on the link.
        link.openPage = [&opened] (const juce::URL& page) { opened.add (page.toString (false)); };
    }

    static TitleLinkComponent& titleLink (OstravelleAudioProcessorEditor& editor) { return *editor.titleLink; }
};

using TitleLinkAccess = EditorAccess<TitleLinkTag>;

namespace
{
    // Port 1 on loopback. These tests only compare the page as text.
    const juce::URL supportPage ("http://127.0.0.1:1/support/");

    // Any visible pixel whose red is more than twice its green counts as dot. This test runs
    // first, so a pixel matching both tests counts as dot.
    bool isDotPixel (juce::Colour pixel) { return pixel.getAlpha() > 0 && pixel.getRed() > 2 * pixel.getGreen(); }
    // Text needs fairly opaque, bright green ink.
    bool isTextPixel (juce::Colour pixel) { return pixel.getAlpha() > 64 && pixel.getGreen() > 200; }

    // Measurements from one render. If nothing of a kind is drawn, dotCentre stays at the origin
    // and textRight stays at -1.
    struct Drawn
    {
        juce::Point<float> dotCentre;   // weighted by coverage
        int dotPixels = 0;
        int textRight = -1;             // rightmost column with text
    };

    Drawn drawnParts (TitleLinkComponent& link)
    {
        const auto image = renderComponent (link);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        Drawn drawn;
        double weight = 0.0, x = 0.0, y = 0.0;

        for (int row = 0; row < image.getHeight(); ++row)
            for (int column = 0; column < image.getWidth(); ++column)
            {
                const auto pixel = pixels.getPixelColour (column, row);

                if (isDotPixel (pixel))
                {
                    const auto coverage = pixel.getFloatAlpha();
                    weight += coverage;
                    // Adding 0.5 uses each pixel's centre. For example, a dot covering columns 10
                    // to 17 evenly has centre x 14.
                    x += coverage * (column + 0.5);
                    y += coverage * (row + 0.5);
                    ++drawn.dotPixels;
                }
                else if (isTextPixel (pixel))
                {
                    drawn.textRight = juce::jmax (drawn.textRight, column);
                }
            }

        // With no dot pixels the weight is zero, so the division is skipped and dotCentre keeps
        // its default.
        if (weight > 0.0)
            drawn.dotCentre = { (float) (x / weight), (float) (y / weight) };

        return drawn;
    }
}

TEST (TitleLink, TheDotFollowsTheTextAndKeepsOffTheRightEdge)
{
    TitleLinkComponent link ("Ostravelle", supportPage);
    link.setBounds (0, 0, 156, 24);

    // Without the update flag, no dot is drawn at all.
    EXPECT_EQ (drawnParts (link).dotPixels, 0);

    link.setUpdateAvailable (true);
    const auto fitting = drawnParts (link);
    ASSERT_GT (fitting.dotPixels, 0);

    // Its left edge 8 pixels after the text's advance, which ends a little after the last ink.
    const auto left = fitting.dotCentre.x - 4.0f;
    EXPECT_GE (left, (float) fitting.textRight + 8.0f);
    EXPECT_LE (left, (float) fitting.textRight + 12.0f);
    // The dot's foot sits 2 pixels above the bottom edge. With a radius of 4, its centre is at 24
    // - 2 - 4 = 18.
    EXPECT_NEAR (fitting.dotCentre.y, 24.0f - 2.0f - 4.0f, 0.25f);

    link.setBounds (0, 0, 80, 24);
    const auto tooLong = drawnParts (link);
    // At width 80 the text runs too far, so the dot is pinned with its left edge at 70, 10 pixels
    // in from the right edge.
    EXPECT_NEAR (tooLong.dotCentre.x - 4.0f, 80.0f - 10.0f, 0.25f);
    EXPECT_NEAR (tooLong.dotCentre.y, 24.0f - 2.0f - 4.0f, 0.25f);
}

TEST (TitleLink, AClickOpensTheSupportPageAndADragDoesNot)
{
    TitleLinkComponent link ("Ostravelle", supportPage);
    link.setBounds (0, 0, 156, 24);
    juce::StringArray opened;
    TitleLinkAccess::recordOpenedPages (link, opened);

    const juce::Point<float> pressed { 20.0f, 12.0f };
    // A release with the final flag set opens nothing. The same release with the flag cleared,
    // below, opens the page for either button.
    link.mouseUp (mouseEventAt (link, pressed, pressed, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_TRUE (opened.isEmpty());

    for (const auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
        link.mouseUp (mouseEventAt (link, pressed, pressed, button, false));

    // Two opens, one per button, both of the same page.
    EXPECT_EQ (opened.joinIntoString (" "), supportPage.toString (false) + " " + supportPage.toString (false));
}

TEST_F (EditorFixture, TheTitleLinksToTheMakersSupportPage)
{
    openEditor();
    auto& link = TitleLinkAccess::titleLink (*editor);
    juce::StringArray opened;
    TitleLinkAccess::recordOpenedPages (link, opened);

    // The harness's default event arguments make a release that opens the page.
    link.mouseUp (mouseEventAt (link, { 10.0f, 10.0f }));

    // The editor's link must open the same URL the update module reports as the support page.
    EXPECT_EQ (opened.joinIntoString (" "), getSupportPageUrl().toString (false));
    EXPECT_EQ (link.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}
