// The credit a download spends: asked by Validation for a download that permission and the
// banned files allowed, answered by RatioQuota (tests give their own). Loop thread only.
#pragma once

#include <string>

#include "engine/FtpSrvT.h"

namespace policy {

class DownloadCredit {
public:
    virtual ~DownloadCredit() = default;
    // False refuses the download; the refusal queues its own reply line.
    virtual bool ratioStep(engine::TFtpCtrlSocket& client, const std::string& account,
                           const std::string& path) = 0;
};

}  // namespace policy
