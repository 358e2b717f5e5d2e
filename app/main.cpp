// korvent: pick a linked node, tick area-manager commands, start the link program.
#include "app/korvent.h"

int main(int argc, char** argv) { return run_korvent(kShippedFiles, {argv + 1, argv + argc}); }
