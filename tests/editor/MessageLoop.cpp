#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
    // JUCE's own step of its message loop (juce_events); plug-in builds have no public loop to run.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

bool dispatchMessagesUntil (const std::function<bool()>& condition)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 20000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;

        dispatchPendingMessages();
        juce::Thread::sleep (1);
    }

    dispatchPendingMessages();
    return true;
}
