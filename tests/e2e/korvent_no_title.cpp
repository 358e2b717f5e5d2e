// korvent as shipped, but expecting tests/fixtures/KORVENT-no-title.HLP: a help file that
// passes its checks and still lacks a topic.
#include "app/korvent.h"

int main() {
  return run_korvent(
      {kShippedScreen, {KORVENT_NO_TITLE_SIZE, "89c21810124aa098bb37d20d32af4985e64fd6ff"}}, {});
}
