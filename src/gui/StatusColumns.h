// The status bar's columns in the window: the values now, and the templates stored as the
// settings Column1..Column3. The texts themselves are made in publish/StatusText.
#pragma once

#include <string>

#include "config/Settings.h"
#include "publish/StatusText.h"

namespace app {
class Owner;
}

namespace gui {

using publish::fillColumn;
using publish::kStatusVariables;
using publish::osUptimeMs;
using publish::StatusValues;
using publish::StatusVariable;
using publish::uptimeText;

// The values now.
StatusValues currentStatusValues(app::Owner& owner);

// column is 1..3. The template is read from the store at each use: it is not kept in memory.
config::setting::Id columnSetting(int column);
std::string storedColumn(const app::Owner& owner, int column);
bool storeColumn(app::Owner& owner, int column, const std::string& text);

}  // namespace gui
