/*
 * Answers scripted HTTP responses over real loopback sockets, so client code runs its true network
 * path in a test. An acceptor thread hands each connection to its own worker thread, which reads
 * one request, looks its path up in the route table, plays that route's mode and closes the
 * socket. Routes, hit counts, byte counts and the worker list are shared between the test and
 * these threads under one mutex. Shutdown rests on an atomic flag plus a pipe that the waiting
 * threads poll beside their sockets.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: each route answers in one
// of a few ways, including the broken ones a client must survive.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tt::test {

class LoopbackHttpServer {
public:
    enum class Mode {
        Normal,    // status + body
        Silent,    // reads the request, never answers, keeps the connection open
        CutShort,  // announces more bytes than it sends, then closes
        Redirect,  // 302 to body (a Location)
        Endless,   // 200 with no length, body bytes until the client hangs up
        Late,      // as Normal, a third of a second later
    };
    // `status` matters only to Normal and Late; the other modes send a fixed status line or none.
    // Endless and Silent ignore `body` too.
    struct Route {
        Mode mode = Mode::Normal;
        int status = 200;
        std::string body;
    };

    LoopbackHttpServer() {
        _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so servers in parallel test processes don't
        // collide; getsockname below reads back the choice.
        a.sin_port = 0;
        ::bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(_listen, 64);
        socklen_t len = sizeof a;
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        ::pipe(_wake);
        // Started last, because the loop uses the listening socket and the pipe at once.
        _acceptor = std::thread([this] { acceptLoop(); });
    }

    // The order matters: the acceptor is joined first, so no worker can be added once the list is
    // taken.
    ~LoopbackHttpServer() {
        _stop = true;
        ::write(_wake[1], "x", 1);
        _acceptor.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            workers.swap(_workers);
        }
        // Joined without the mutex, since a worker may still need it to look up its route or store
        // its byte count.
        for (auto& t : workers) t.join();
        ::close(_listen);
        ::close(_wake[0]);
        ::close(_wake[1]);
    }

    // Replaces an existing route for the same path, and may be called while the server runs. The
    // key must equal the request target exactly, query string included.
    void route(const std::string& path, Route r) {
        std::lock_guard<std::mutex> lock(_mutex);
        _routes[path] = std::move(r);
    }
    void ok(const std::string& path, const std::string& body) { route(path, {Mode::Normal, 200, body}); }

    int port() const { return _port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    // Counted before the answer goes out, so a client holding a response has already been counted.
    // An unknown path gives 0.
    int hits(const std::string& path) {
        std::lock_guard<std::mutex> lock(_mutex);
        return _hits[path];
    }
    // Body bytes an Endless route got onto the wire before the client left.
    size_t sentBytes(const std::string& path) {
        std::lock_guard<std::mutex> lock(_mutex);
        return _sent[path];
    }

    // A port that refuses every connection: bound for the whole process and
    // never listening, so no other process can take it meanwhile.
    static int refusedPort() {
        // The static initializer runs once, so every call returns the same port.
        static const int port = [] {
            int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
            return int(ntohs(a.sin_port));  // the socket stays open until the process ends
        }();
        return port;
    }

private:
    void acceptLoop() {
        while (!_stop) {
            pollfd p[2] = {{_listen, POLLIN, 0}, {_wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) <= 0) continue;
            // The wake byte is never read out of the pipe, so it stays readable and one write
            // wakes all pollers.
            if (p[1].revents) break;
            int c = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::lock_guard<std::mutex> lock(_mutex);
            _workers.emplace_back([this, c] { serve(c); });
        }
    }

    // Waits for data or the stop signal; false on stop.
    bool waitReadable(int fd) {
        while (!_stop) {
            pollfd p[2] = {{fd, POLLIN, 0}, {_wake[0], POLLIN, 0}};
            // A timeout gives 0 with no events set, so the loop just checks `_stop` again.
            int n = ::poll(p, 2, 100);
            if (n < 0) return false;
            if (p[1].revents) return false;
            // Hangups and errors count as readable too; the caller's recv then reports them.
            if (p[0].revents) return true;
        }
        return false;
    }

    void sendAll(int fd, const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // could kill the test process.
            ssize_t w = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (w <= 0) return;
            off += static_cast<size_t>(w);
        }
    }

    void serve(int fd) {
        std::string req;
        char buf[4096];
        // The header may arrive in pieces, so reading goes on until the blank line that ends it.
        while (req.find("\r\n\r\n") == std::string::npos) {
            if (!waitReadable(fd)) { ::close(fd); return; }
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) { ::close(fd); return; }
            req.append(buf, static_cast<size_t>(n));
        }
        std::string path;
        auto sp1 = req.find(' ');
        auto sp2 = req.find(' ', sp1 + 1);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is substr(4, 2), "/a".
        // Without two spaces it stays empty.
        if (sp1 != std::string::npos && sp2 != std::string::npos) path = req.substr(sp1 + 1, sp2 - sp1 - 1);
        Route r{Mode::Normal, 404, "not found"};
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_hits[path];
            auto it = _routes.find(path);
            // Copied, so the lock is not held during a slow answer and the test may change the
            // route meanwhile.
            if (it != _routes.end()) r = it->second;
        }
        switch (r.mode) {
            case Mode::Silent:
                while (waitReadable(fd)) {
                    if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
                }
                break;
            case Mode::CutShort:
                // A 3-byte body is announced as 1003 bytes, so the client sees the connection end
                // early.
                sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.body.size() + 1000) +
                                "\r\nConnection: close\r\n\r\n" + r.body);
                break;
            case Mode::Redirect:
                sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: " + r.body +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                break;
            case Mode::Endless: {
                // A small send buffer limits how much send accepts ahead of the client's reading,
                // keeping the count closer to what it took.
                int small = 64 * 1024;
                ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
                sendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                std::string chunk(64 * 1024, 'x');
                size_t total = 0;
                // Capped at 300 MiB, so a client that never hangs up still ends the loop.
                while (!_stop && total < (size_t(300) << 20)) {
                    ssize_t w = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (w <= 0) break;
                    total += static_cast<size_t>(w);
                }
                std::lock_guard<std::mutex> lock(_mutex);
                // Added only once the sending loop has ended; until then sentBytes does not
                // include this connection.
                _sent[path] += total;
                break;
            }
            case Mode::Late:
                // 33 sleeps of 10 ms make about 330 ms, sliced so that shutdown need not wait for
                // the whole delay.
                for (int i = 0; i < 33 && !_stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                [[fallthrough]];
            case Mode::Normal:
                sendAll(fd, "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Length: " +
                                std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body);
                break;
        }
        ::close(fd);
    }

    int _listen = -1;
    int _port = 0;
    int _wake[2] = {-1, -1};
    std::atomic<bool> _stop{false};
    std::thread _acceptor;
    std::mutex _mutex;
    std::vector<std::thread> _workers;
    std::map<std::string, Route> _routes;
    std::map<std::string, int> _hits;
    std::map<std::string, size_t> _sent;
};

}  // namespace tt::test
