#pragma once
// Relaying without copying: bytes move from one socket into a pipe and from the pipe into the
// other socket inside the kernel (splice). Used for the byte streams that are passed on
// unchanged (CONNECT and SOCKS tunnels). Nothing here waits: the pipe keeps what the other
// side cannot take yet, and the caller polls for room.

#include <cstddef>

namespace orq::engine {

class TunnelSocket;

class SplicePipe {
public:
    static constexpr int kWouldBlock = -2;
    static constexpr int kNoPipe = -3;

    SplicePipe() = default;
    ~SplicePipe();
    SplicePipe(const SplicePipe&) = delete;
    SplicePipe& operator=(const SplicePipe&) = delete;

    // Takes what is waiting on `from` into the pipe: the bytes taken, 0 when `from` has
    // closed, kWouldBlock when nothing could be taken, -1 on an error, kNoPipe when no pipe
    // can be made (the caller then copies instead).
    int fill(TunnelSocket& from);
    // Gives what the pipe holds to `to`: the bytes given (0 when the pipe is empty),
    // kWouldBlock when `to` takes nothing now, -1 on an error.
    int drain(TunnelSocket& to);

    size_t pending() const { return m_pending; }
    // True while the pipe may be full: reading waits until some of it has been given on.
    bool blocked() const { return m_blocked; }

private:
    bool open();

    int m_read = -1;
    int m_write = -1;
    size_t m_capacity = 0;
    size_t m_pending = 0;
    bool m_blocked = false;
};

}  // namespace orq::engine
