/*
 * Splits a script at semicolons, sending click items to one list and joining the others again in
 * their order.
 */
#include "browser/person_clicks.h"

#include <sstream>

namespace webatm::host {
namespace {

std::string trimmed(const std::string& s) {
    std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

PersonScript splitPersonScript(const std::string& script) {
    PersonScript out;
    std::istringstream items(script);
    for (std::string item; std::getline(items, item, ';');) {
        item = trimmed(item);
        if (item.empty()) continue;
        // The header's example gives the clicks go and next, and windows becomes
        // "countdown=pull@3,insert@6;confirm=move,confirm". Several click items add to the same
        // list, and empty ids are dropped.
        if (item.rfind("click=", 0) != 0) {
            out.windows += (out.windows.empty() ? "" : ";") + item;
            continue;
        }
        std::istringstream ids(item.substr(6));
        for (std::string id; std::getline(ids, id, ',');)
            if (!trimmed(id).empty()) out.clicks.push_back(trimmed(id));
    }
    return out;
}

}  // namespace webatm::host
