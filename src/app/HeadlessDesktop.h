// The Desktop of a machine without a display: the simple log's lines go to standard output (the
// raw protocol log's too when `verbose`: a trace of every command is noise otherwise), messages and
// questions to standard error, and every question takes its safe answer. Pop-ups become lines
// on standard output; sounds, flashing and spy windows have nothing to show. Output that cannot
// be written (a closed pipe) stops; nothing else does.
#pragma once

#include <cstdio>
#include <string>

#include "app/Desktop.h"

namespace app {

class HeadlessDesktop : public Desktop {
public:
    // `setupHint` is printed when start-up finds no account.
    explicit HeadlessDesktop(FILE* out = stdout, FILE* err = stderr, std::string setupHint = {},
                             bool verbose = false);

    void showPopUp(const std::string& title, const std::string& text) override;
    void playSound(const std::string&) override {}
    void message(const std::string& text) override;
    bool confirm(const std::string& question, bool safeAnswer) override;
    void flash(bool) override {}
    void openSpyWindow(engine::SessionIdType) override {}
    void appendSpyLine(engine::SessionIdType, const std::string&) override {}
    void tableChanged(Table) override {}
    void logLine(logging::ActivityLog::Kind log, const std::string& line) override;
    void serverStatusChanged() override {}
    void openSetupWizard() override;
    // The bots' own reports always; what the IRC server sends only when verbose.
    void ircLogLine(IrcBot bot, const std::string& line, bool status) override;

private:
    // A stream that failed once (its reader gone) is written no more; the server goes on.
    void print(FILE* to, const std::string& line);

    FILE* out_;
    FILE* err_;
    bool outFailed_ = false;
    bool errFailed_ = false;
    std::string setupHint_;
    bool verbose_;
};

}  // namespace app
