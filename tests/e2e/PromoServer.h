// Starts tools/promo_server.py on a free loopback port for one test and stops
// it afterwards; the game is pointed at url().
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/TestEnv.h"

// Spawns the Python script with its stdout on a pipe, reads the first line to learn the address,
// and keeps the process id until the destructor ends the child. A failed start does not throw:
// url() stays empty, so a test has to check it before use.
extern char** environ;

namespace tt::test::e2e {

class PromoServer {
public:
    // flags: the server's --hostile list ("" for a friendly server).
    explicit PromoServer(const std::string& hostile = "") {
        int out[2];
        if (::pipe(out) != 0) return;
        std::string script = tt::test::sourceDir() + "/tools/promo_server.py";
        std::vector<std::string> args = {"python3", script, "--port", "0"};
        if (!hostile.empty()) {
            args.push_back("--hostile");
            args.push_back(hostile);
        }
        // These pointers lead into the strings of args, so args must be complete before the loop
        // and must outlive the spawn call.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // The child drops the read end here and the parent closes the write end after spawning;
        // otherwise the read loop would get no end of file from a child that exits without
        // printing.
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&_pid, "python3", &fa, nullptr, argv.data(), environ) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        // The first line names the address.
        std::string line;
        char c;
        while (_pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        const std::string mark = "serving on ";
        auto at = line.find(mark);
        if (at != std::string::npos) {
            // With no space after the address, end is npos and the oversized length makes substr
            // run to the end of the line.
            auto end = line.find(' ', at + mark.size());
            _url = line.substr(at + mark.size(), end - at - mark.size());
        }
    }
    ~PromoServer() {
        // A pid of -1 must not reach kill, which would signal every process it may.
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            int st = 0;
            ::waitpid(_pid, &st, 0);
        }
    }
    PromoServer(const PromoServer&) = delete;
    PromoServer& operator=(const PromoServer&) = delete;

    const std::string& url() const { return _url; }

private:
    pid_t _pid = -1;
    std::string _url;
};

}  // namespace tt::test::e2e
