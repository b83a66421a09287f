/*
 * Maps the Desktop calls onto two streams. All output goes through print(), which gives up on a
 * stream after its first failed write and reports a failure of standard output once on standard
 * error. Pop-up, message and IRC texts are escaped; log lines are printed as given.
 */
#include "app/HeadlessDesktop.h"

#include <cerrno>
#include <cstring>

namespace app {

HeadlessDesktop::HeadlessDesktop(FILE* out, FILE* err, std::string setupHint, bool verbose)
    : out_(out), err_(err), setupHint_(std::move(setupHint)), verbose_(verbose) {}

void HeadlessDesktop::print(FILE* to, const std::string& line) {
    // Any stream other than out_ uses errFailed_.
    bool& failed = to == out_ ? outFailed_ : errFailed_;
    if (failed)
        return;
    // Someone reads these as they come (a terminal, a pipe, a service journal): flushed each.
    if (std::fputs(line.c_str(), to) != EOF && std::fputc('\n', to) != EOF && std::fflush(to) == 0)
        return;
    // errno is saved before clearerr() and the recursive print() below can change it.
    const int error = errno;
    failed = true;
    std::clearerr(to);
    // No report is made when both members are the same stream, since it would go to the stream
    // that just failed. The recursion stops after one level because err_ has its own flag.
    if (to == out_ && out_ != err_)
        print(err_, std::string("tarnby-ftp: standard output failed (") + std::strerror(error) +
                        "); nothing more is written to it");
}

void HeadlessDesktop::showPopUp(const std::string& title, const std::string& text) {
    print(out_, "pop-up: " + logging::escapeControl(title) + ": " + logging::escapeControl(text));
}

void HeadlessDesktop::message(const std::string& text) {
    print(err_, "tarnby-ftp: " + logging::escapeControl(text));
}

bool HeadlessDesktop::confirm(const std::string& question, bool safeAnswer) {
    // The answer taken is printed with the question, so the output shows what was decided without
    // anyone being asked.
    print(err_, "tarnby-ftp: " + question + " - " + (safeAnswer ? "Yes" : "No"));
    return safeAnswer;
}

void HeadlessDesktop::logLine(logging::ActivityLog::Kind log, const std::string& line) {
    if (log == logging::ActivityLog::Kind::Simple)
        print(out_, line);
    else if (verbose_)
        print(out_, "raw: " + line);
}

void HeadlessDesktop::ircLogLine(IrcBot bot, const std::string& line, bool status) {
    if (!status && !verbose_)
        return;
    const char* name = bot == IrcBot::Admin ? "IRC Admin: " : "IRC Advertising: ";
    print(out_, name + logging::escapeControl(line));
}

void HeadlessDesktop::openSetupWizard() {
    if (!setupHint_.empty())
        print(err_, "tarnby-ftp: " + setupHint_);
}

}  // namespace app
