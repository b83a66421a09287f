// The bots' channel views: who is in a channel as joins, NAMES, parts, kicks, nick and operator
// changes arrive, and transcripts that keep their newest lines.
#include "irc/ChannelViews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace irc {
namespace {

using Lines = std::vector<std::string>;

// Users of one channel's view; the tests call it only where that view exists.
Lines users(const ChannelViews& v, const char* channel = "#c") {
    return v.at(v.find(channel)).users;
}

TEST(ChannelViews, UserListFollowsTheChannel) {
    ChannelViews v;
    v.ownJoin("#c");
    // Names match the channel regardless of case; the double space adds no empty entry.
    v.names("#C", "@bot alice  +bob");  // the first reply is the whole list
    v.othersJoin("#c", "carol");
    EXPECT_EQ(users(v), (Lines{"@bot", "alice", "+bob", "carol"}));
    v.names("#c", "dave");  // a later reply adds
    EXPECT_EQ(users(v).back(), "dave");

    struct Step {
        const char* what;
        std::function<void()> act;
        Lines after;
    };
    ChannelViews w;
    w.ownJoin("#c");
    // Duplicates and prefixed copies of the same nick show which entry part and kick each remove.
    w.names("#c", "x @x +x x bob @bob Alice");
    const Step steps[] = {
        {"part removes the last x-like entry",
         [&] { w.part("#c", "x"); },
         {"x", "@x", "+x", "bob", "@bob", "Alice"}},
        {"part takes +x too", [&] { w.part("#c", "x"); }, {"x", "@x", "bob", "@bob", "Alice"}},
        {"kick removes the first bob-like entry",
         [&] { w.kick("#c", "bob"); },
         {"x", "@x", "@bob", "Alice"}},
        {"kick takes @bob", [&] { w.kick("#c", "bob"); }, {"x", "@x", "Alice"}},
        {"op given", [&] { w.mode("#c", "+o", "Alice"); }, {"x", "@x", "@Alice"}},
        {"op taken", [&] { w.mode("#c", "-o", "x"); }, {"x", "x", "@Alice"}},
        {"op of someone absent", [&] { w.mode("#c", "+o", "nobody"); }, {"x", "x", "@Alice"}},
        {"nick without case, plain entries only", [&] { w.nick("X", "y"); }, {"y", "y", "@Alice"}},
        {"nick leaves @ entries", [&] { w.nick("Alice", "z"); }, {"y", "y", "@Alice"}},
        {"another channel is untouched", [&] { w.part("#other", "y"); }, {"y", "y", "@Alice"}},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(users(w), s.after) << s.what;
    }
}

// After clearMapping a channel has no view, and append returns false and keeps nothing; a join of
// the same name, in any case, brings the old view back with an empty user list and its transcript
// intact.
TEST(ChannelViews, ViewsOutliveTheirMappingAndComeBackOnJoin) {
    ChannelViews v;
    v.ownJoin("#c");
    v.names("#c", "a b");
    EXPECT_TRUE(v.append("#C", "a: hi"));
    v.clearMapping();  // a new login
    EXPECT_FALSE(v.has("#c"));
    EXPECT_FALSE(v.append("#c", "lost"));  // messages make no view
    v.ownJoin("#C");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(users(v).empty());
    EXPECT_EQ(v.at(0).transcript.size(), 1u);
    v.ownJoin("#d");
    EXPECT_EQ(v.size(), 2u);
    // Joining a second channel does not move the active view off the first.
    EXPECT_EQ(v.active(), 0u);
}

TEST(ChannelViews, TranscriptsKeepTheirNewest5000Lines) {
    ChannelViews v;
    v.ownJoin("#c");
    // 5003 lines go in, so the three oldest ("0" to "2") are dropped and the transcript starts at
    // "3".
    for (int i = 0; i < 5003; ++i)
        v.append("#c", std::to_string(i));
    const auto& t = v.at(0).transcript;
    EXPECT_EQ(t.size(), kMaxTranscriptLines);
    EXPECT_EQ(t[0], "3");
    EXPECT_EQ(t.back(), "5002");
    v.clearTranscript(0);
    // The transcript is cleared in place, so the reference taken earlier sees it empty.
    EXPECT_TRUE(t.empty());
}

TEST(ChannelViews, RepeatedNamesRepliesCannotGrowTheListWithoutEnd) {
    ChannelViews v;
    v.ownJoin("#c");
    std::string names;
    for (int i = 0; i < 1000; ++i)
        names += "n" + std::to_string(i) + " ";
    // Thirty copies of 1000 names would reach 30000 entries; the list stops at kMaxChannelUsers,
    // and a later join is not added beyond it.
    for (int i = 0; i < 30; ++i)
        v.names("#c", names);
    v.othersJoin("#c", "late");
    EXPECT_EQ(users(v).size(), kMaxChannelUsers);
}

}  // namespace
}  // namespace irc
