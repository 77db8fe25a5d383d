/*
 * Runs a small HTTP responder on a loopback socket for tests. The constructor binds and listens,
 * then starts a thread that polls the listener and handles one connection at a time. answer reads
 * the request head, takes the path from the request line, counts the request and copies the reply
 * registered by serve. If that reply is held, answer waits on the condition variable until release
 * sets isReleased. send then writes the status line, optional padding, the headers and the body.
 * The destructor sets stopping and calls release before joining, so neither the poll loop nor a
 * held reply keeps the thread alive.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace
{
    // The accept loop wakes at least this often to check stopping, which bounds how long the
    // destructor's join waits while no client connects.
    constexpr int pollIntervalMs = 20;

    bool waitReadable (int socket, int timeoutMs)
    {
        pollfd entry { socket, POLLIN, 0 };
        // poll returns the number of entries with events, so 1 means this socket has something to
        // report; a timeout gives 0 and an error gives -1, and both read as not readable.
        return poll (&entry, 1, timeoutMs) == 1;
    }

    // Codes outside the four listed still get a reason phrase, so the status line keeps its three
    // parts.
    std::string reasonFor (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 302: return "Found";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default:  return "Status";
        }
    }
}

LoopbackHttpServer::LoopbackHttpServer (int portToListenOn)
{
    listener = socket (AF_INET, SOCK_STREAM, 0);

    // A fixed port is taken again at once after an earlier test let it go.
    const int reuse = 1;
    if (listener >= 0)
        setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((uint16_t) portToListenOn);

    socklen_t length = sizeof (address);

    // Any failing step returns before port is set and before the thread starts, so isListening
    // reports false and the destructor finds no joinable thread; a listener that was opened but
    // failed to bind is still closed there. With portToListenOn 0, getsockname reads back the port
    // the kernel picked.
    if (listener < 0
        || bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || listen (listener, 8) != 0
        || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return;

    port = ntohs (address.sin_port);
    // The thread starts last, once listener and port hold their final values.
    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // stopping is set before release, so a reply waiting on a held path wakes, sees stopping and
    // sends nothing.
    stopping = true;
    release();

    if (thread.joinable())
        thread.join();

    if (listener >= 0)
        close (listener);
}

void LoopbackHttpServer::serve (const std::string& path, Reply reply)
{
    const std::lock_guard guard (lock);
    // The lock is needed because answer reads this map on the server thread; a second call for the
    // same path replaces the first reply.
    replies[path] = std::move (reply);
}

juce::URL LoopbackHttpServer::getUrl (const std::string& path) const
{
    return juce::URL ("http://127.0.0.1:" + juce::String (port) + path);
}

void LoopbackHttpServer::release()
{
    {
        const std::lock_guard guard (lock);
        // Setting the flag under the lock means the wait predicate in answer cannot check it just
        // before it changes and then sleep past the notify. The flag never goes back to false, so
        // replies held later do not wait at all.
        isReleased = true;
    }

    released.notify_all();
}

// Polls the counter every millisecond for up to 20 seconds. A request counts once its head is
// parsed, before any reply is sent, so this also returns true while a held reply is still waiting.
bool LoopbackHttpServer::waitForRequests (int count) const
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (requests < count)
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

void LoopbackHttpServer::run()
{
    while (! stopping)
    {
        if (! waitReadable (listener, pollIntervalMs))
            continue;

        // A failed accept is skipped and the loop polls again.
        if (const auto connection = accept (listener, nullptr, nullptr); connection >= 0)
        {
            answer (connection);
            close (connection);
        }
    }
}

void LoopbackHttpServer::answer (int connection)
{
    std::string request;

    // Only the head up to the blank line is read; any request body is ignored. A client that sends
    // nothing for 5 seconds gets no reply, and run closes the connection.
    while (request.find ("\r\n\r\n") == std::string::npos)
    {
        if (stopping || ! waitReadable (connection, 5000))
            return;

        char buffer[1024];
        const auto received = recv (connection, buffer, sizeof (buffer), 0);

        if (received <= 0)
            return;

        request.append (buffer, (size_t) received);
    }

    // "GET /path HTTP/1.1"
    const auto pathStart = request.find (' ') + 1;
    // For "GET /update.json HTTP/1.1", pathStart is 4 and path is "/update.json"; a query string
    // stays part of the path and must match a served key exactly.
    const auto path = request.substr (pathStart, request.find (' ', pathStart) - pathStart);
    ++requests;

    // A default Reply is a 404 with an empty body, which is what unregistered paths get.
    Reply reply;

    {
        std::unique_lock guard (lock);

        // The reply is copied under the lock, so serve may change the map while this one is sent.
        if (const auto found = replies.find (path); found != replies.end())
            reply = found->second;

        if (reply.held)
            released.wait (guard, [this] { return isReleased; });
    }

    if (! stopping)
        send (connection, reply);
}

void LoopbackHttpServer::send (int connection, const Reply& reply)
{
    // Padding that dribbles out keeps the transfer above curl's low-speed limit without ending it:
    // header lines in the head, white space before the JSON in the body.
    const std::string statusLine = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonFor (reply.status) + "\r\n";
    const std::string headPadding = "X-Padding: " + std::string (48, 'x') + "\r\n";
    const std::string bodyPadding (50, ' ');

    // trickleHead takes precedence: when it is set, only the head padding dribbles, never the body
    // padding.
    const auto trickleBody = reply.trickleMs > 0 && ! reply.trickleHead;
    // trickleMs of 350 gives 3 chunks of 50 spaces. Content-Length counts those 150 bytes, so the
    // client reads the padding as part of the body.
    const auto paddingChunks = trickleBody ? reply.trickleMs / 100 : 0;

    std::string head = "Content-Type: application/json\r\nConnection: close\r\nContent-Length: "
                     + std::to_string (reply.body.size() + (size_t) paddingChunks * bodyPadding.size()) + "\r\n";

    for (const auto& line : reply.headers)
        head += line + "\r\n";

    head += "\r\n";

    if (! sendAll (connection, statusLine))
        return;

    // The padding goes after the status line and before the real header lines, so each chunk
    // arrives as a complete X-Padding header. With trickleMs 350, dribble sends 4 chunks.
    if (reply.trickleHead && ! dribble (connection, headPadding, reply.trickleMs))
        return;

    if (! sendAll (connection, head))
        return;

    if (trickleBody && ! dribble (connection, bodyPadding, paddingChunks * 100))
        return;

    sendAll (connection, reply.body);
}

bool LoopbackHttpServer::sendAll (int connection, const std::string& bytes)
{
    // ::send may write fewer bytes than asked, so the loop continues from where it stopped.
    for (size_t sent = 0; sent < bytes.size();)
    {
        // MSG_NOSIGNAL: a client that gave up must not end the test program.
        const auto written = ::send (connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

        // A closed or failed connection ends the whole reply, because each caller returns on
        // false.
        if (written <= 0)
            return false;

        sent += (size_t) written;
    }

    return true;
}

// A chunk every 100 ms for the given time.
bool LoopbackHttpServer::dribble (int connection, const std::string& chunk, int durationMs)
{
    // The loop sends one chunk per started 100 ms. For example, 250 ms gives 3 chunks over about
    // 300 ms. It checks stopping before every chunk, so the destructor waits at most about one
    // sleep.
    for (int elapsed = 0; elapsed < durationMs; elapsed += 100)
    {
        if (stopping || ! sendAll (connection, chunk))
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    return true;
}
