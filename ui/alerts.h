// The plug-in's modal alert and pause, over the toolkit of the process.
#pragma once

namespace webatm::ui {

// A modal alert with the title as header, the text verbatim as body and one
// button "OK"; returns once it is pressed.
void MessageBox(const char* text, const char* title);

// Pauses the calling thread (the headless toolkit advances its clock).
void sleepSeconds(unsigned seconds);

}  // namespace webatm::ui
