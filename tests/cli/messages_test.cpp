// What quorvane-cli says about its ports: a network port that can never open is listed as
// such, every --port help names the network ports, and what a network port says at its
// close names the port when several run at once.
#include "tests/cli/CliProcess.h"
#include "tests/cli/CliRun.h"
#include "tests/support/Ser2net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {
using namespace clitest;

TEST(CliPortList, NetworkPortsThatCanNeverOpenAreSaidSo)
{
    setenv("QUORVANE_COM1", "rfc2217://nohostport", 1);
    setenv("QUORVANE_COM2", "tcp://[::1]:70000", 1);
    setenv("QUORVANE_COM3", "tcp://127.0.0.1:4000", 1);
    const Result text = Cli({"ports"});
    const Result json = Cli({"ports", "--json"});
    for (const char* name : {"QUORVANE_COM1", "QUORVANE_COM2", "QUORVANE_COM3"})
        unsetenv(name);
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("rfc2217://nohostport    malformed network port, can never open: a port number"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("tcp://[::1]:70000       malformed network port, can never open: the port number"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("tcp://127.0.0.1:4000    network port (not connected to)"), std::string::npos) << text.out;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["ports"][0]["valid"], false);
    EXPECT_NE(doc["ports"][0]["error"].get<std::string>().find("port number"), std::string::npos);
    EXPECT_FALSE(doc["ports"][2].contains("valid")) << doc["ports"][2];
}

TEST(CliHelp, EveryPortOptionNamesTheNetworkPorts)
{
    const std::vector<std::vector<std::string>> commands = {
        {"read"},     {"write"}, {"profile", "save"}, {"profile", "diff"}, {"profile", "apply"}, {"monitor"},
        {"linktest"}, {"send"}};
    for (auto args : commands) {
        args.push_back("--help");
        const Result r = Cli(args);
        EXPECT_EQ(r.code, 0) << args[0];
        for (const char* form : {"rfc2217://HOST:PORT", "tcp://HOST:PORT"})
            EXPECT_NE(r.out.find(form), std::string::npos) << ::testing::PrintToString(args) << r.out;
    }
}

// The manual pages as the package installs them: quorvane-cli's covers every command's
// options, quorvane's is read as written (no template left in it) and names the network
// ports and the recording.
TEST(CliManual, ThePagesCoverTheCommandsAndTheNetworkPorts)
{
    const std::filesystem::path pages = std::filesystem::path(CliProgramPath()).parent_path() / "package";
    if (!std::filesystem::exists(pages / "quorvane-cli.1"))
        GTEST_SKIP() << "help2man is not installed (scripts/setup.sh installs it)";
    const std::string cli = simtest::readTextFile(pages / "quorvane-cli.1");
    for (const char* command :
         {"ports", "read", "write", "profile save", "profile diff", "profile apply", "monitor", "linktest", "send"})
        EXPECT_NE(cli.find(std::string(R"(.SS "quorvane\-cli )") + command + "\""), std::string::npos) << command;
    for (const char* option :
         {R"(\-\-max\-loss)", R"(\-\-pcapng)", R"(\-\-uart\-parity)", R"(\-\-echo\-wait\-ms)", "rfc2217://HOST:PORT"})
        EXPECT_NE(cli.find(option), std::string::npos) << option;
    const std::string dialog = simtest::readTextFile(pages / "quorvane.1");
    EXPECT_EQ(dialog.find('@'), std::string::npos);
    for (const char* part : {"rfc2217://", "tcp://", "pcapng", R"(\-\-version)"})
        EXPECT_NE(dialog.find(part), std::string::npos) << part;
}

// An RFC 2217 server that agrees to the option and answers every request until the first
// data byte comes, then answers nothing: what the port asks at its close goes unanswered.
class AnswersUntilData
{
public:
    AnswersUntilData()
    {
        m_fd = ListenOnLoopback(m_port);
        EXPECT_NE(m_port, 0) << "no listening socket on 127.0.0.1";
        m_thread = std::thread([this] { Run(); });
    }
    ~AnswersUntilData()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(m_port); }

private:
    struct Client
    {
        int fd;
        std::vector<unsigned char> held;
        bool dataSeen = false;
    };

    void Run()
    {
        std::vector<Client> clients;
        while (!m_stop) {
            std::vector<pollfd> polls{{m_fd, POLLIN, 0}};
            for (const Client& c : clients)
                polls.push_back({c.fd, POLLIN, 0});
            if (poll(polls.data(), polls.size(), 20) <= 0)
                continue;
            if (polls[0].revents & POLLIN) {
                const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    const unsigned char agree[] = {0xFF, 0xFD, 44}; // IAC DO COM-PORT-OPTION
                    (void)!send(fd, agree, sizeof agree, MSG_NOSIGNAL);
                    clients.push_back({fd, {}});
                }
            }
            // The clients polled: one just accepted has no entry yet.
            for (std::size_t i = 0; i + 1 < polls.size(); ++i) {
                if (!(polls[i + 1].revents & (POLLIN | POLLHUP)))
                    continue;
                unsigned char buffer[4096];
                const ssize_t n = recv(clients[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    close(clients[i].fd);
                    clients[i].fd = -1;
                    continue;
                }
                clients[i].held.insert(clients[i].held.end(), buffer, buffer + n);
                Answer(clients[i]);
            }
            std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
        }
        for (const Client& c : clients)
            close(c.fd);
    }

    // Each complete IAC SB 44 CMD ... IAC SE is answered with CMD + 100 and the same value;
    // a data byte (outside any command) ends the answers.
    static void Answer(Client& c)
    {
        std::size_t at = 0;
        while (at < c.held.size()) {
            if (c.held[at] != 0xFF) {
                c.dataSeen = true;
                ++at;
                continue;
            }
            if (at + 1 >= c.held.size())
                break;
            const unsigned char command = c.held[at + 1];
            if (command == 0xFF) { // an escaped data byte
                c.dataSeen = true;
                at += 2;
            } else if (command >= 0xFB && command <= 0xFE) { // WILL, WONT, DO, DONT
                if (at + 2 >= c.held.size())
                    break;
                at += 3;
            } else if (command == 0xFA) { // SB ... IAC SE
                std::size_t end = at + 2;
                while (end + 1 < c.held.size() && !(c.held[end] == 0xFF && c.held[end + 1] == 0xF0))
                    end += c.held[end] == 0xFF ? 2 : 1;
                if (end + 1 >= c.held.size())
                    break;
                std::vector<unsigned char> reply(c.held.begin() + static_cast<long>(at),
                                                 c.held.begin() + static_cast<long>(end) + 2);
                if (reply.size() > 4 && reply[2] == 44 && !c.dataSeen) {
                    reply[3] = static_cast<unsigned char>(reply[3] + 100);
                    (void)!send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
                at = end + 2;
            } else {
                at += 2;
            }
        }
        c.held.erase(c.held.begin(), c.held.begin() + static_cast<long>(at));
    }

    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// Two such servers, one port each: every message on standard error names its port, also
// what the port says of the close's requests that go unanswered (written to standard error
// directly, so the built program is run).
TEST(CliNetworkMessages, WhatAPortSaysAtItsCloseNamesThePort)
{
    AnswersUntilData first, second;
    CliProcess cli({"linktest", "--port", first.Url(), "--port", second.Url(), "--count", "2", "--interval-ms", "10",
                    "--echo-wait-ms", "50"});
    EXPECT_EQ(cli.Wait(), 4) << cli.Err(); // nobody echoes
    for (std::size_t at = 0, end; (end = cli.Err().find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = cli.Err().substr(at, end - at);
        if (!line.starts_with("quorvane-cli: "))
            continue;
        EXPECT_TRUE(line.starts_with("quorvane-cli: " + first.Url() + ": ") ||
                    line.starts_with("quorvane-cli: " + second.Url() + ": "))
            << line;
    }
}

} // namespace
