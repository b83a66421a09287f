/*
 * Puts three handlers into the session hook chains. At the command ProtocolLog step, each command
 * line and its answer go to the raw log, but only when that log is active. At the Spy step, the
 * same line goes to a spy window that is open on the session. At the answer ProtocolLog step, each
 * reply is logged. Both command handlers build their line through commandLine, which masks
 * passwords. logLine puts the session id in front of every raw log line.
 */
#include "policy/ProtocolLog.h"

#include <string_view>

#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "platform/AsciiText.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
using engine::TFtpString;
using Step = SessionHooks::CommandStep;

namespace {

constexpr const char* kMasked = "***";

// Passwords never reach a log: PASS and SITE PSWD lose their argument.
std::string loggedParams(const TFtpString& keyword, const TFtpString& params) {
    if (keyword == "PASS")
        return kMasked;
    // The prefix test ignores case and substr keeps the four characters as typed, so "pswd old
    // new" is logged as "pswd ***".
    if (keyword == "SITE" && platform::startsWithNoCase(params.str(), "PSWD"))
        return params.str().substr(0, 4) + " " + kMasked;
    return params.str();
}

// "KEYWORD params answer", as logged and spied.
std::string commandLine(const TFtpString& keyword, const TFtpString& params,
                        const TFtpString& answer) {
    return keyword.str() + " " + loggedParams(keyword, params) + " " + answer.str();
}

}  // namespace

void ProtocolLog::install(SessionHooks& hooks) {
    hooks.command.add(Step::ProtocolLog,
                      [this](TFtpServer&, TFtpCtrlSocket& client, TFtpString& keyword,
                             TFtpString& params, TFtpString& answer) {
                          if (logs_.rawActive())
                              logLine(client, commandLine(keyword, params, answer));
                      });
    hooks.command.add(Step::Spy, [this](TFtpServer&, TFtpCtrlSocket& client, TFtpString& keyword,
                                        TFtpString& params, TFtpString& answer) {
        if (host_.isSpyOpen(client.SessionId))
            host_.spyLine(client.SessionId, commandLine(keyword, params, answer));
    });
    hooks.answer.add(SessionHooks::AnswerStep::ProtocolLog,
                     [this](TFtpServer&, TFtpCtrlSocket& client, TFtpString& answer) {
                         if (logs_.rawActive())
                             logLine(client, answer.str());
                     });
}

void ProtocolLog::logLine(const TFtpCtrlSocket& client, const std::string& line) const {
    // For session 7, a PASS command is logged as "[7] PASS *** " followed by the answer text.
    logs_.logRaw("[" + std::to_string(client.SessionId) + "] " + line);
}

}  // namespace policy
