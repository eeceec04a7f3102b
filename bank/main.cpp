// webatm-bank: the bank server's MAC tool.
#include <iostream>
#include <string>
#include <vector>

#include "bank/bank_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return webatm::bank::RunBankTool(args, std::cout, std::cerr);
}
