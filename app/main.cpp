// korvent: pick a linked node, tick area-manager commands, start the link program.
#include "app/korvent.h"

int main() { return run_korvent(kShippedFiles); }
