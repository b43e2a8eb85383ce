/*
 * Hands the command line to cli::Execute and returns its result.
 */
#include "internal/cli/execute.hpp"

int main(int argc, char** argv) { return cli::Execute(argc, argv); }
