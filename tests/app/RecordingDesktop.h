// A Desktop that records what the owner shows, for tests. Questions are answered from a queue
// of scripted answers (the safe answer once it is empty).
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/Desktop.h"

namespace apptest {

class RecordingDesktop : public app::Desktop {
public:
    void showPopUp(const std::string& title, const std::string& text) override {
        popUps.push_back(title + ": " + text);
    }
    void playSound(const std::string& file) override { sounds.push_back(file); }
    void message(const std::string& text) override { messages.push_back(text); }
    bool confirm(const std::string& question, bool safeAnswer) override {
        questions.push_back(question);
        if (answers.empty())
            return safeAnswer;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void flash(bool on) override { flashing = on; }
    void openSpyWindow(engine::SessionIdType session) override { spies.push_back(session); }
    void appendSpyLine(engine::SessionIdType, const std::string& line) override {
        spyLines.push_back(line);
    }
    void tableChanged(app::Table table) override { ++changes[table]; }
    void logLine(logging::ActivityLog::Kind log, const std::string& line) override {
        (log == logging::ActivityLog::Kind::Raw ? rawLines : simpleLines).push_back(line);
    }
    void serverStatusChanged() override { ++statusChanges; }
    void openSetupWizard() override { ++wizards; }

    // True when some line of `lines` ends with `text` (log lines start with the time).
    static bool hasLineEnding(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& line : lines)
            if (line.size() >= text.size() &&
                line.compare(line.size() - text.size(), text.size(), text) == 0)
                return true;
        return false;
    }

    std::deque<bool> answers;
    std::vector<std::string> popUps, sounds, messages, questions, spyLines, simpleLines, rawLines;
    std::vector<engine::SessionIdType> spies;
    std::map<app::Table, int> changes;
    bool flashing = false;
    int statusChanges = 0;
    int wizards = 0;
};

}  // namespace apptest
