/*
 * Hands the arguments to run and exits with the status it returns.
 */
#include "cli/run.hpp"

int main(int argc, char* argv[])
{
    return run(argc, argv);
}
