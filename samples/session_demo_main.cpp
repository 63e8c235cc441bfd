// The sample session program: session_demo.cpp holds the session.
#include "samples/session_demo.h"

int main(int argc, char** argv) { return RunSessionDemo(argc, argv); }
