/*
 * Lists serial ports from their names and access rights alone. RunPorts gathers the COM names and
 * the by-id links as Device records, both filled in by Probe, then prints them as table lines
 * through State or as one JSON document through Json. AddPortsCommand only registers the
 * subcommand: its callback leaves a closure in choice.run, and the listing happens when that is
 * called.
 */
#include "cli/PortsCommand.h"

#include "port/NetworkAddress.h"
#include "port/PortNames.h"
#include "session/ExitCode.h"
#include "session/JsonText.h"
#include "session/PortSession.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {
constexpr const char* kDialoutHint = "add your user to the group dialout (sudo usermod -aG dialout \"$USER\")";

// For a network port exists and accessible stay false and mean nothing, so State and Json test
// network before them.
struct Device
{
    std::string name; // COMn, or the by-id path
    std::string path; // what it opens
    bool exists = false;
    bool accessible = false;
    bool network = false;  // rfc2217:// or tcp://: not probed
    std::string malformed; // a network port that can never open: why (its URL is malformed)
};

Device Probe(std::string name, std::string path)
{
    Device d;
    d.name = std::move(name);
    d.path = std::move(path);
    // A network port is not connected to: a serial server opens its device for every
    // connection, as opening a local one would.
    d.network = port::LooksLikeNetworkAddress(d.path);
    if (d.network) {
        std::string error;
        if (!port::ParseNetworkAddress(d.path, error)) {
            // The reason without the URL, which its line names already.
            if (error.starts_with(d.path + ": "))
                error.erase(0, d.path.size() + 2);
            // State and Json take an empty malformed for a valid address, so a refusal without a
            // reason still needs a word here.
            d.malformed = error.empty() ? "malformed" : error;
        }
        return d;
    }
    // access() follows links and asks for the real user: a dangling link counts as missing, and a
    // device that grants only reading is not accessible.
    d.exists = access(d.path.c_str(), F_OK) == 0;
    d.accessible = d.exists && access(d.path.c_str(), R_OK | W_OK) == 0;
    return d;
}

std::vector<Device> ByIdDevices()
{
    std::vector<Device> found;
    std::error_code ec;
    // With the error code given, a directory that cannot be opened yields an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/serial/by-id", ec)) {
        std::error_code ignored;
        const auto target = std::filesystem::canonical(entry.path(), ignored);
        // A link whose target cannot be resolved keeps its own path, so that it is still listed.
        found.push_back(Probe(entry.path().string(), ignored ? entry.path().string() : target.string()));
    }
    // Directory entries come in no set order; sorting keeps the listing the same from run to run.
    std::sort(found.begin(), found.end(), [](const Device& a, const Device& b) { return a.name < b.name; });
    return found;
}

std::string State(const Device& d)
{
    if (d.network && !d.malformed.empty())
        return "malformed network port, can never open: " + d.malformed;
    if (d.network)
        return "network port (not connected to)";
    if (!d.exists)
        return "missing";
    return d.accessible ? "ok" : std::string("no access: ") + kDialoutHint;
}

nlohmann::ordered_json Json(const Device& d)
{
    if (d.network && !d.malformed.empty())
        return {{"name", d.name}, {"path", d.path}, {"network", true}, {"valid", false}, {"error", d.malformed}};
    if (d.network)
        return {{"name", d.name}, {"path", d.path}, {"network", true}};
    nlohmann::ordered_json j{{"name", d.name}, {"path", d.path}, {"exists", d.exists}, {"accessible", d.accessible}};
    if (d.exists && !d.accessible)
        j["hint"] = kDialoutHint;
    return j;
}
} // namespace

int RunPorts(bool json, Io io)
{
    std::vector<Device> coms;
    for (int n = port::kFirstComPort; n <= port::kLastComPort; ++n)
        coms.push_back(Probe("COM" + std::to_string(n), port::DevicePathOfPort(n)));
    const std::vector<Device> byId = ByIdDevices();

    if (json) {
        // Both arrays exist from the start, so a list without devices prints as [] and its key is
        // never absent.
        nlohmann::ordered_json doc{{"ports", nlohmann::json::array()}, {"by_id", nlohmann::json::array()}};
        for (const Device& d : coms)
            doc["ports"].push_back(Json(d));
        for (const Device& d : byId)
            doc["by_id"].push_back(Json(d));
        io.out << JsonText(doc, 2) << "\n";
        return kExitOk;
    }
    // setw pads but does not cut: a path of 10 characters is filled up to 24, while one of 24 or
    // more would touch the state, hence the two blanks.
    for (const Device& d : coms)
        io.out << std::left << std::setw(6) << d.name << std::setw(24) << d.path << (d.path.size() < 24 ? "" : "  ")
               << State(d) << "\n";
    if (byId.empty())
        io.out << "no devices under /dev/serial/by-id\n";
    for (const Device& d : byId)
        io.out << d.name << " -> " << d.path << "  " << State(d) << "\n";
    return kExitOk;
}

void AddPortsCommand(CLI::App& app, CommandChoice& choice)
{
    auto json = std::make_shared<bool>(false);
    auto* ports = app.add_subcommand("ports", "list COM1..COM6 and /dev/serial/by-id with their access rights");
    ports->add_flag("--json", *json, "JSON instead of a table");
    // The flag is bound to *json, which is written during parsing, after this function has
    // returned; the shared pointer in the closures keeps it alive until the run.
    ports->callback([json, &choice] { choice.run = [json, io = choice.io] { return RunPorts(*json, io); }; });
}

} // namespace cli
