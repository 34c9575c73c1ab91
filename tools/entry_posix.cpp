// salvane-cli's entry point on POSIX systems: the arguments are the system's bytes.
#include <string_view>
#include <vector>

#include "commands.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return salvane::cli::run(args);
}
