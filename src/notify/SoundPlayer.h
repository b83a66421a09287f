// The sound channel: plays a sound file once, in the background. play() returns at once; a new
// sound cancels the one still playing; a missing or unplayable file plays the desktop's "bell"
// event sound instead; every failure (no sound server, no device) is silent.
#pragma once

#include <memory>
#include <string>

namespace notify {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // file: a local (POSIX) path; "" plays the bell.
    virtual void play(const std::string& file) = 0;
};

// libcanberra on a worker thread of its own, so that opening the sound system or a slow sound
// server never holds up the caller. Destruction stops the worker and waits for it.
std::unique_ptr<SoundPlayer> makeSystemSoundPlayer();

}  // namespace notify
