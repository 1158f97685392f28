#pragma once
// The texts of a request's ERROR events, written once: the event log shows them, the client
// hears the failure reply they stand for, and tests look for them.

#include <string>

namespace orq::engine::request_error {

inline const std::string kUnableToResolveClient = "UNABLE TO RESOLVE CLIENT.";
inline const std::string kOnlyLocalRequests = "ONLY LOCAL REQUESTS ALLOWED.";
inline const std::string kUnableToReceiveRequest = "UNABLE TO RECEIVE REQUEST.";
inline const std::string kUnableToResolveProtocol = "UNABLE TO RESOLVE PROTOCOL.";
inline const std::string kUnableToResolveTarget = "UNABLE TO RESOLVE TARGET.";
inline const std::string kUnableToInitializeTunnel = "UNABLE TO INITIALIZE TUNNEL.";
inline const std::string kUnableToSendRequest = "UNABLE TO SEND REQUEST.";
inline const std::string kPageNotFiltered = "PAGE TOO LARGE TO FILTER. SENT UNFILTERED.";
inline const std::string kChainStoppedAfterFail = "PROXY CHAIN STOPPED AFTER FAIL.";
inline const std::string kAllRequestsBlocked =
    "ORVANDELQUISTRAM IS TURNED OFF. ALL REQUESTS ARE BLOCKED.";
inline const std::string kIPv6ThroughSocks4 =
    "UNABLE TO CONNECT TO IPV6 TARGET THROUGH THE CHAIN. SOCKS4 PROXY TAKES IPV4 ADDRESSES ONLY.";
inline const std::string kNameThroughSocks4 =
    "UNABLE TO RESOLVE TARGET THROUGH THE CHAIN. SOCKS4 PROXY TAKES ADDRESSES ONLY.";

}  // namespace orq::engine::request_error
