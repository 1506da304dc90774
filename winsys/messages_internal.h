// Inside the window-system layer: messages between windows and threads.
// Posted messages travel as toolkit events to one object on the window
// thread; messages sent from other threads wait in an inbox the window
// thread empties.
#pragma once

#include "winsys/message.h"
#include "winsys/types.h"

#include <functional>

namespace winsys::detail {

// How long one round of a wait lasts before it looks again, milliseconds.
constexpr int kWaitSliceMs = 2;

// The calling thread becomes the window thread and messages can flow;
// false again after stopMessaging, when every sender still waiting gets 0.
void startMessaging();
void stopMessaging();
bool messagingRunning();

// Handles every message sent to the window thread from other threads.
void drainSentMessages();
// Waits at most timeoutMs for a message sent from another thread.
void waitForSentMessage(int timeoutMs);

// Runs a layer call on the window thread (at once when called there); other
// threads wait until it has run.  False when the session has ended.
bool callOnWindowThread(const std::function<void()>& call);

// Notifies the owner of a control: msg::Control with id and code.
void notifyOwner(Window control, int code, MsgParam mp2);

} // namespace winsys::detail
