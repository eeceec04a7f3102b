// What the person does, as the --person script gives it: the clicks on the
// page's own elements are the stand-in's; the rest is for the plug-in's
// windows (the WEBATM_PERSON script of the headless backend).
//
//   click=go,next;countdown=pull@3,insert@6;confirm=move,confirm
#ifndef WEBATM_HOST_PERSON_CLICKS_H
#define WEBATM_HOST_PERSON_CLICKS_H

#include <string>
#include <vector>

namespace webatm::host {

struct PersonScript {
    std::vector<std::string> clicks;  // element ids, in order
    std::string windows;              // the other items, ';'-separated
};

PersonScript splitPersonScript(const std::string& script);

}  // namespace webatm::host

#endif
