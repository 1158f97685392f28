#pragma once
// The send and receive buffers of one handshake step.

#include <algorithm>

#include "engine/net/ByteBuffer.h"

namespace orq::engine {

class ExchangeBuffers {
public:
    ExchangeBuffers(int sendMinimum = 0, int receiveMinimum = 0) {
        send.reserve(std::max(sendMinimum, 0));
        receive.reserve(std::max(receiveMinimum, 0));
    }
    void clear() {
        send.clear();
        receive.clear();
    }
    ByteBuffer send;
    ByteBuffer receive;
};

}  // namespace orq::engine
