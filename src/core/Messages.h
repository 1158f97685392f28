#pragma once
// The message numbers of the engine's thread messages (posted to a thread's queue). What
// workers tell the user interface are the types of core/UiNotifier.h.

#include <cstdint>

namespace orq {

// Thread messages (posted to a thread's queue).
inline constexpr uint32_t TM_START = 0x2718;             // 10008 start the listener
inline constexpr uint32_t TM_STOP = 0x2719;              // 10009 stop the listener
inline constexpr uint32_t TM_END_REQUEST = 0x271a;       // 10010 end one request (lParam)
inline constexpr uint32_t TM_DISPATCH = 0x271b;          // 10011 dispatch / tunnel through chain
inline constexpr uint32_t TM_DIRECT = 0x271c;            // 10012 direct connection
inline constexpr uint32_t TM_END_ALL_REQUESTS = 0x271d;  // 10013 end every request of a listener
inline constexpr uint32_t TM_ABORT_REQUEST = 0x271e;     // 10014 abort a request
inline constexpr uint32_t TM_CHANGE_PORT = 0x2727;       // 10023 move the main listener (wParam)
// Ends a thread's message loop (the value of the classic quit message).
inline constexpr uint32_t kMsgQuit = 0x0012;

}  // namespace orq
