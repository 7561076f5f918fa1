/*
 * Starts the chassis server as a child process with VXI-11 on and its portmapper asked for port 0.
 * The constructor then learns the core, abort and portmapper ports by polling the server's log
 * file. Each instance gets its own log path built from the process id and a per-process counter,
 * so servers started in one test run never share a log. UseVxi11Portmapper sets the portmapper
 * environment variable for a scope.
 */
#include "vxi11_server_process.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace kqvisatest {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string newLogPath() {
    static int started = 0;
    return (std::filesystem::temp_directory_path() /
            ("kq7120-chassis-vxi11-" + std::to_string(::getpid()) + "-" + std::to_string(++started) + ".log"))
        .string();
}

ServerOptions serverOptions(std::vector<std::string> extra, const std::string& log) {
    ServerOptions options;
    options.logFile = log;
    options.arguments = {"--vxi11", "--portmapper-port", "0"};
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    return options;
}

}  // namespace

Vxi11ServerProcess::Vxi11ServerProcess(std::vector<std::string> extra)
    : log_(newLogPath()), process_(serverOptions(std::move(extra), log_)) {
    const std::regex served("core channel port (\\d+), abort channel port (\\d+)");
    const std::regex mapperLine("portmapper on 127\\.0\\.0\\.1:(\\d+)");
    // The log is polled every 10 ms, up to 1000 times, about ten seconds. If both lines never
    // appear, the ports stay 0 and ready() returns false; nothing is thrown.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string text = readFile(log_);
        std::smatch ports;
        std::smatch mapper;
        // Both the channel line and the portmapper line must be present before any port is taken.
        if (std::regex_search(text, ports, served) && std::regex_search(text, mapper, mapperLine)) {
            core = static_cast<std::uint16_t>(std::stoi(ports[1]));
            abort = static_cast<std::uint16_t>(std::stoi(ports[2]));
            portmapper = static_cast<std::uint16_t>(std::stoi(mapper[1]));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string Vxi11ServerProcess::log() const { return readFile(log_); }

UseVxi11Portmapper::UseVxi11Portmapper(std::uint16_t port) {
    ::setenv("KQ7120_VISA_PORTMAPPER_PORT", std::to_string(port).c_str(), 1);
}

// The variable is removed outright, so a value it had before this object existed is not restored.
UseVxi11Portmapper::~UseVxi11Portmapper() { ::unsetenv("KQ7120_VISA_PORTMAPPER_PORT"); }

}  // namespace kqvisatest
