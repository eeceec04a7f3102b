// What the host does with the card when its page is gone: the card is let
// go as it is (not reset, not powered down) and the PC/SC context released,
// so the reader is free for the next page at once.
#pragma once

namespace webatm::native {

void releaseCardAtEnd();

}  // namespace webatm::native
