/*
 * Exercises the table of logged-in sessions. Rows stay in login order, are found and removed by
 * numeric session id, and show that id as decimal text. Adding a row for a session that already
 * has one replaces it and moves it to the end. Counts per account are case-sensitive, and
 * OnChanged reports each add, update and removal with the row's position at that moment.
 */
#include "policy/OnlineTable.h"

#include <gtest/gtest.h>

#include <vector>

using policy::OnlineTable;

namespace {

// Collects the ids in forEach order, which is login order.
std::vector<std::string> ids(const OnlineTable& table) {
    std::vector<std::string> out;
    table.forEach([&](const policy::OnlineRow& row) { out.push_back(row.id); });
    return out;
}

TEST(OnlineTableTest, RowsStayInLoginOrderAndAreFoundByIdAfterRemovals) {
    OnlineTable table;
    // Login order differs from id order on purpose.
    table.addOnlineRow(3, "carol", "10.0.0.3", 1);
    table.addOnlineRow(1, "alice", "10.0.0.1", 2);
    table.addOnlineRow(2, "bob", "10.0.0.2", 3);
    table.addOnlineRow(4, "dave", "10.0.0.4", 4);

    // Removing the second row moves the rows after it up one place.
    EXPECT_TRUE(table.removeOnlineRow(1));
    EXPECT_EQ(ids(table), (std::vector<std::string>{"3", "2", "4"}));

    const policy::OnlineRow* row = table.findOnlineRow(4);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->account, "dave");
    EXPECT_EQ(row->ip, "10.0.0.4");
    EXPECT_EQ(row->icon, 4);
    // Positions after the removal: id 4 moved from index 3 to 2, and id 2 is at 1.
    EXPECT_EQ(table.indexOf(4), 2);
    EXPECT_EQ(table.indexOf(2), 1);

    EXPECT_EQ(table.findOnlineRow(1), nullptr);
    EXPECT_FALSE(table.removeOnlineRow(1));  // a session without a row
    EXPECT_FALSE(table.removeOnlineRow(99));
}

TEST(OnlineTableTest, NewRowStartsWithZeroCounters) {
    OnlineTable table;
    // The largest 64-bit value shows in full as decimal text.
    const auto& row = table.addOnlineRow(18446744073709551615ull, "alice", "10.0.0.1", 0);
    EXPECT_EQ(row.id, "18446744073709551615");
    // Every counter column starts as the text "0".
    for (const auto* column :
         {&row.uploads, &row.downloads, &row.ratioUploads, &row.ratioCredit, &row.speed})
        EXPECT_EQ(*column, "0");
}

TEST(OnlineTableTest, CountsAccountRowsExactlyAndKeepsOneRowPerSession) {
    OnlineTable table;
    table.addOnlineRow(1, "Alice", "10.0.0.1", 0);
    table.addOnlineRow(2, "Alice", "10.0.0.2", 0);
    table.addOnlineRow(3, "alice", "10.0.0.3", 0);
    EXPECT_EQ(table.countAccount("Alice"), 2u);
    EXPECT_EQ(table.countAccount("alice"), 1u);
    EXPECT_EQ(table.countAccount("ALICE"), 0u);

    // A second login on one session replaces its row instead of adding one.
    table.addOnlineRow(1, "bob", "10.0.0.1", 0);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.countAccount("Alice"), 1u);
    // The replaced row for session 1 moves to the end, after 2 and 3.
    EXPECT_EQ(ids(table), (std::vector<std::string>{"2", "3", "1"}));

    table.removeOnlineRow(2);
    EXPECT_EQ(table.countAccount("Alice"), 0u);
}

TEST(OnlineTableTest, ReportsChangesWithRowPositions) {
    OnlineTable table;
    std::vector<std::pair<OnlineTable::Change, size_t>> seen;
    table.OnChanged = [&](OnlineTable::Change c, size_t i) { seen.emplace_back(c, i); };
    table.addOnlineRow(7, "a", "1.1.1.1", 0);
    table.addOnlineRow(8, "b", "1.1.1.2", 0);
    // Updated is reported with the row's current position, 1.
    table.rowChanged(8);
    table.rowChanged(99);  // no row: nothing to report
    // The removal is reported at position 0, where row 7 stood.
    table.removeOnlineRow(7);
    using C = OnlineTable::Change;
    EXPECT_EQ(seen, (std::vector<std::pair<C, size_t>>{
                        {C::Added, 0}, {C::Added, 1}, {C::Updated, 1}, {C::Removed, 0}}));
}

}  // namespace
