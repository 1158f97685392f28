#pragma once
// What the relay of a plain HTTP request does to its bytes: the browser's side passes only
// the request's own body (RequestBodyGate), the response goes through examination, hold-back
// and the content filter (ResponseFilter).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/RequestBodyGate.h"
#include "engine/ResponseFilter.h"
#include "engine/net/TunnelRelay.h"

namespace orq::engine {

class HttpRelayPieces : public TunnelRelay::Pieces {
public:
    // requestHead: the request's head as it was sent. notFiltered: a response was too large to
    // hold for the filter and went on unfiltered (called on the relay loop's thread).
    HttpRelayPieces(std::string_view requestHead, uint8_t filterFlags, size_t headLimit,
                    std::function<void()> notFiltered);

    size_t admitFromClient(std::string_view piece) override { return m_body.admit(piece); }
    bool takeFromUpstream(std::string& piece) override;
    std::string flush() override;

private:
    RequestBodyGate m_body;
    ResponseFilter m_response;
    std::function<void()> m_notFiltered;
};

}  // namespace orq::engine
