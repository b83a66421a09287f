/*
 * Checks policy::closeSessionsMatching against a fake server offering count, index and id lookups
 * over plain session records, whose Close only sets a flag that the test reads back.
 */
#include "policy/SessionCloser.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct FakeSession {
    engine::SessionIdType SessionId;
    std::string address;
    std::string UserName;
    bool closed = false;
    std::string GetPeerAddr() const { return address; }
    void Close() { closed = true; }
};

struct FakeServer {
    std::vector<FakeSession> sessions;
    int SessionCount() const { return static_cast<int>(sessions.size()); }
    const FakeSession* SessionAt(int i) const { return &sessions[static_cast<size_t>(i)]; }
    FakeSession* FindSession(engine::SessionIdType id) {
        for (auto& s : sessions) {
            if (s.SessionId == id)
                return &s;
        }
        return nullptr;
    }
};

TEST(SessionCloserTest, ClosesSessionsFromTheAddressOrOfTheName) {
    FakeServer server{{{1, "10.0.0.1", "alice"},
                       {2, "10.0.0.2", "bob"},
                       {3, "10.0.0.1", ""},
                       {4, "10.0.0.3", "Bob"}}};
    policy::closeSessionsMatching(server, "010.000.000.001");
    policy::closeSessionsMatching(server, "bob");  // user names exactly
    std::vector<bool> closed;
    for (const auto& s : server.sessions)
        closed.push_back(s.closed);
    EXPECT_EQ(closed, (std::vector<bool>{true, true, true, false}));
}

}  // namespace
