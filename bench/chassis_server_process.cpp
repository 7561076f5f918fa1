/*
 * Runs a server program as a child for the benchmarks: start creates a private temporary folder,
 * puts the socket, state folder and standard-error log inside it, spawns the program and polls for
 * the socket. The destructor stops the child with SIGTERM, reaps it and deletes the folder.
 */
#include "chassis_server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

bool BenchChassisServer::start(const std::string& program, const std::vector<std::string>& options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kq7120-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the pattern's own buffer, so pattern holds the created
    // folder's name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) return false;
    folder_ = pattern;
    socket_ = folder_ + "/chassis.sock";
    std::vector<std::string> arguments = {program, "--socket", socket_, "--state-dir", folder_ + "/state"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // The pointers go into the strings of arguments, so those strings must stay alive until
    // posix_spawn below has run.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string logPath = folder_ + "/server.log";
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    // Up to 500 checks 10 ms apart, about 5 seconds, for the server to create its socket file.
    for (int attempt = 0; attempt < 500 && !std::filesystem::exists(socket_); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(socket_);
}

std::string BenchChassisServer::log() const {
    std::ifstream file(folder_ + "/server.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

BenchChassisServer::~BenchChassisServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}
