// One line of news on the main screen, in the row above the bottom frame where the picture has
// nothing: it stays until the next key.
#pragma once

#include <string_view>

#include "model/session.h"

// Shows text (code page 850, at most 76 characters) in the notice row.
void show_notice(Session& s, std::string_view text);

// The next key, as getkey() gives it; a notice on the screen is blanked once the key is there.
int next_key(Session& s);
