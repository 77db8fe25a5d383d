#include "UpdateCheck.h"

#include "ModulePin.h"
#include "PluginEditor.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

    // The module's update-check threads. JUCE's shutdown, which a plug-in runs when its last
    // instance goes, closes the way back to the message thread, cancels the requests in flight and
    // waits for the threads to end: none runs on while JUCE and then the module go away.
    class CheckThreads
    {
    public:
        static CheckThreads& get()
        {
            // Never destroyed, so that a thread that outlasted the wait still finds it.
            static auto& threads = *new CheckThreads();
            return threads;
        }

        void open()
        {
            const std::lock_guard guard (lock);
            closed = false;
        }

        void threadStarting()
        {
            const std::lock_guard guard (lock);
            ++running;
        }

        void threadEnded()
        {
            {
                const std::lock_guard guard (lock);
                --running;
            }

            changed.notify_all();
        }

        int countRunning()
        {
            const std::lock_guard guard (lock);
            return running;
        }

        // False once the shutdown has begun.
        bool addRequest (juce::WebInputStream& request)
        {
            const std::lock_guard guard (lock);

            if (closed)
                return false;

            requests.push_back (&request);
            return true;
        }

        void removeRequest (juce::WebInputStream& request)
        {
            const std::lock_guard guard (lock);
            requests.erase (std::remove (requests.begin(), requests.end(), &request), requests.end());
        }

        void post (std::function<void()> call)
        {
            const std::lock_guard guard (lock);

            if (! closed)
                juce::MessageManager::callAsync (std::move (call));
        }

        // A cancelled request ends within moments; the wait is bounded all the same.
        void close()
        {
            std::unique_lock guard (lock);
            closed = true;

            for (auto* request : requests)
                request->cancel();

            changed.wait_for (guard, std::chrono::seconds (2), [this] { return running == 0; });
        }

    private:
        CheckThreads() = default;

        std::mutex lock;
        std::condition_variable changed;
        std::vector<juce::WebInputStream*> requests;
        int running = 0;
        bool closed = false;
    };

    // A request that JUCE's shutdown can cancel for as long as this lives.
    class CancellableRequest
    {
    public:
        explicit CancellableRequest (juce::WebInputStream& requestToWatch)
            : request (requestToWatch), accepted (CheckThreads::get().addRequest (request))
        {
        }

        ~CancellableRequest()
        {
            if (accepted)
                CheckThreads::get().removeRequest (request);
        }

        bool isAccepted() const { return accepted; }

    private:
        juce::WebInputStream& request;
        const bool accepted;
    };

    // Closes the check threads when JUCE shuts down: JUCE deletes its DeletedAtShutdown objects
    // before its message manager. One for each life of JUCE, made on the message thread.
    class CheckThreadsCloser : private juce::DeletedAtShutdown
    {
    public:
        static void ensureExists()
        {
            if (current != nullptr)
                return;

            current = new CheckThreadsCloser();
            CheckThreads::get().open();
        }

    private:
        ~CheckThreadsCloser() override
        {
            CheckThreads::get().close();
            current = nullptr;
        }

        static inline CheckThreadsCloser* current = nullptr;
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
            const CancellableRequest cancellable (stream);
            RequestDeadline deadline (stream, limits.requestTimeoutMs);

            if (! cancellable.isAccepted() || ! deadline.start())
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

int OstravelleAudioProcessorEditor::countRunningUpdateChecks()
{
    return CheckThreads::get().countRunning();
}

// One check per window, on a detached thread that hands its answer back to the message thread.
// The thread may outlive the window and the plug-in, so the plug-in's code is pinned first.
void OstravelleAudioProcessorEditor::checkForUpdatesAsync()
{
    pinOwnModule();
    CheckThreadsCloser::ensureExists();

    auto& threads = CheckThreads::get();
    auto feed = updateFeedOverride().isEmpty() ? getProductFeedUrl() : updateFeedOverride();
    threads.threadStarting();

    try
    {
        std::thread ([editor = SafePointer<OstravelleAudioProcessorEditor> (this), feed, &threads]() mutable
        {
            // The thread lets go of what it holds before it counts itself out.
            const auto newer = isNewerVersionAvailable (std::exchange (feed, {}));

            // The thread never touches the editor; whether it still exists is asked on the message thread.
            threads.post ([editor = std::move (editor), newer]
            {
                if (editor != nullptr)
                    editor->updateCheckFinished (newer);
            });

            threads.threadEnded();
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the window works without the check.
        threads.threadEnded();
    }
}

void OstravelleAudioProcessorEditor::updateCheckFinished (bool newerVersionAvailable)
{
    if (titleLink != nullptr)
        titleLink->setUpdateAvailable (newerVersionAvailable);
}
