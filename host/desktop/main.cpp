/*
 * Hands the arguments to runHost, whose result is the exit code.
 */
#include "host/desktop/Host.h"

int main(int argc, char** argv) { return tt::host::runHost(argc, argv); }
