/*
 * Plays notification sounds through libcanberra on one worker thread, so play() only records a
 * request and returns. The mutex guards pending_, stop_ and the id counters, which are shared by
 * callers, the worker and libcanberra's completion callback. The worker opens the context on the
 * first request and keeps it until destruction. Each new sound cancels the one still current. The
 * bell plays instead when a file is missing, is not a regular file or fails to start, and also
 * when a current file's playback later fails and nothing newer is waiting.
 */
#include <canberra.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "notify/SoundPlayer.h"

namespace notify {

namespace {

class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer() : worker_([this] { run(); }) {}

    // stop_ is set under the lock before the notify, so the worker's wait predicate sees it. The
    // worker then leaves any pending request unplayed and destroys the context on its own thread.
    ~CanberraSoundPlayer() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }

    void play(const std::string& file) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_ = Request{file};  // a request not yet started is simply replaced
        }
        wake_.notify_one();
    }

private:
    struct Request {
        std::string file;  // "" for the bell
    };

    // Called by libcanberra from any thread; it may not call back into the library.
    static void finished(ca_context*, uint32_t id, int error, void* self) {
        // Success and cancellation need no fallback; playOn cancels the previous sound when a
        // newer one starts.
        if (error == CA_SUCCESS || error == CA_ERROR_CANCELED)
            return;
        auto* player = static_cast<CanberraSoundPlayer*>(self);
        {
            std::lock_guard<std::mutex> lock(player->mutex_);
            // Only the sound still current falls back to the bell; a newer one has replaced it.
            if (id != player->currentId_ || player->pending_)
                return;
            // An empty file name makes playOn play the bell.
            player->pending_ = Request{};
        }
        player->wake_.notify_one();
    }

    void run() {
        ca_context* context = nullptr;
        for (;;) {
            Request request;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || pending_; });
                if (stop_)
                    break;
                request = std::move(*pending_);
                pending_.reset();
            }
            // When opening fails the context stays null, so the next request tries again.
            if (!context && !openContext(&context))
                continue;  // no sound system: nothing to play, nothing to report
            playOn(context, request);
        }
        if (context)
            ca_context_destroy(context);
    }

    static bool openContext(ca_context** context) {
        if (ca_context_create(context) != CA_SUCCESS) {
            *context = nullptr;
            return false;
        }
        ca_context_change_props(*context, CA_PROP_APPLICATION_NAME, "Tarnby FTP Server", nullptr);
        if (ca_context_open(*context) != CA_SUCCESS) {
            ca_context_destroy(*context);
            *context = nullptr;
            return false;
        }
        return true;
    }

    void playOn(ca_context* context, const Request& request) {
        uint32_t previous;
        uint32_t id;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            previous = currentId_;
            id = ++lastId_;
            // Example: with lastId_ at UINT32_MAX, the first increment gives 0 and the second
            // gives 1.
            if (id == 0)  // 0 is kept for "none" after the counter wraps
                id = ++lastId_;
            currentId_ = id;
        }
        if (previous != 0)
            ca_context_cancel(context, previous);
        struct stat st;
        // The stat check sends empty names, missing paths and non-regular files straight to the
        // bell.
        bool playable =
            !request.file.empty() && stat(request.file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (playable) {
            ca_proplist* props = nullptr;
            if (ca_proplist_create(&props) == CA_SUCCESS) {
                ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, request.file.c_str());
                // This asks libcanberra not to cache the file's samples, so a different file at
                // the same path is read afresh.
                ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
                int rc = ca_context_play_full(context, id, props, &finished, this);
                ca_proplist_destroy(props);
                if (rc == CA_SUCCESS)
                    return;
            }
        }
        // No completion callback is attached here, so a failing bell gets no further fallback.
        ca_context_play(context, id, CA_PROP_EVENT_ID, "bell", nullptr);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stop_ = false;
    uint32_t lastId_ = 0;
    uint32_t currentId_ = 0;
    std::thread worker_;  // last: starts after the members it uses exist
};

}  // namespace

std::unique_ptr<SoundPlayer> makeSystemSoundPlayer() {
    return std::make_unique<CanberraSoundPlayer>();
}

}  // namespace notify
