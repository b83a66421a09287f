/*
 * Keeps, for each session, its waiting lines and an optional whole replacement reply. The answer
 * chain splices them into the next reply, and the disconnect chain drops what a closed session
 * never received.
 */
#include "policy/ReplyLines.h"

#include "engine/FtpSrv.h"

namespace policy {

using Step = SessionHooks;

void ReplyLines::install(SessionHooks& hooks) {
    hooks.answer.add(Step::AnswerStep::ReplyLines,
                     [this](engine::TFtpServer&, engine::TFtpCtrlSocket& client,
                            engine::TFtpString& answer) { apply(client.SessionId, answer); });
    hooks.disconnect.add(Step::DisconnectStep::ReplyLines,
                         [this](engine::TFtpServer&, engine::TFtpCtrlSocket& client, int) {
                             forget(client.SessionId);
                         });
}

void ReplyLines::add(engine::SessionIdType session, const std::string& text) {
    pending_[session].lines.push_back(text);
}

void ReplyLines::replaceNext(engine::SessionIdType session, const std::string& reply) {
    Pending& pending = pending_[session];
    pending.lines.clear();
    pending.replacement = reply;
}

void ReplyLines::apply(engine::SessionIdType session, engine::TFtpString& answer) {
    auto it = pending_.find(session);
    if (it == pending_.end())
        return;
    // The entry is taken out before the answer changes, so waiting lines reach one reply only.
    Pending pending = std::move(it->second);
    pending_.erase(it);
    // A replacement wins outright, and any lines added before it are dropped.
    if (!pending.replacement.empty()) {
        answer = pending.replacement;
        return;
    }
    // Lines {"Not enough credits"} before "452 Cannot RETR.\r\n" give "452-Not enough
    // credits\r\n452 Cannot RETR.\r\n".
    const std::string code = answer.str().substr(0, 3);
    std::string text;
    for (const auto& line : pending.lines)
        text += code + "-" + line + "\r\n";
    answer = text + answer.str();
}

}  // namespace policy
