#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// A name as it can be shown within one line on a terminal: unchanged when it is printable
// UTF-8, otherwise in the shell's $'...' form, with control characters and bytes that are not
// UTF-8 written as escapes (\n, \t, \x1B, \xFF ...). Such a name can neither break the line
// of a message nor forge one; pasted into a shell, the form gives back the very bytes.
std::string QuoteName(std::string_view name);

// Any text made safe for one line: the same escapes, without quotes.
std::string OneLine(std::string_view text);

}  // namespace vantrel
