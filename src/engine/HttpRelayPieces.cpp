#include "engine/HttpRelayPieces.h"

namespace orq::engine {

HttpRelayPieces::HttpRelayPieces(std::string_view requestHead, uint8_t filterFlags,
                                 size_t headLimit, std::function<void()> notFiltered)
    // Each request of the browser comes on a connection of its own (see
    // applyChainedRequestEdits): the response says so too.
    : m_body(requestHead),
      m_response(filterFlags, true, headLimit),
      m_notFiltered(std::move(notFiltered)) {}

bool HttpRelayPieces::takeFromUpstream(std::string& piece) {
    const bool send = m_response.takePiece(piece);
    if (m_response.takeOverflow() && m_notFiltered) m_notFiltered();
    return send;
}

std::string HttpRelayPieces::flush() {
    if (!m_response.holding()) return {};
    return std::move(m_response.flush());
}

}  // namespace orq::engine
