#pragma once
// The sample session with the program's arguments (see session_demo.cpp),
// answering what the program exits with. A function of its own so that a
// test can run the whole session inside its process and then ask the
// client library it loaded whether anything of it is still alive.
int RunSessionDemo(int argc, char** argv);
