/*
 * Runs an HTTP GET through libcurl's easy interface, either blocking on the calling thread or,
 * through HttpGet, on a detached helper thread whose result is handed back to the event loop.
 * httpGetBlocking collects the body through onBody, which enforces the size limit, and polls the
 * cancel predicate through onProgress. HttpGet::start creates a Shared block owned by both the
 * object and the thread. The thread posts finish() to the loop, and finish() or cancel() sets
 * Shared::cancelled under the mutex, so done runs at most once.
 */
#include "platform/HttpGet.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// State of one transfer, reached from both callbacks through the user pointer; cancelled points at
// the caller's predicate, which outlives curl_easy_perform.
struct Transfer {
    std::string body;
    size_t maxBody;
    bool tooLarge = false;
    const std::function<bool()>* cancelled;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Returning fewer bytes than were received makes libcurl fail with a write error; tooLarge
    // lets the caller report the size limit instead of that error.
    if (t->body.size() + n > t->maxBody) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->body.append(data, n);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // An empty predicate is never called; a non-zero return makes libcurl abort the transfer.
    return *t->cancelled && (*t->cancelled)() ? 1 : 0;
}

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResult httpGetBlocking(const std::string& url, const HttpLimits& limits,
                           const std::function<bool()>& cancelled) {
    initOnce();
    HttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "cannot start an HTTP request";
        return result;
    }
    Transfer transfer{{}, limits.maxBody, false, &cancelled};
    curl_slist* headers = curl_slist_append(
        nullptr, "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible)");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.timeoutMs);
    // Only http and https are allowed, for the first URL and, together with the redirect setting
    // below, for each of at most 3 redirects.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks are off by default; enabling them is what lets onProgress poll the cancel
    // predicate during the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    // Status stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // A body-limit abort also ends with a non-OK code, so tooLarge is checked first to report the
    // real cause.
    if (transfer.tooLarge)
        result.error = "the answer is larger than " + std::to_string(limits.maxBody) + " bytes";
    else if (code != CURLE_OK)
        result.error = curl_easy_strerror(code);
    else if (result.status < 200 || result.status > 299)
        result.error = "HTTP status " + std::to_string(result.status);
    else {
        result.ok = true;
        result.body = std::move(transfer.body);
    }
    return result;
}

// Shared by the loop thread and the helper thread; `cancelled` and the post happen under the
// mutex, so once cancel() has returned the thread can no longer reach the loop.
struct HttpGet::Shared {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    EventLoop* loop;
    Done done;  // loop thread only

    void finish(const HttpResult& result) {
        Done fn;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (cancelled)
                return;
            fn = std::move(done);
            // Set so that a second finish() or a later cancel() finds nothing left to do.
            cancelled = true;  // once only
        }
        // Called after the lock is released, because done may call start() or cancel(), and those
        // lock the mutex of this same block.
        if (fn)
            fn(result);
    }
};

void HttpGet::start(const std::string& url, Done done, HttpLimits limits) {
    cancel();
    auto shared = std::make_shared<Shared>();
    shared->loop = &loop_;
    shared->done = std::move(done);
    current_ = shared;
    try {
        std::thread([shared, url, limits] {
            // The predicate refers to the thread's own copy of shared, which lives until the
            // thread ends.
            HttpResult result =
                httpGetBlocking(url, limits, [&shared] { return shared->cancelled.load(); });
            // Checking and posting under the mutex that cancel() also takes means either cancel()
            // comes first and nothing is posted, or the post comes first and finish() finds the
            // flag set and returns.
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (!shared->cancelled)
                shared->loop->post(
                    [shared, result = std::move(result)] { shared->finish(result); });
        }).detach();
    } catch (const std::exception& e) {
        // std::thread throws when no thread can be started; the failure still reaches done through
        // the loop, after start() has returned.
        HttpResult failed;
        failed.error = std::string("cannot start the HTTP request: ") + e.what();
        loop_.defer([shared, failed] { shared->finish(failed); });
    }
}

void HttpGet::cancel() {
    if (!current_)
        return;
    Done drop;
    {
        std::lock_guard<std::mutex> lock(current_->mutex);
        current_->cancelled = true;
        // done is moved out so that its captures are destroyed at the end of this call, after the
        // lock is released, rather than when the detached thread drops its reference.
        drop = std::move(current_->done);
    }
    current_.reset();
}

}  // namespace platform
