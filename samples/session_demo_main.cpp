// The sample session program: session_demo.cpp runs the session's steps.
#include "samples/session_demo.h"

int main(int argc, char** argv) { return RunSessionDemo(argc, argv); }
