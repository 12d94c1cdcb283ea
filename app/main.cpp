#include "app/frame_loop.h"

int main(int argc, char **argv) { return runOrbelane(argc, argv); }
