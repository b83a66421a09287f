// Ratios and quota on the real engine: the credit each ratio type spends and earns, the quota
// cut at its exact boundary, the refund after a deletion and the download counters.
#include <sys/stat.h>

#include <map>

#include "policy/RatioQuota.h"
#include "support/SessionPolicyFixture.h"

namespace policytest {
namespace {

using Keys = std::map<std::string, std::string>;

// The refusal RETR gets when credit is short: a 500 continuation line carrying the policy's
// not-enough-credits text, then the final line, joined with "\n" as Client returns multi-line
// replies.
const std::string kCreditsRefused =
    std::string("500-") + policy::kNotEnoughCredits + "\n500 Cannot RETR.";
// The reply that ends an upload cut by the quota; the quota-exceeded text appears both on the 426
// continuation line and inside the final line.
const std::string kQuotaCut = std::string("426-") + policy::kQuotaExceeded +
                              "\n426 Connection closed; " + policy::kQuotaExceeded + ".";

// Every test here logs in as bob; the fixture seeds bob's home with files sized for the ratio
// arithmetic and drives RETR blocks itself, so a test can hold a download between blocks.
class RatioQuota : public PolicyFixture {
protected:
    void SetUp() override {
        PolicyFixture::SetUp();
        // 600 bytes is the cost the spending cases use: a credit of 1000 leaves 400, and one of
        // 400 is short.
        dir.write("home/bob/600.bin", std::string(600, 'x'));
        // An empty file costs 0 bytes, so a type 0 download of it passes with no credit at all.
        dir.write("home/bob/empty.bin", "");
        dir.write("home/bob/readme.txt", std::string(600, 'r'));
        // 10240 bytes is exactly 10 KB, so each whole download adds 10 to the KB counters and a
        // resume from 5120 adds 5.
        dir.write("home/bob/10k.bin", std::string(10240, 'k'));
        // A file outside bob's home, reached through remoteOutside, to get a refusal by permission
        // rather than by credit.
        dir.write("outside/600.bin", std::string(600, 'o'));
        // Unpaced: each block follows as soon as the previous one has left.
        onLoop([this] {
            // Runs after each RETR block goes out and posts the next block only on success and
            // while holdBlocks is false; with holdBlocks set the download waits after its current
            // block until a test posts the next chunk itself.
            server->OnRetrDataSent = [this](engine::TFtpServer& s, engine::TFtpCtrlSocket& c,
                                            platform::AsyncSocket& data, int error) {
                if (error == 0 && !holdBlocks)
                    s.PostSendNextChunk(c, data);
            };
            return 0;
        });
    }

    // Only the named keys are written; every other key in bob's section keeps its value from
    // earlier cases, which is why the case loops rebuild a full default set first.
    void setKeys(const Keys& keys) {
        platform::IniFile ini(dir.file("users.dat"));
        for (const auto& [k, v] : keys)
            ini.writeString("bob", k, v);
        ASSERT_TRUE(ini.save());
    }
    // Reads users.dat from disk afresh, so it sees what the engine saved; "<missing>" marks an
    // absent key.
    std::string stored(const std::string& key) {
        return platform::IniFile(dir.file("users.dat")).readString("bob", key, "<missing>");
    }
    // The newest session's online row, and the session itself.
    policy::OnlineRow row() {
        // The newest row is the last one in online, read on the loop thread; at() throws if no
        // session is online.
        return onLoop([this] { return online.at(online.size() - 1); });
    }
    // Dereferences the lookup unchecked, so the newest row's session must still exist; every
    // caller here runs it inside onLoop.
    engine::TFtpCtrlSocket& session() {
        return *server->FindSession(online.at(online.size() - 1).session);
    }
    // Writes the balance into the newest online row as decimal strings so a case can start from
    // any credit; it must follow the login that created the row.
    void setRow(int64_t ratioUploads, int64_t ratioCredit) {
        onLoop([&] {
            policy::OnlineRow& r = online.at(online.size() - 1);
            r.ratioUploads = std::to_string(ratioUploads);
            r.ratioCredit = std::to_string(ratioCredit);
            return 0;
        });
    }
    // Read by the RETR handler on the loop thread, so tests change it only inside onLoop.
    bool holdBlocks = false;  // loop thread

    // An absolute remote path with a drive prefix that points outside bob's home.
    std::string remoteOutside(const std::string& name) {
        return "/C:" + dir.path() + "/outside/" + name;
    }
};

// ---- Spending ----

TEST_F(RatioQuota, EachRatioTypeSpendsItsCredit) {
    // Allowed expects the 150 start reply, NoCredit kCreditsRefused, NoPermission a plain "500
    // Cannot RETR." without the credit text.
    enum Outcome { Allowed, NoCredit, NoPermission };
    struct Case {
        const char* name;
        Keys keys;
        int64_t su, sc;  // the session's Ratio uploads and Ratio credit before
        std::string file;
        Outcome outcome;
        Keys after;
        int64_t suAfter, scAfter;
    };
    // Type 0 with credit 1000 pays 600 and keeps 400. Type 1 with 5 uploads at 2 uploads for 3
    // downloads ends at 1 upload and credit 5, which fits two lots of 2 uploads giving 6, less the
    // 1 this download takes. Type 3 with 4 uploads at 2 for 1 ends with 1 file allowed and 0
    // uploads; with 1 upload nothing converts and RETR is refused. Free names match in any case,
    // so Readme.TXT frees readme.txt.
    const Case cases[] = {
        {"type 0, fresh session", {{"ratio_type", "0"}}, 0, 0, "600.bin", NoCredit, {}, 0, 0},
        {"type 0, empty file", {{"ratio_type", "0"}}, 0, 0, "empty.bin", Allowed, {}, 0, 0},
        {"type 0, spends bytes", {{"ratio_type", "0"}}, 0, 1000, "600.bin", Allowed, {}, 0, 400},
        {"type 0, free file",
         {{"ratio_type", "0"}, {"freefiles", "1"}, {"free0", "Readme.TXT"}},
         0,
         0,
         "readme.txt",
         Allowed,
         {},
         0,
         0},
        {"type 1, converts uploads",
         {{"ratio_type", "1"}, {"ratio_upload", "2"}, {"ratio_download", "3"}},
         5,
         0,
         "600.bin",
         Allowed,
         {},
         1,
         5},
        {"type 1, no ratio_upload converts nothing",
         {{"ratio_type", "1"}, {"ratio_upload", "0"}, {"ratio_download", "3"}},
         5,
         0,
         "600.bin",
         NoCredit,
         {},
         5,
         0},
        {"type 2, spends stored bytes",
         {{"ratio_type", "2"}, {"ratio_bytesallowed", "1000"}},
         0,
         0,
         "600.bin",
         Allowed,
         {{"ratio_bytesallowed", "400"}},
         0,
         0},
        {"type 2, short of credit",
         {{"ratio_type", "2"}, {"ratio_bytesallowed", "400"}},
         0,
         0,
         "600.bin",
         NoCredit,
         {{"ratio_bytesallowed", "400"}},
         0,
         0},
        {"type 2, refused by permission spends nothing",
         {{"ratio_type", "2"}, {"ratio_bytesallowed", "1000"}},
         0,
         0,
         "<outside>",
         NoPermission,
         {{"ratio_bytesallowed", "1000"}},
         0,
         0},
        {"type 2, missing file spends nothing",
         {{"ratio_type", "2"}, {"ratio_bytesallowed", "0"}},
         0,
         0,
         "missing.bin",
         Allowed,
         {{"ratio_bytesallowed", "0"}},
         0,
         0},
        {"type 3, converts, stores and takes one",
         {{"ratio_type", "3"},
          {"ratio_filesallowed", "0"},
          {"ratio_filesup", "4"},
          {"ratio_upload", "2"},
          {"ratio_download", "1"}},
         0,
         0,
         "600.bin",
         Allowed,
         {{"ratio_filesallowed", "1"}, {"ratio_filesup", "0"}},
         0,
         0},
        {"type 3, one upload short",
         {{"ratio_type", "3"},
          {"ratio_filesallowed", "0"},
          {"ratio_filesup", "1"},
          {"ratio_upload", "2"},
          {"ratio_download", "1"}},
         0,
         0,
         "600.bin",
         NoCredit,
         {{"ratio_filesallowed", "0"}, {"ratio_filesup", "1"}},
         0,
         0},
        {"type 3, no ratio_upload converts nothing",
         {{"ratio_type", "3"}, {"ratio_filesup", "5"}, {"ratio_upload", "0"}},
         0,
         0,
         "600.bin",
         NoCredit,
         {{"ratio_filesup", "5"}},
         0,
         0},
        {"other type checks nothing", {{"ratio_type", "7"}}, 0, 0, "600.bin", Allowed, {}, 0, 0},
        {"Ratio off", {{"Ratio", "0"}, {"ratio_type", "0"}}, 0, 0, "600.bin", Allowed, {}, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Every key a case reads is reset here, because setKeys leaves keys of the previous case
        // in place.
        Keys keys{{"Ratio", "1"},
                  {"ratio_upload", "1"},
                  {"ratio_download", "1"},
                  {"ratio_bytesallowed", "0"},
                  {"ratio_filesallowed", "0"},
                  {"ratio_filesup", "0"},
                  {"freefiles", "0"}};
        for (const auto& [key, value] : k.keys)
            keys[key] = value;
        setKeys(keys);
        Client c = loggedIn();
        // Comes after login, since the row exists only once the session is online.
        setRow(k.su, k.sc);
        const std::string file = k.file == "<outside>" ? remoteOutside("600.bin") : k.file;
        const std::string reply = c.command("RETR " + file);
        // Without PASV the transfer never starts, so only the check made at RETR and what it spent
        // are measured.
        if (k.outcome == Allowed) {
            EXPECT_EQ(reply, "150 Opening data connection for " + file + ".");
            EXPECT_EQ(c.readReply().substr(0, 16), "501 Cannot RETR.");  // no PASV was given
        } else {
            EXPECT_EQ(reply, k.outcome == NoCredit ? kCreditsRefused : "500 Cannot RETR.");
        }
        // In the refused and free cases the stored keys keep their starting values, showing
        // nothing was spent.
        for (const auto& [key, value] : k.after)
            EXPECT_EQ(stored(key), value) << key;
        const policy::OnlineRow r = row();
        EXPECT_EQ(r.ratioUploads, std::to_string(k.suAfter));
        EXPECT_EQ(r.ratioCredit, std::to_string(k.scAfter));
        c.command("QUIT");
    }
}

// ---- Earning ----

TEST_F(RatioQuota, SuccessfulUploadsEarnCreditAndCount) {
    struct Case {
        const char* name;
        Keys keys;
        size_t bytes;
        std::string ratioUploads, ratioCredit;
        Keys after;
    };
    // With ratio_upload 2 and ratio_download 3, type 0 earns 1000 × 3 / 2 = 1500 session credit,
    // and type 2 adds the same 1500 to the stored 100, giving 1600. Type 1 earns one upload and
    // type 3 one stored upload, 4 to 5. With Ratio off only totalupload grows: 3000 bytes are 2
    // whole KB, so 10 becomes 12.
    const Case cases[] = {
        {"no ratio", {{"Ratio", "0"}}, 3000, "0", "0", {{"totalupload", "12"}}},
        {"type 0 earns session bytes", {{"ratio_type", "0"}}, 1000, "0", "1500", {}},
        {"type 0 without ratio_upload",
         {{"ratio_type", "0"}, {"ratio_upload", "0"}},
         1000,
         "0",
         "0",
         {}},
        {"type 1 earns an upload", {{"ratio_type", "1"}}, 1000, "1", "0", {}},
        {"type 2 earns stored bytes",
         {{"ratio_type", "2"}},
         1000,
         "0",
         "0",
         {{"ratio_bytesallowed", "1600"}}},
        {"type 3 earns a stored upload",
         {{"ratio_type", "3"}},
         1000,
         "0",
         "0",
         {{"ratio_filesup", "5"}}},
        {"type 3, an empty upload writes no file",
         {{"ratio_type", "3"}},
         0,
         "0",
         "0",
         {{"ratio_filesup", "4"}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Keys keys{{"Ratio", "1"},        {"ratio_upload", "2"},         {"ratio_download", "3"},
                  {"totalupload", "10"}, {"ratio_bytesallowed", "100"}, {"ratio_filesup", "4"}};
        for (const auto& [key, value] : k.keys)
            keys[key] = value;
        setKeys(keys);
        Client c = loggedIn();
        EXPECT_EQ(upload(c, "up.bin", std::string(k.bytes, 'u')), "226 File received ok");
        const policy::OnlineRow r = row();
        // Every accepted upload counts, whatever the ratio type, the empty one included.
        EXPECT_EQ(r.uploads, "1");
        EXPECT_EQ(r.ratioUploads, k.ratioUploads);
        EXPECT_EQ(r.ratioCredit, k.ratioCredit);
        // Whole KB, truncated: 1000 bytes count 0 and 3000 count 2, both in the stored totalupload
        // and in the session's counters.
        const int64_t kb = static_cast<int64_t>(k.bytes / 1024);
        EXPECT_EQ(stored("totalupload"), std::to_string(10 + kb));
        const auto [sessionUp, totalUp] =
            onLoop([this] { return std::make_pair(session().SessionUpKB, session().TotalUpKB); });
        EXPECT_EQ(sessionUp, kb);
        EXPECT_EQ(totalUp, 10 + kb);
        for (const auto& [key, value] : k.after)
            EXPECT_EQ(stored(key), value) << key;
        c.command("QUIT");
    }
}

TEST_F(RatioQuota, CreditEarnedByAnUploadPaysForADownload) {
    setKeys({{"Ratio", "1"}, {"ratio_type", "0"}, {"ratio_upload", "1"}, {"ratio_download", "1"}});
    Client c = loggedIn();
    // A fresh session has no credit, so the first RETR is refused.
    EXPECT_EQ(c.command("RETR 600.bin"), kCreditsRefused);
    // At 1:1, 700 uploaded bytes give credit 700; the 600-byte download leaves 100, too little for
    // a second one.
    EXPECT_EQ(upload(c, "up.bin", std::string(700, 'u')), "226 File received ok");
    std::string reply;
    EXPECT_EQ(download(c, "RETR 600.bin", &reply), std::string(600, 'x'));
    EXPECT_EQ(reply, "226 File sent ok");
    EXPECT_EQ(row().ratioCredit, "100");
    EXPECT_EQ(c.command("RETR 600.bin"), kCreditsRefused);
}

// ---- Quota ----

TEST_F(RatioQuota, QuotaCutsTheBlockThatWouldPassTheMaximum) {
    struct Case {
        const char* name;
        std::string current, max;
        size_t bytes;
        bool accepted;
        std::string after;
    };
    // The cut comes only when the sum passes the maximum: 990 + 10 = 1000 is accepted, 990 + 20 =
    // 1010 is cut and stores nothing. Unparsable values read as 0, so a maximum of "abc" cuts even
    // one byte, and 9223372036854775800 + 10 would exceed the largest int64_t, so that upload is
    // cut.
    const Case cases[] = {
        {"exactly up to the maximum", "990", "1000", 10, true, "1000"},
        {"one block too many", "990", "1000", 20, false, "990"},
        {"current not a number reads 0", "12x", "1000", 10, true, "10"},
        {"maximum not a number reads 0", "0", "abc", 1, false, "0"},
        {"sum would overflow", "9223372036854775800", "9223372036854775807", 10, false,
         "9223372036854775800"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        setKeys({{"Quota", "1"}, {"Quota_current", k.current}, {"Quota_max", k.max}});
        ::unlink(dir.file("home/bob/q.bin").c_str());
        Client c = loggedIn();
        const std::string bytes(k.bytes, 'q');
        EXPECT_EQ(upload(c, "q.bin", bytes), k.accepted ? "226 File received ok" : kQuotaCut);
        EXPECT_EQ(stored("Quota_current"), k.after);
        struct stat st;
        EXPECT_EQ(::stat(dir.file("home/bob/q.bin").c_str(), &st) == 0, k.accepted);
        // A cut upload earns nothing.
        EXPECT_EQ(row().uploads, k.accepted ? "1" : "0");
        c.command("QUIT");
    }
}

TEST_F(RatioQuota, QuotaCountsWhatReachedTheFile) {
    setKeys({{"Quota", "1"}, {"Quota_current", "0"}, {"Quota_max", "30000"}});
    Client c = loggedIn();
    // 50000 bytes cannot fit in 30000, so the upload is cut partway through.
    EXPECT_EQ(upload(c, "big.bin", std::string(50000, 'b')), kQuotaCut);
    // Every accepted block was written, the cut one and those after it were not.
    const std::string written = dir.read("home/bob/big.bin");
    EXPECT_GT(written.size(), 0u);
    EXPECT_LE(written.size(), 30000u);
    // The charge equals exactly the bytes that reached the file, not what was sent.
    EXPECT_EQ(stored("Quota_current"), std::to_string(written.size()));

    // Quota stays 1 from the keys above, since setKeys keeps keys it is not given.
    setKeys({{"Quota_current", "0"}, {"Quota_max", "100000"}});
    ::unlink(dir.file("home/bob/big.bin").c_str());
    EXPECT_EQ(upload(c, "big.bin", std::string(50000, 'b')), "226 File received ok");
    EXPECT_EQ(stored("Quota_current"), "50000");
}

// What is charged is what is stored: an upload is charged by how much its file grew.
TEST_F(RatioQuota, QuotaChargesWhatTheFileGrewBy) {
    struct Case {
        const char* name;
        size_t existing;  // 0: no file
        const char* verb;
        int64_t rest;  // -1: no REST
        size_t bytes;
        std::string after;  // Quota_current, from 1000
        size_t size;        // the file afterwards
    };
    // From Quota_current 1000, a 100-byte file rewritten with 300 grows by 200, giving 1200; a
    // 500-byte one rewritten with 200 shrinks by 300, giving 700. REST 400 with 300 bytes over 500
    // ends at 700, charging 200; REST 100 with 200 bytes stays inside 500 and charges nothing.
    const Case cases[] = {
        {"new file", 0, "STOR", -1, 300, "1300", 300},
        {"rewrite of a smaller file", 100, "STOR", -1, 300, "1200", 300},
        {"rewrite of a bigger file gives back", 500, "STOR", -1, 200, "700", 200},
        {"append", 100, "APPE", -1, 50, "1050", 150},
        {"resume inside the file", 500, "STOR", 100, 200, "1000", 500},
        {"resume across the end", 500, "STOR", 400, 300, "1200", 700},
        {"resume at the end", 500, "STOR", 500, 10, "1010", 510},
        {"empty upload leaves the file", 500, "STOR", -1, 0, "1000", 500},
    };
    // One session serves every case; the quota keys and g.bin are reset before each one.
    Client c = loggedIn();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        setKeys({{"Quota", "1"}, {"Quota_current", "1000"}, {"Quota_max", "5000"}});
        ::unlink(dir.file("home/bob/g.bin").c_str());
        if (k.existing > 0)
            dir.write("home/bob/g.bin", std::string(k.existing, 'o'));
        if (k.rest >= 0) {
            // A refused REST stops the test, since every later number would be off.
            ASSERT_EQ(c.command("REST " + std::to_string(k.rest)).substr(0, 3), "350");
        }
        EXPECT_EQ(upload(c, "g.bin", std::string(k.bytes, 'n'), k.verb), "226 File received ok");
        EXPECT_EQ(stored("Quota_current"), k.after);
        struct stat st {};
        ::stat(dir.file("home/bob/g.bin").c_str(), &st);
        EXPECT_EQ(static_cast<size_t>(st.st_size), k.size);
    }
}

// A hole left by a restart offset past the end would be a huge file charged nothing, and its
// deletion would then give back more than was ever charged.
TEST_F(RatioQuota, SparseFileCannotBypassTheQuota) {
    setKeys({{"Quota", "1"}, {"Quota_current", "0"}, {"Quota_max", "1000"}});
    Client c = loggedIn();
    EXPECT_EQ(upload(c, "f", "x"), "226 File received ok");
    ASSERT_EQ(c.command("REST 1000000000000").substr(0, 3), "350");
    const int data = openPassive(c);
    EXPECT_EQ(c.command("STOR f"), "501 Cannot STOR. Restart offset beyond end of file");
    ::close(data);
    EXPECT_EQ(dir.read("home/bob/f"), "x");
    // The refused STOR charged nothing: the file is still 1 byte, which is all the quota holds.
    EXPECT_EQ(stored("Quota_current"), "1");
    EXPECT_EQ(c.command("DELE f").substr(0, 3), "250");
    // The deletion gives back the 1 byte that was charged, no more.
    EXPECT_EQ(stored("Quota_current"), "0");
    // The quota still holds what it says and no more.
    EXPECT_EQ(upload(c, "a", std::string(1000, 'a')), "226 File received ok");
    // 1000 bytes fill the maximum exactly; one more byte passes it.
    EXPECT_EQ(upload(c, "b", "b"), kQuotaCut);
    EXPECT_EQ(stored("Quota_current"), "1000");
}

TEST_F(RatioQuota, QuotaAlreadyExceededCutsAtConnect) {
    setKeys({{"Quota", "1"}, {"Quota_current", "1001"}, {"Quota_max", "1000"}});
    Client c = loggedIn();
    const int data = openPassive(c);
    ASSERT_GE(data, 0);
    c.command("NOOP");  // the passive connection is accepted before STOR
    // The start reply still comes first, then the cut.
    EXPECT_EQ(c.command("STOR late.bin"), "150 Opening data connection for late.bin.");
    // The cut follows the start reply with no data sent.
    EXPECT_EQ(c.readReply(), kQuotaCut);
    sendAll(data, "data");
    ::close(data);
    // Bytes sent after the cut are not charged.
    EXPECT_EQ(stored("Quota_current"), "1001");
    // The control connection survives the cut.
    EXPECT_EQ(c.command("NOOP"), "200 Ok. Parameter was ''.");
}

TEST_F(RatioQuota, UploadsOfOneAccountShareItsQuota) {
    setKeys({{"Quota", "1"}, {"Quota_current", "0"}, {"Quota_max", "1000"}});
    Client a = loggedIn();
    Client b = loggedIn();
    const int dataA = openPassive(a);
    const int dataB = openPassive(b);
    // Both uploads start while Quota_current is still 0.
    ASSERT_EQ(a.command("STOR a.bin"), "150 Opening data connection for a.bin.");
    ASSERT_EQ(b.command("STOR b.bin"), "150 Opening data connection for b.bin.");
    sendAll(dataA, std::string(600, 'a'));
    ::close(dataA);
    EXPECT_EQ(a.readReply(), "226 File received ok");
    sendAll(dataB, std::string(600, 'b'));
    ::close(dataB);
    // b's 600 bytes would bring the shared total to 1200, past 1000, so b is cut even though its
    // STOR began before a's charge was stored.
    EXPECT_EQ(b.readReply(), kQuotaCut);
    EXPECT_EQ(stored("Quota_current"), "600");
}

TEST_F(RatioQuota, DeletionGivesTheFileSizeBack) {
    struct Case {
        const char* name;
        Keys keys;
        size_t size;  // 0: no such file
        std::string reply, after;
    };
    // 300 − 100 = 200; 300 − 500 stops at 0; "abc" reads as 0 and stays 0. A missing file answers
    // 550 and changes nothing, and with Quota off the deletion succeeds without a refund.
    const Case cases[] = {
        {"part of the quota", {{"Quota_current", "300"}}, 100, "250", "200"},
        {"never below 0", {{"Quota_current", "300"}}, 500, "250", "0"},
        {"current not a number", {{"Quota_current", "abc"}}, 100, "250", "0"},
        {"no such file", {{"Quota_current", "300"}}, 0, "550", "300"},
        {"quota off", {{"Quota", "0"}, {"Quota_current", "300"}}, 100, "250", "300"},
    };
    Client c = loggedIn();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Keys keys{{"Quota", "1"}, {"Quota_max", "1000"}};
        for (const auto& [key, value] : k.keys)
            keys[key] = value;
        setKeys(keys);
        // The previous case's DELE removed del.bin, so the "no such file" case finds none.
        if (k.size > 0)
            dir.write("home/bob/del.bin", std::string(k.size, 'd'));
        EXPECT_EQ(c.command("DELE del.bin").substr(0, 3), k.reply);
        EXPECT_EQ(stored("Quota_current"), k.after);
    }
}

// ---- Download counters ----

TEST_F(RatioQuota, DownloadsAddToTheCounters) {
    setKeys({{"totaldown", "5"}});
    Client c = loggedIn();
    std::string reply;
    // Each 10 KB download adds 10: 5 + 10 + 10 = 25.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(download(c, "RETR 10k.bin", &reply).size(), 10240u);
        EXPECT_EQ(reply, "226 File sent ok");
    }
    c.command("NOOP");  // the counters follow the end reply
    EXPECT_EQ(stored("totaldown"), "25");
    EXPECT_EQ(row().downloads, "2");
    // A resumed download counts what it sent.
    EXPECT_EQ(c.command("REST 5120").substr(0, 3), "350");
    // The resume sends the last 5120 bytes, 5 KB: the stored total reaches 30, while the session's
    // own count is 25, since the starting 5 are not its own.
    EXPECT_EQ(download(c, "RETR 10k.bin", &reply).size(), 5120u);
    c.command("NOOP");
    EXPECT_EQ(stored("totaldown"), "30");
    const auto [sessionDown, totalDown] =
        onLoop([this] { return std::make_pair(session().SessionDownKB, session().TotalDownKB); });
    EXPECT_EQ(sessionDown, 25);
    EXPECT_EQ(totalDown, 30);
    EXPECT_EQ(row().downloads, "3");
}

TEST_F(RatioQuota, CountersOfADeletedAccountAreNotWritten) {
    // Set through onLoop because the RETR handler reads it on the loop thread; the assignment's
    // value is what onLoop returns.
    onLoop([this] { return holdBlocks = true; });
    Client c = loggedIn();
    const int data = openPassive(c);
    ASSERT_EQ(c.command("RETR 10k.bin"), "150 Opening data connection for 10k.bin.");
    std::string bytes = readAll(data, 200);  // the first block, then the transfer waits
    platform::IniFile ini(dir.file("users.dat"));
    ini.eraseSection("bob");
    ASSERT_TRUE(ini.save());
    onLoop([this] {
        holdBlocks = false;
        engine::TFtpCtrlSocket& s = session();
        // The handler did not post the held block, so the next chunk is posted here on the
        // session's data connection.
        server->PostSendNextChunk(s, *s.DataConn);
        return 0;
    });
    bytes += readAll(data);
    EXPECT_EQ(bytes.size(), 10240u);
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
    // After this NOOP the counters would have been written, as DownloadsAddToTheCounters shows;
    // writing them would have recreated bob's section.
    c.command("NOOP");
    EXPECT_FALSE(platform::IniFile(dir.file("users.dat")).sectionExists("bob"));
}

}  // namespace
}  // namespace policytest
