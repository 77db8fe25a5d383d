#include "UpdateCheck.h"

#include "ModulePin.h"
#include "PluginEditor.h"

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace
{
    constexpr int redirectsToFollow = 4;

    // The build's own version, as the plug-in's factory reports it to hosts.
    const char* const buildVersion = JucePlugin_VersionString;

    juce::String getProductKey()
    {
        return juce::String (JucePlugin_Name).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
    }

    // Cancels the stream from a thread of its own once the request has run out of time. JUCE's
    // stream bounds the connection and a stalled transfer, but not a slow one. The cancel is
    // taken under the stream's own lock, so it may land while a read blocks.
    class RequestDeadline : private juce::Thread
    {
    public:
        RequestDeadline (juce::WebInputStream& streamToCancel, int timeoutMs)
            : juce::Thread ("Update check deadline"), stream (streamToCancel), timeout (timeoutMs)
        {
        }

        ~RequestDeadline() override
        {
            signalThreadShouldExit();
            notify();
            stopThread (-1);
        }

        bool start() { return startThread(); }

    private:
        void run() override
        {
            if (! wait (timeout))
                stream.cancel();
        }

        juce::WebInputStream& stream;
        const int timeout;
    };

    // The way back to the message thread for check threads. A thread may finish after the plug-in
    // shut JUCE down, when its message manager is gone or going: JUCE closes the way first.
    class HandBack
    {
    public:
        void post (std::function<void()> call)
        {
            const std::lock_guard guard (lock);

            if (open)
                juce::MessageManager::callAsync (std::move (call));
        }

        void close()
        {
            const std::lock_guard guard (lock);
            open = false;
        }

    private:
        std::mutex lock;
        bool open = true;
    };

    // One hand-back for each life of JUCE's message manager: JUCE deletes its DeletedAtShutdown
    // objects, and so closes the hand-back, before it deletes the message manager.
    class HandBackCloser : private juce::DeletedAtShutdown
    {
    public:
        // On the message thread.
        static std::shared_ptr<HandBack> getHandBack()
        {
            if (current == nullptr)
                current = new HandBackCloser();

            return current->handBack;
        }

    private:
        ~HandBackCloser() override
        {
            handBack->close();
            current = nullptr;
        }

        const std::shared_ptr<HandBack> handBack = std::make_shared<HandBack>();

        static inline HandBackCloser* current = nullptr;
    };

    // The body, or nothing when the request fails, is refused, runs out of time or is too long.
    std::optional<juce::MemoryBlock> fetchFeedBody (const juce::URL& feed, const FeedRequestLimits& limits)
    {
        juce::WebInputStream stream (feed, false);
        stream.withConnectionTimeout (limits.connectionTimeoutMs).withNumRedirectsToFollow (redirectsToFollow);

        // One byte more than allowed tells a body that is too long.
        juce::MemoryBlock body ((size_t) limits.maxBodyBytes + 1);
        size_t received = 0;

        {
            RequestDeadline deadline (stream, limits.requestTimeoutMs);

            if (! deadline.start())
                return {};

            // The first read connects, follows the redirects and reads the body.
            while (received < body.getSize())
            {
                const auto bytesRead = stream.read (static_cast<char*> (body.getData()) + received,
                                                    (int) (body.getSize() - received));
                if (bytesRead <= 0)
                    break;

                received += (size_t) bytesRead;
            }
        }

        // A failed connection, a cancelled request and a broken transfer all leave the stream in error.
        if (stream.isError() || stream.getStatusCode() >= 400 || received > (size_t) limits.maxBodyBytes)
            return {};

        body.setSize (received);
        return body;
    }
}

juce::URL getSupportPageUrl()
{
    return juce::URL (juce::String (OSTRAVELLE_WEB_HOST) + "/support/ostravelle/");
}

juce::URL getProductFeedUrl()
{
    return juce::URL (juce::String (OSTRAVELLE_WEB_HOST) + "/products.json");
}

juce::Array<int> parseVersion (const juce::String& version)
{
    juce::StringArray fields;
    fields.addTokens (version, ".-_+", {});

    juce::Array<int> numbers;

    for (const auto& field : fields)
        numbers.add (field.getIntValue());

    return numbers;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto first = parseVersion (a);
    const auto second = parseVersion (b);

    for (int i = 0; i < juce::jmax (first.size(), second.size()); ++i)
    {
        const auto x = first[i];
        const auto y = second[i];

        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}

bool isNewerVersionAvailable()
{
    return isNewerVersionAvailable (getProductFeedUrl());
}

bool isNewerVersionAvailable (const juce::URL& feed, const FeedRequestLimits& limits)
{
    const auto body = fetchFeedBody (feed, limits);

    if (! body.has_value())
        return false;

    const auto feedContent = juce::JSON::parse (juce::String::createStringFromData (body->getData(), (int) body->getSize()));
    const auto products = feedContent.getProperty ("products", {});
    const auto product = products.getProperty (juce::Identifier (getProductKey()), {});

    if (! feedContent.isObject() || ! products.isObject() || ! product.isObject())
        return false;

    const auto latest = product.getProperty ("latest_version", {}).toString().trim();

    return latest.isNotEmpty() && compareVersions (latest, buildVersion) > 0;
}

//==============================================================================
juce::URL& OstravelleAudioProcessorEditor::updateFeedOverride()
{
    static juce::URL feed;
    return feed;
}

// One check per window, on a detached thread that hands its answer back to the message thread.
// The thread may outlive the window and the plug-in, so the plug-in's code is pinned first.
void OstravelleAudioProcessorEditor::checkForUpdatesAsync()
{
    pinOwnModule();

    auto feed = updateFeedOverride().isEmpty() ? getProductFeedUrl() : updateFeedOverride();
    ++runningUpdateChecks;

    try
    {
        std::thread ([editor = SafePointer<OstravelleAudioProcessorEditor> (this), feed,
                      handBack = HandBackCloser::getHandBack()]() mutable
        {
            // The thread lets go of what it holds before it counts itself out.
            const auto newer = isNewerVersionAvailable (std::exchange (feed, {}));

            // The thread never touches the editor; whether it still exists is asked on the message thread.
            std::exchange (handBack, {})->post ([editor = std::move (editor), newer]
            {
                if (editor != nullptr)
                    editor->updateCheckFinished (newer);
            });

            --runningUpdateChecks;
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the window works without the check.
        --runningUpdateChecks;
    }
}

void OstravelleAudioProcessorEditor::updateCheckFinished (bool newerVersionAvailable)
{
    if (titleLink != nullptr)
        titleLink->setUpdateAvailable (newerVersionAvailable);
}
