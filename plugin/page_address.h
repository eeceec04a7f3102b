// The address of the page that embeds an instance, read from the page's
// window object.
#pragma once

#include <string>

#include "npapi/npruntime.h"

namespace webatm {

// The window object of the page whose instance was created last; null when
// the browser gave none.
extern NPObject* sWindowObj;

// The address of the page whose instance was created last.
extern std::string GET_URL;

// Fetches the instance's window object into sWindowObj and gives back the
// text of its location.href; empty when any step fails, so that the site
// check refuses the page. The variants stay with the plug-in: the browser
// keeps their contents for the life of the process.
std::string readPageAddress(NPP instance);

}  // namespace webatm
