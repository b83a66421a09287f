/*
 * Routes the status bar's columns to the owner: it supplies the current values and reads and
 * writes each column's template as a setting.
 */
#include "gui/StatusColumns.h"

#include "app/Owner.h"

namespace gui {

StatusValues currentStatusValues(app::Owner& owner) {
    return owner.statusValues();
}

config::setting::Id columnSetting(int column) {
    using namespace config::setting;
    // Columns out of range are clamped: 0 or less gives Column1, and 4 or more gives Column3.
    return column <= 1 ? Column1 : column == 2 ? Column2 : Column3;
}

std::string storedColumn(const app::Owner& owner, int column) {
    return std::get<std::string>(owner.setting(columnSetting(column)));
}

bool storeColumn(app::Owner& owner, int column, const std::string& text) {
    return owner.changeSetting(columnSetting(column), text);
}

}  // namespace gui
