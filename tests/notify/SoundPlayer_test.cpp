// The system sound player against a recording sound system: this file defines the libcanberra
// calls the player makes, so the linker binds the player to them instead of the library. The
// machine's own sound server (or its absence) plays no part.
#include "notify/SoundPlayer.h"

#include <canberra.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using Calls = std::vector<std::string>;

// What the player asked of the sound system, in order, and the switches a test turns.
struct FakeSoundSystem {
    std::mutex m;
    std::condition_variable changed;
    Calls calls;
    bool failOpen = false;
    int playFileResult = CA_SUCCESS;
    bool holdPlayFile = false;  // play_full waits until released (a busy worker)
    std::map<uint32_t, std::pair<ca_finish_callback_t, void*>> callbacks;
    std::string file;  // the proplist's file name

    void reset() {
        std::lock_guard<std::mutex> lock(m);
        calls.clear();
        failOpen = false;
        playFileResult = CA_SUCCESS;
        holdPlayFile = false;
        callbacks.clear();
    }
    void record(std::string call) {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back(std::move(call));
        changed.notify_all();
    }
    // The calls once there are at least n of them (or after 5 s).
    Calls waitFor(size_t n) {
        std::unique_lock<std::mutex> lock(m);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return calls.size() >= n; });
        return calls;
    }
    void release() {
        std::lock_guard<std::mutex> lock(m);
        holdPlayFile = false;
        changed.notify_all();
    }
    // The sound system reports the end of sound `id` with `error`, as from its own thread.
    void finish(uint32_t id, int error) {
        std::pair<ca_finish_callback_t, void*> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            cb = callbacks.at(id);
        }
        cb.first(nullptr, id, error, cb.second);
    }
};

FakeSoundSystem fake;
char fakeContext;
char fakeProplist;

}  // namespace

extern "C" {

int ca_context_create(ca_context** c) {
    *c = reinterpret_cast<ca_context*>(&fakeContext);
    return CA_SUCCESS;
}
int ca_context_change_props(ca_context*, ...) {
    return CA_SUCCESS;
}
int ca_context_open(ca_context*) {
    bool fail;
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fail = fake.failOpen;
    }
    fake.record(fail ? "open failed" : "open");
    return fail ? CA_ERROR_NODRIVER : CA_SUCCESS;
}
int ca_context_destroy(ca_context*) {
    return CA_SUCCESS;
}
int ca_context_cancel(ca_context*, uint32_t id) {
    fake.record("cancel #" + std::to_string(id));
    return CA_SUCCESS;
}
int ca_proplist_create(ca_proplist** p) {
    *p = reinterpret_cast<ca_proplist*>(&fakeProplist);
    return CA_SUCCESS;
}
int ca_proplist_destroy(ca_proplist*) {
    return CA_SUCCESS;
}
int ca_proplist_sets(ca_proplist*, const char* key, const char* value) {
    if (std::string(key) == CA_PROP_MEDIA_FILENAME)
        fake.file = value;
    return CA_SUCCESS;
}
int ca_context_play_full(ca_context*, uint32_t id, ca_proplist*, ca_finish_callback_t cb,
                         void* userdata) {
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.callbacks[id] = {cb, userdata};  // before the test can see the call and finish it
    }
    fake.record("play " + fake.file + " #" + std::to_string(id));
    std::unique_lock<std::mutex> lock(fake.m);
    fake.changed.wait(lock, [] { return !fake.holdPlayFile; });
    return fake.playFileResult;
}
int ca_context_play(ca_context*, uint32_t id, ...) {
    va_list args;
    va_start(args, id);
    std::string props;
    while (const char* key = va_arg(args, const char*))
        props += std::string(key) + "=" + va_arg(args, const char*);
    va_end(args);
    fake.record(props + " #" + std::to_string(id));
    return CA_SUCCESS;
}

}  // extern "C"

namespace {

const std::string kBell = std::string(CA_PROP_EVENT_ID) + "=bell";

class SystemSoundPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        fake.reset();
        dir.write("a.wav", "a");
        dir.write("b.wav", "b");
        dir.write("c.wav", "c");
    }
    std::string play(const std::string& name) { return "play " + dir.file(name); }

    testsupport::TempDir dir;
};

TEST_F(SystemSoundPlayer, WhatCannotBePlayedRingsTheBell) {
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"no file named", ""},
        {"a missing file", dir.file("missing.wav")},
        {"a directory", dir.path()},
    };
    for (const auto& c : cases) {
        fake.reset();
        auto player = notify::makeSystemSoundPlayer();
        player->play(c.file);
        EXPECT_EQ(fake.waitFor(2), (Calls{"open", kBell + " #1"})) << c.what;
    }

    // A file the sound system refuses at once.
    fake.reset();
    fake.playFileResult = CA_ERROR_CORRUPT;
    auto player = notify::makeSystemSoundPlayer();
    player->play(dir.file("a.wav"));
    EXPECT_EQ(fake.waitFor(3), (Calls{"open", play("a.wav") + " #1", kBell + " #1"}));
}

TEST_F(SystemSoundPlayer, AFileThatFailsWhilePlayingRingsTheBellButACancelledOneDoesNot) {
    auto player = notify::makeSystemSoundPlayer();
    player->play(dir.file("a.wav"));
    fake.waitFor(2);
    fake.finish(1, CA_ERROR_CORRUPT);
    EXPECT_EQ(fake.waitFor(4), (Calls{"open", play("a.wav") + " #1", "cancel #1", kBell + " #2"}));

    fake.reset();
    player->play(dir.file("b.wav"));
    fake.waitFor(2);
    fake.finish(3, CA_ERROR_CANCELED);
    player->play(dir.file("c.wav"));  // had the cancellation rung the bell, it would come first
    EXPECT_EQ(fake.waitFor(4),
              (Calls{"cancel #2", play("b.wav") + " #3", "cancel #3", play("c.wav") + " #4"}));
}

TEST_F(SystemSoundPlayer, ANewSoundCancelsThePreviousOne) {
    auto player = notify::makeSystemSoundPlayer();
    player->play(dir.file("a.wav"));
    EXPECT_EQ(fake.waitFor(2), (Calls{"open", play("a.wav") + " #1"}));
    player->play(dir.file("b.wav"));
    EXPECT_EQ(fake.waitFor(4),
              (Calls{"open", play("a.wav") + " #1", "cancel #1", play("b.wav") + " #2"}));

    // The replaced sound failing late rings no bell: the next call is the next sound's.
    fake.finish(1, CA_ERROR_CORRUPT);
    player->play(dir.file("c.wav"));
    EXPECT_EQ(fake.waitFor(6), (Calls{"open", play("a.wav") + " #1", "cancel #1",
                                      play("b.wav") + " #2", "cancel #2", play("c.wav") + " #3"}));
}

TEST_F(SystemSoundPlayer, ASoundNotYetStartedIsReplacedByTheNewerOne) {
    fake.holdPlayFile = true;
    auto player = notify::makeSystemSoundPlayer();
    player->play(dir.file("a.wav"));
    fake.waitFor(2);  // the worker is busy with a.wav
    player->play(dir.file("b.wav"));
    player->play(dir.file("c.wav"));
    fake.release();
    EXPECT_EQ(fake.waitFor(4),
              (Calls{"open", play("a.wav") + " #1", "cancel #1", play("c.wav") + " #2"}));
}

TEST_F(SystemSoundPlayer, WithoutASoundSystemNothingPlaysUntilOneOpens) {
    fake.failOpen = true;
    auto player = notify::makeSystemSoundPlayer();
    player->play(dir.file("a.wav"));
    EXPECT_EQ(fake.waitFor(1), (Calls{"open failed"}));
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.failOpen = false;
    }
    player->play(dir.file("b.wav"));
    EXPECT_EQ(fake.waitFor(3), (Calls{"open failed", "open", play("b.wav") + " #1"}));
    player.reset();  // shutting down returns
}

}  // namespace
