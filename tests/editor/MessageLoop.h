#pragma once

#include <functional>

// Delivers the messages waiting for the message thread, as the host's event loop would.
void dispatchPendingMessages();

// Delivers messages until the condition holds; false if it does not hold within 20 s.
bool dispatchMessagesUntil (const std::function<bool()>& condition);
