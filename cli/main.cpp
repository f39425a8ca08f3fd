/*
 * Hands the arguments and standard streams to runCli and exits with its answer.
 */
#include <iostream>

#include "cli/app.h"

int main(int argc, char** argv)
{
    return cli::runCli(argc, argv, std::cin, std::cout, std::cerr);
}
