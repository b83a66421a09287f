#include "notify/SoundPlayer.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

// The real player on a machine that may have no sound server or device: missing, unplayable and
// rapidly replaced sounds must neither fail nor hang, and shutting down must return.
TEST(SystemSoundPlayer, FailuresAreSilentAndShutdownReturns) {
    testsupport::TempDir dir;
    dir.write("not-audio.wav", "this is not a wave file");
    auto player = notify::makeSystemSoundPlayer();
    player->play(dir.file("missing.wav"));
    player->play(dir.file("not-audio.wav"));
    for (int i = 0; i < 20; ++i)
        player->play(i % 2 ? "" : dir.path());
    player.reset();
    SUCCEED();
}

}  // namespace
