// Validation of file and directory commands against the session's account (rights, banned files,
// download credit), with the activity lines and events each decision reports. A file command it
// allows is reported when the engine says what it came to (success lines and events mean it
// happened). Owns its copy of groups.dat. SessionPolicy installs it. Loop thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/DataFile.h"
#include "policy/PolicyDeps.h"

namespace policy {

class DownloadCredit;

class Validation {
public:
    Validation(PolicyDeps deps, PolicyHost& host, DownloadCredit& credit);
    Validation(const Validation&) = delete;
    Validation& operator=(const Validation&) = delete;

    // Sets the engine's directory, listing filter, validation and file-path hooks.
    void install(engine::TFtpServer& server);

    // ---- Hook handlers ----
    void ftpChangeDirectory(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                            engine::TFtpString& directory, bool& allowed);
    // What a listing of a passage directory shows (the subdirectories on the way).
    void ftpFilterDirectory(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                            const engine::TFtpString& directory, engine::TFtpListFilter& filter);
    void ftpMakeDirectory(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                          engine::TFtpString& directory, bool& allowed);
    void ftpValidateRmd(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                        engine::TFtpString& path, bool& allowed);
    void ftpValidateDele(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         engine::TFtpString& path, bool& allowed);
    void ftpValidatePut(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                        engine::TFtpString& path, bool& allowed);
    void ftpValidateRnFr(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         engine::TFtpString& path, bool& allowed);
    void ftpValidateRnTo(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         engine::TFtpString& path, bool& allowed);
    // SIZE and MDTM.
    void ftpValidateSize(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         engine::TFtpString& path, bool& allowed);
    void ftpValidateGet(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                        engine::TFtpString& path, bool& allowed);
    // An allowed DELE, MKD, RMD, upload or download has ended.
    void ftpOutcome(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                    const engine::TFtpOutcome& outcome);

private:
    // One validation rule: the right asked for and what is reported either way.
    struct Rule {
        const char* operation;
        const char* allowedEvent;  // nullptr: none
        const char* allowedText;   // nullptr: no activity line
        const char* refusedText;
        bool eventUserIsAccount;  // the event names the account instead of the typed name
        bool outcomeLater;        // when allowed, ftpOutcome reports what came of it
    };

    bool permitted(const std::string& account, const std::string& path, const char* operation);
    // The directories the account may list; their ancestors are passages.
    std::vector<std::string> listed(const std::string& account);
    void validate(engine::TFtpCtrlSocket& client, const std::string& path, bool& allowed,
                  const Rule& rule);
    void activity(engine::TFtpCtrlSocket& client, const std::string& text) const;
    bool fileBanned(const std::string& account, const std::string& path);

    PolicyDeps d_;
    PolicyHost& host_;
    DownloadCredit& credit_;
    platform::DataFile groups_;
};

}  // namespace policy
