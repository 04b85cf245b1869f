#pragma once
#include <string>

// A modal message box where one can be shown: SDL's simple box when a display
// is there and boxes are not switched off; otherwise the text goes to
// standard error. Automated runs set VORRICK_NO_MESSAGE_BOX (or CI) so that a
// box never waits for a click that will not come.
namespace MessageBox {
enum class Kind { Error, Warning, Information };
void show(const std::string& caption, const std::string& text, Kind kind = Kind::Error);
// Whether show() would open a box (false: it logs the text instead).
bool canShow();
}
