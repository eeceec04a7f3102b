/*
 * Answers one request by running a command and collecting its standard output through a pipe. The
 * call blocks until the output ends and the command has exited. An empty command, or a failure to
 * make the pipe or start the command, leaves the status at 0.
 */
#include "browser/page_server.h"

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace webatm::host {
namespace {

constexpr int kOk = 200;
constexpr int kServerError = 500;

}  // namespace

ServerReply askServer(const std::string& command, const std::string& method,
                      const std::string& url, const std::string& body) {
    ServerReply reply;
    if (command.empty()) return reply;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the command; the dup2 copy on its standard output
    // does not inherit the flag.
    if (pipe2(out, O_CLOEXEC) != 0) return reply;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(command.c_str()), const_cast<char*>(method.c_str()),
                    const_cast<char*>(url.c_str()), const_cast<char*>(body.c_str()), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, command.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end open, the read loop would never see the end of the
    // output.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return reply;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.body.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    // Waiting comes after reading, because a command with more output than the pipe holds cannot
    // exit until it is read.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reply.status = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kOk : kServerError;
    return reply;
}

}  // namespace webatm::host
