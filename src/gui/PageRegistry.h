// Every page of the main window, in navigation order: the one place a page is added.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "gui/Page.h"

namespace gui {

struct PageEntry {
    const char* objectName;  // stable name (tests, stored state)
    const char* title;       // shown in the navigation list
    const char* icon;        // resource path
    std::function<Page*(Shell&)> make;
};

const std::vector<PageEntry>& pageEntries();

}  // namespace gui
