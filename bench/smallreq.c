// Load generator of the benchmark: fetches a small file over and over, each fetch on a new
// connection, with C fetches in flight at a time, for S seconds, through an HTTP proxy, a
// SOCKS5 proxy or directly (a wrapper such as proxychains4 may redirect the direct ones).
// Prints "REQUESTS_PER_SECOND P50_MS COMPLETE FAILED". Only complete 200 answers with a body of
// the expected size count; the others are counted as failed.
//
//   smallreq http|socks5|direct PROXY_PORT ORIGIN_PORT PATH BODY_BYTES CONCURRENCY SECONDS [RATE]
//
// With RATE, fetches start at no more than RATE a second (a steady load, not the most the
// proxy can take).
//
// One thread, non-blocking sockets and epoll, so the client costs little of the machine it
// shares with the proxy and the origin.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { HTTP, SOCKS5, DIRECT };
enum { GREETING, REQUEST_SENT, FETCHING };

struct conn {
    int fd;
    int state;
    int got;  // bytes of the current SOCKS5 reply, or of the answer
    int head_end;
    double started;
    char buf[4096];
};

static int g_mode, g_proxy_port, g_origin_port, g_body;
static const char* g_path;
static char g_request[512];
static int g_request_len;
static double* g_latencies;
static long g_complete, g_failed, g_capacity;
static int g_epoll;
static double g_rate;  // fetches a second at most; 0: as many as answered
static long g_started;
static double g_t0;

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void send_all(int fd, const void* p, int n) {
    // Small writes on a fresh connection: the socket buffer always has room.
    if (send(fd, p, n, MSG_NOSIGNAL) != n) {
    }
}

static void start(struct conn* c) {
    ++g_started;
    c->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct sockaddr_in sa = {0};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(g_mode == DIRECT ? g_origin_port : g_proxy_port);
    c->started = now_ms();
    c->got = 0;
    c->head_end = -1;
    c->state = g_mode == SOCKS5 ? GREETING : FETCHING;
    // A wrapper's connect() may do its whole handshake here and return 0.
    connect(c->fd, (struct sockaddr*)&sa, sizeof sa);
    struct epoll_event ev = {.events = EPOLLOUT, .data.ptr = c};
    epoll_ctl(g_epoll, EPOLL_CTL_ADD, c->fd, &ev);
}

static void finish(struct conn* c, int ok) {
    epoll_ctl(g_epoll, EPOLL_CTL_DEL, c->fd, NULL);
    close(c->fd);
    if (ok) {
        if (g_complete == g_capacity) {
            g_capacity = g_capacity ? g_capacity * 2 : 65536;
            g_latencies = realloc(g_latencies, g_capacity * sizeof *g_latencies);
        }
        g_latencies[g_complete++] = now_ms() - c->started;
    } else {
        ++g_failed;
    }
}

static int answer_ok(struct conn* c) {
    if (c->head_end < 0 || strncmp(c->buf, "HTTP/1.", 7) != 0) return 0;
    if (strncmp(c->buf + 8, " 200", 4) != 0) return 0;
    return c->got - c->head_end == g_body;
}

// Handles readiness; returns 1 when the fetch ended.
static int step(struct conn* c, unsigned events) {
    if (events & EPOLLOUT) {
        struct epoll_event ev = {.events = EPOLLIN, .data.ptr = c};
        epoll_ctl(g_epoll, EPOLL_CTL_MOD, c->fd, &ev);
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err) {
            finish(c, 0);
            return 1;
        }
        if (c->state == GREETING) {
            send_all(c->fd, "\x05\x01\x00", 3);
        } else {
            send_all(c->fd, g_request, g_request_len);
        }
        return 0;
    }
    int room = (int)sizeof c->buf - 1 - c->got;
    if (c->state == FETCHING && room <= 0) {
        finish(c, 0);
        return 1;
    }
    if (c->state == GREETING) room = 2 - c->got;
    if (c->state == REQUEST_SENT) room = 10 - c->got;
    ssize_t r = recv(c->fd, c->buf + c->got, room, 0);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (r <= 0) {
        if (c->state == FETCHING && r == 0) {
            c->buf[c->got] = 0;
            finish(c, answer_ok(c));
        } else {
            finish(c, 0);
        }
        return 1;
    }
    c->got += (int)r;
    if (c->state == GREETING && c->got == 2) {
        if (c->buf[0] != 5 || c->buf[1] != 0) {
            finish(c, 0);
            return 1;
        }
        unsigned char req[10] = {5, 1, 0, 1, 127, 0, 0, 1, g_origin_port >> 8, g_origin_port & 255};
        send_all(c->fd, req, 10);
        c->state = REQUEST_SENT;
        c->got = 0;
    } else if (c->state == REQUEST_SENT && c->got == 10) {
        if (c->buf[1] != 0) {
            finish(c, 0);
            return 1;
        }
        send_all(c->fd, g_request, g_request_len);
        c->state = FETCHING;
        c->got = 0;
    } else if (c->state == FETCHING && c->head_end < 0) {
        c->buf[c->got] = 0;
        char* e = strstr(c->buf, "\r\n\r\n");
        if (e) c->head_end = (int)(e - c->buf) + 4;
    }
    return 0;
}

static int cmp(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        fprintf(stderr,
                "usage: smallreq http|socks5|direct PROXY_PORT ORIGIN_PORT PATH BODY_BYTES "
                "CONCURRENCY SECONDS [RATE]\n");
        return 2;
    }
    g_mode = !strcmp(argv[1], "http") ? HTTP : !strcmp(argv[1], "socks5") ? SOCKS5 : DIRECT;
    g_proxy_port = atoi(argv[2]);
    g_origin_port = atoi(argv[3]);
    g_path = argv[4];
    g_body = atoi(argv[5]);
    int concurrency = atoi(argv[6]);
    double seconds = atof(argv[7]);
    g_rate = argc == 9 ? atof(argv[8]) : 0;
    if (g_mode == HTTP) {
        g_request_len = snprintf(g_request, sizeof g_request,
                                 "GET http://127.0.0.1:%d%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                                 "Connection: close\r\n\r\n",
                                 g_origin_port, g_path, g_origin_port);
    } else {
        g_request_len = snprintf(g_request, sizeof g_request,
                                 "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n",
                                 g_path, g_origin_port);
    }
    g_epoll = epoll_create1(EPOLL_CLOEXEC);
    struct conn* conns = calloc(concurrency, sizeof *conns);
    double t0 = now_ms(), end = t0 + seconds * 1000;
    g_t0 = t0;
    // Connections waiting for their turn under RATE.
    struct conn** waiting = calloc(concurrency, sizeof *waiting);
    int waitingCount = 0;
    for (int i = 0; i < concurrency; ++i) waiting[waitingCount++] = &conns[i];
    struct epoll_event events[256];
    int running = concurrency;
    while (running > 0) {
        if (now_ms() >= end) {
            running -= waitingCount;
            waitingCount = 0;
        }
        while (waitingCount > 0 &&
               (g_rate <= 0 || g_started < g_rate * (now_ms() - g_t0) / 1000.0))
            start(waiting[--waitingCount]);
        int n = epoll_wait(g_epoll, events, 256, waitingCount > 0 ? 1 : 1000);
        for (int i = 0; i < n; ++i) {
            struct conn* c = events[i].data.ptr;
            if (step(c, events[i].events & EPOLLOUT ? EPOLLOUT : EPOLLIN)) {
                if (now_ms() < end) {
                    waiting[waitingCount++] = c;
                } else {
                    --running;
                }
            }
        }
        if (n == 0 && now_ms() > end + 10000) break;  // a proxy that stopped answering
    }
    free(waiting);
    double elapsed = (now_ms() - t0) / 1000;
    qsort(g_latencies, g_complete, sizeof *g_latencies, cmp);
    double p50 = g_complete ? g_latencies[g_complete / 2] : 0;
    printf("%.0f %.3f %ld %ld\n", g_complete / elapsed, p50, g_complete, g_failed);
    return 0;
}
