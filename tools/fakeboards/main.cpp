// hl_fakeboards: the fake job boards as a stand-alone server, for benchmarks and manual runs.
//
//   hl_fakeboards --cert server.pem --key server.key --fixtures DIR [--routes routes.json]
//                 [--log requests.jsonl] [--port N] [--port-file FILE] [--max-seconds N]
//
// It prints the port, and stops by itself after --max-seconds (default 600).

#include "server.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2) {
        options[argv[i]] = argv[i + 1];
    }
    auto option = [&](const std::string& name, const std::string& fallback = {}) {
        auto found = options.find(name);
        return found == options.end() ? fallback : found->second;
    };
    if (option("--cert").empty() || option("--key").empty()) {
        std::cerr << "usage: hl_fakeboards --cert FILE --key FILE --fixtures DIR [--routes FILE] [--log FILE] "
                     "[--port N] [--port-file FILE] [--max-seconds N]\n";
        return 2;
    }
    huntloom::fakeboards::Server server(
        {option("--cert"), option("--key"), option("--fixtures", "."), option("--log")});
    if (!option("--routes").empty()) {
        server.load_routes(option("--routes"));
    }
    int port = server.start(std::atoi(option("--port", "0").c_str()));
    if (port == 0) {
        std::cerr << "hl_fakeboards: could not start (certificate, key or port)\n";
        return 1;
    }
    if (!option("--port-file").empty()) {
        std::ofstream(option("--port-file")) << port << "\n";
    }
    std::cout << port << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(option("--max-seconds", "600").c_str())));
    server.stop();
    return 0;
}
