#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for the update-check tests. It serves one reply per
// path (404 for any other) on a thread of its own, one connection after the other, and closes
// each connection after its reply. It listens on a free port, or on the port given.
class LoopbackHttpServer
{
public:
    struct Reply
    {
        Reply (int statusCode = 404, std::string content = {}, std::vector<std::string> extraHeaders = {})
            : status (statusCode), body (std::move (content)), headers (std::move (extraHeaders))
        {
        }

        int status;
        std::string body;
        std::vector<std::string> headers;   // extra header lines, such as "Location: /elsewhere"
        int trickleMs = 0;                  // > 0: the head or the body dribbles out this long first
        bool trickleHead = false;
        bool held = false;                  // sent only once release() is called
    };

    explicit LoopbackHttpServer (int portToListenOn = 0);

    bool isListening() const { return port != 0; }
    ~LoopbackHttpServer();

    void serve (const std::string& path, Reply reply);
    juce::URL getUrl (const std::string& path) const;

    // Lets the held replies go.
    void release();

    // Waits until this many requests have arrived in all; false if they do not come.
    bool waitForRequests (int count) const;

private:
    void run();
    void answer (int connection);
    void send (int connection, const Reply& reply);
    bool sendAll (int connection, const std::string& bytes);
    bool dribble (int connection, const std::string& chunk, int durationMs);

    int listener = -1;
    int port = 0;

    mutable std::mutex lock;
    std::condition_variable released;
    std::map<std::string, Reply> replies;
    bool isReleased = false;
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 };

    std::thread thread;
};
