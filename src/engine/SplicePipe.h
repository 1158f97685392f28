#pragma once
// Relaying without copying: bytes move from one socket into a pipe and from the pipe into the
// other socket inside the kernel (splice). Used for the byte streams that are passed on
// unchanged (CONNECT and SOCKS tunnels).

#include <cstddef>

namespace orq::engine {

class CTunnelSocket;

class SplicePipe {
public:
    SplicePipe() = default;
    ~SplicePipe();
    SplicePipe(const SplicePipe&) = delete;
    SplicePipe& operator=(const SplicePipe&) = delete;

    // Moves what is waiting on `from` to `to`, waiting for `to` to take all of it (as a
    // blocking send would). Returns the bytes moved, 0 when `from` has closed, kWouldBlock
    // when nothing was waiting, -1 on an error of either side, kNoPipe when no pipe can be
    // made (the caller then copies instead).
    static constexpr int kWouldBlock = -2;
    static constexpr int kNoPipe = -3;
    int relay(CTunnelSocket& from, CTunnelSocket& to);

private:
    bool open();

    int m_read = -1;
    int m_write = -1;
    size_t m_capacity = 0;
};

}  // namespace orq::engine
