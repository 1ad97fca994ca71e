/*
 * Hands the arguments to run_bin2load and exits with the status it returns.
 */
#include "cli/run.hpp"

int main(int argc, char* argv[])
{
    return bin2load::run_bin2load(argc, argv);
}
