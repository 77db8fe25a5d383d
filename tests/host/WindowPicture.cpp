// Renders the plug-in's window, as a host shows it with audio running, into a PNG file for the
// README: loads the built Ostravelle.vst3, opens its editor in a real X window, feeds it music-like
// audio for a few seconds and reads the window back from the X server. Run it under xvfb-run
// (scripts/render-window-picture.sh does).
//
//   OstravelleWindowPicture <output.png> [width height]

#include "HostedWindow.h"

#include "../support/TemporaryHome.h"
#include "../support/XErrors.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // A kick, a bass line, a hi-hat and a resonant lead on the main input; the kick alone on the
    // sidechain, as a ducking key.
    class Programme
    {
    public:
        void render (juce::AudioBuffer<float>& block)
        {
            for (int i = 0; i < block.getNumSamples(); ++i, ++position)
            {
                const auto t = (double) position / sampleRate;
                const auto beat = std::fmod (t, 0.5);
                const auto kick = 0.8 * std::exp (-beat / 0.09) * std::sin (juce::MathConstants<double>::twoPi * (50.0 + 90.0 * std::exp (-beat / 0.02)) * beat);
                const auto bass = 0.25 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) * (0.6 + 0.4 * std::sin (t * 3.0));
                const auto hat = std::fmod (t + 0.25, 0.5) < 0.03 ? 0.12 * (2.0 * random.nextDouble() - 1.0) : 0.0;
                const auto lead = 0.18 * std::sin (juce::MathConstants<double>::twoPi * 1760.0 * t) * (0.5 + 0.5 * std::sin (t * 5.0));
                const auto noise = 0.02 * (2.0 * random.nextDouble() - 1.0);
                const auto main = (float) (kick + bass + hat + lead + noise);

                for (int c = 0; c < block.getNumChannels(); ++c)
                    block.setSample (c, i, c < 2 ? main : (float) kick);
            }
        }

    private:
        juce::int64 position = 0;
        juce::Random random { 42 };
    };

    // Settings that show what the window can: compression and expansion, a tone shaper, a band
    // keyed from the sidechain, one listened to and one bypassed.
    void dialInALook (juce::AudioPluginInstance& plugin)
    {
        const std::pair<const char*, const char*> settings[] {
            { "band1_source", "Ext" },        { "band1_threshold", "-36" },   { "band1_ratio", "4" },
            { "band2_threshold", "-30" },     { "band2_ratio", "3" },
            { "band3_tone_mode", "On" },      { "band3_tone_depth", "0.8" },
            { "band4_threshold", "-40" },     { "band4_ratio", "-3" },        { "band4_image", "M/S" },
            { "band5_bypass", "On" },
            { "band6_threshold", "-45" },     { "band6_ratio", "2" },         { "band6_gain", "2.5" },
            { "global_xover_2", "350" },      { "global_xover_3", "1500" },   { "global_master_trim", "-1.5" },
        };

        for (const auto& [id, text] : settings)
            if (auto* parameter = hosting::findParameter (plugin, id))
                hosting::setParameterText (*parameter, text);
    }

    int renderPicture (const juce::File& output, int width, int height)
    {
        juce::String error;
        auto plugin = hosting::loadInstance (error);

        if (plugin == nullptr || ! hosting::setLayout (*plugin, 2, 2))
        {
            std::fprintf (stderr, "cannot load the plug-in: %s\n", error.toRawUTF8());
            return 1;
        }

        plugin->prepareToPlay (sampleRate, blockSize);
        dialInALook (*plugin);

        hosting::HostedView view (*plugin);

        // The window keeps its restored size while the host settles; resize it after that.
        hosting::pumpMessagesUntil ([] { return false; }, 1500);
        view.get().setSize (width, height);

        // Audio at its real pace, so that meters, spectra and gain bars move as a user sees them.
        std::atomic<bool> running { true };
        std::thread audio ([&]
        {
            Programme programme;
            auto block = hosting::makeHostBuffer (*plugin, blockSize);
            juce::MidiBuffer midi;
            const auto blockTime = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
            auto next = std::chrono::steady_clock::now();

            while (running)
            {
                programme.render (block);
                plugin->processBlock (block, midi);
                next += blockTime;
                std::this_thread::sleep_until (next);
            }
        });

        hosting::pumpMessagesUntil ([] { return false; }, 4000);
        const auto picture = hosting::grabWindowArea (view.window(), view.get().getLocalBounds());
        running = false;
        audio.join();

        view.close();
        plugin->releaseResources();

        juce::PNGImageFormat png;
        output.deleteFile();
        juce::FileOutputStream stream (output);

        if (! picture.isValid() || ! stream.openedOk() || ! png.writeImageToStream (picture, stream))
        {
            std::fprintf (stderr, "cannot write %s\n", output.getFullPathName().toRawUTF8());
            return 1;
        }

        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        std::fprintf (stderr, "usage: %s <output.png> [width height]\n", argv[0]);
        return 2;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto width = argc == 4 ? std::atoi (argv[2]) : 900;
    const auto height = argc == 4 ? std::atoi (argv[3]) : 560;

    XInitThreads();
    ignoreXErrors();

    const TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    return renderPicture (output, width, height);
}
