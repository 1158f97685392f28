#pragma once
// Every private message number of the program: window messages to the main window and its
// pages, and the command notifications that workers post to the main window for relaying. The
// numbers are fixed; pages and threads agree on them only through this header. (The engine's
// threads talk through named calls instead: see ThreadLoop::post.)

#include <cstdint>

namespace orq {

// 10020: the web update thread runs its update (both parameters 0).
inline constexpr uint32_t kMsgRunUpdate = 0x2724;

// Window messages to the main window.
inline constexpr uint32_t kMsgTrayCallback = 10001;   // mouse event on the tray icon
inline constexpr uint32_t kMsgSplitterMoved = 10002;  // sent; second parameter = offset
inline constexpr uint32_t kMsgShowPage = 10035;       // sent; first parameter = page number
// Relayed to the proxy list page as kMsgCheckUnknownProxies.
inline constexpr uint32_t kMsgRelayCheckUnknownProxies = 0x2737;  // 10039
// Relayed to the proxy list page as kMsgCheckAllProxies.
inline constexpr uint32_t kMsgRelayCheckAllProxies = 0x2739;    // 10041
inline constexpr uint32_t kMsgDeleteUnusedBadProxies = 0x273b;  // 10043, sent
// Relayed to the proxy finder page as kMsgCancelUpdate.
inline constexpr uint32_t kMsgRelayCancelUpdate = 0x2742;  // 10050
// Relayed to the proxy list page as kMsgAbortCheck.
inline constexpr uint32_t kMsgRelayAbortCheck = 0x2743;  // 10051

// Window messages to the pages.
inline constexpr uint32_t kMsgProxyCheckFinished = 0x2713;  // 10003, lParam = the proxy
inline constexpr uint32_t kMsgProxyCheckStarted = 0x2714;   // 10004, lParam = the proxy
inline constexpr uint32_t kMsgChainCheckFinished = 0x2715;  // 10005, lParam = the chain
inline constexpr uint32_t kMsgChainCheckStarted = 0x2716;   // 10006, lParam = the chain
// 10024: report of the web update; second parameter 0 progress, 1 failed, 2 finished.
inline constexpr uint32_t kMsgUpdateReport = 0x2728;
inline constexpr uint32_t kMsgCheckUnknownProxies = 0x2736;  // 10038
inline constexpr uint32_t kMsgCheckAllProxies = 0x2738;      // 10040
inline constexpr uint32_t kMsgCancelUpdate = 0x2740;         // 10048
inline constexpr uint32_t kMsgAbortCheck = 0x2741;           // 10049

// Second parameter of kMsgUpdateReport.
inline constexpr intptr_t kUpdateProgress = 0;
inline constexpr intptr_t kUpdateFailed = 1;
inline constexpr intptr_t kUpdateFinished = 2;

// Command notifications (a command with no control) posted or sent to the main window.
inline constexpr uint32_t kCmdProxyListChanged = 2025;       // relayed to the proxy list page
inline constexpr uint32_t kCmdListenerStateChanged = 2026;   // relayed to the chain page
inline constexpr uint32_t kCmdStopWorkAndWait = 2029;        // sent to pages at shutdown
inline constexpr uint32_t kCmdNewEventShown = 2032;          // relayed to the log page
inline constexpr uint32_t kCmdProxyCheckThreadEnded = 2044;  // to the proxy list page
inline constexpr uint32_t kCmdChainCheckEnded = 2045;        // to the chain page
inline constexpr uint32_t kCmdInUseMarksChanged = 2046;      // relayed to the proxy list page
inline constexpr uint32_t kCmdBlockAllRequests = 10042;      // handled by the main window

// Tray icon identifier carried by kMsgTrayCallback.
inline constexpr uint32_t kTrayIconId = 150;

}  // namespace orq
