/*
 * Program entry point: hands control to run(), which never returns.
 */
#include "shell/shell.hpp"

int main() { korvandel::shell::run(); }
