// korvent as shipped, but expecting the digest of tests/fixtures/KORVENT-no-title.HLP: a help
// file that passes its digest and still lacks a topic.
#include "app/korvent.h"

int main() { return run_korvent({kScreenDigest, "89c21810124aa098bb37d20d32af4985e64fd6ff"}); }
